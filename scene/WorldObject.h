// The roots of everything placed in a location: `Loadable` (the loaded flag and Free/Update),
// `MapMarker` (the object's marker on the overhead map, also used alone by cells and bridges)
// and `WorldObject`, from which scene objects, game objects (`Object`) and effects derive.
//
// A world object carries its map marker as a second base, so it can be handed wherever a
// MapMarker or MapMarkerBase is expected; deleting it through either deletes the whole object.
// The location owns the world objects in its lists (through the families' own rules); the
// `owner` pointer back to the location is not owned.
#pragma once

#include <cstdint>
#include <memory>

#include "core/math/Geometry.h"
#include "core/math/Matrix.h"

class SceneLocation;
class LightManager;
struct TextureEntry;

class Loadable {
public:
    Loadable() = default;
    virtual ~Loadable();
    Loadable(const Loadable&) = delete;
    Loadable& operator=(const Loadable&) = delete;

    // Releases what loading acquired and clears the loaded flag.
    virtual void Free() { loaded_ = false; }
    virtual void Update() {}

    // Calls the virtual Free (so whatever the object held is released first), then sets the
    // loaded flag. Loaders call it when they are done.
    void MarkLoaded();
    bool IsLoaded() const { return loaded_; }

protected:
    bool loaded_ = false;
};

class MapMarkerBase {
public:
    MapMarkerBase() = default;
    virtual ~MapMarkerBase() = default;
    virtual void ReleaseTexture() {}
    virtual void Draw() {}
};

class MapMarker : public MapMarkerBase {
public:
    MapMarker() = default;
    ~MapMarker() override;
    MapMarker(const MapMarker&) = delete;
    MapMarker& operator=(const MapMarker&) = delete;

    // Releases the current texture; with a name acquires that one (loading every texture still
    // waiting, so its size is known) and returns true; null returns false.
    bool SetTexture(const char* name);
    void ReleaseTexture() override;
    // Draws the ground quad with the texture in the marker colour (textured and shown only).
    void Draw() override;

    // With a texture: BuildQuad with its pixel size. Nothing without one.
    void Build(const Vector3& position, float angle, float sizeFactor, const SceneLocation* location);
    // The ground quad: a w x h rectangle at height 0 centred on the position, its h side along
    // the heading angle (degrees), w = sizeFactor x cell size x width / 8 and h likewise with the
    // height. An unset colour takes the location's default map colour. Nothing without location.
    void BuildQuad(const Vector3& position, float angle, float sizeFactor, float width, float height,
                   const SceneLocation* location);
    bool IsShown() const { return markerTexture != nullptr && shown; }

    TextureEntry* markerTexture = nullptr;
    Vector3 corners[4];
    std::uint32_t colour = 0; // 0: not set
    bool shown = false;
};

class WorldObject : public Loadable, public MapMarker {
public:
    // Family bits.
    enum : std::uint32_t { kFamilyScene = 1, kFamilyObject = 2, kFamilyEffect = 4 };

    WorldObject() = default;
    ~WorldObject() override;

    // Draws the object in a location pass; the tint is 0 or the editor's highlight.
    virtual void Render(int /*pass*/, std::uint32_t /*tint*/) {}
    virtual void RenderOverlay() {}
    virtual void RenderPlain(std::uint32_t /*value*/) {}
    virtual void RenderShadow(std::uint32_t /*a*/, std::uint32_t /*b*/) {}
    virtual void RenderBounds() {}
    virtual void UpdateFrame() {}
    virtual void UpdateFrameVisible() {}
    virtual void UpdateTick() {}
    virtual void UpdateTickVisible() {}
    virtual void EditProperties() {}
    // A new object of the same class with the same content.
    virtual std::unique_ptr<WorldObject> Clone() const;
    // Frees this object's loaded data (MarkLoaded), then copies owner, family bits, camera
    // distance and id. The saved id and the map marker stay.
    virtual void CopyFrom(const WorldObject& other);
    virtual bool IsTransparent() const { return false; }
    // Releases the object's links into its location before the location deletes it.
    virtual void Detach() {}
    // 0 none, 1 selected, 2 in the selected object's group. Default: 1 when this object is the
    // owner's current editor object.
    virtual int GetSelectionState() const;
    virtual void SelectLights(LightManager* /*lights*/) {}

    // The saved id when it is 0 or more, else the id.
    std::int32_t GetSavedId() const { return savedId >= 0 ? savedId : id; }

    // A game object (Object and the classes above it) marked to go: its registry deletes it in
    // its next pass instead of updating it. Every pass reads it for every object, so it comes
    // first here, in the padding after the map marker: the line of the id and the screen
    // rectangle, which the frame reads too, rather than a line of its own among Object's fields.
    bool remove = false;
    std::uint32_t familyBits = 0;
    float cameraDistance = 0.0f;
    std::int32_t id = -1;
    std::int32_t savedId = -1;
    ScreenRect screenRect;
    SceneLocation* owner = nullptr;
};
