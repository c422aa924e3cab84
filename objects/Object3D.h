// `Object3D`: the game object with a body in the world (type string "Object3D", class bit 0x1).
// It holds a skeletal `Cal3DModel` placed at a position with a heading, an up angle and a scale,
// an alpha that fades, a shadow setting, a removal timer and a box in world space that picking,
// the view test and the point-inside test use. Every visible game object derives from it.
//
// Geometry: angles are degrees; heading angle a looks along (cos a, 0, sin a). The model gets the
// position raised by the height offsets, the heading tilted by the up angle, the up vector and the
// scale. The arithmetic lives in objects/Object3DPose.h.
//
// Ownership: the object owns its model and its area position (given back to the location's walk
// area whenever it leaves it; a moving object holds it in itself and the area only lists it).
// The location's registry owns the object.
//
// Failures: a definition whose "model" cannot be made leaves the object without a model: it is
// not drawn, casts no shadow, ignores animation requests and its box is its position. A required
// definition value that is missing is the definition format's error. An attached model whose file
// makes no model is reported and left out.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fx/FxHandle.h"
#include "location/LocationGrid.h"
#include "objects/GameObject.h"
#include "objects/Object3DAttach.h"
#include "objects/Object3DDefinition.h"
#include "objects/Object3DLayers.h"
#include "objects/Object3DPose.h"
#include "objects/Trajectory.h"

class AreaPosition;
class CalBone;
class ParticleEffect;
class Cal3DModel;
class Fx;
struct AnimEvent;
class AnimEventFxValue;

// Which objects cast a ground shadow: the class mask an object must share a bit with, and the
// state flags that exclude it (0: none).
struct ClassStateFilter {
    std::uint32_t classMask = 0;
    std::uint32_t excludedStates = 0;
    // States are those of objects that can die; a plain Object3D has none.
    bool Accepts(std::uint32_t classBits, std::uint32_t states) const;
};

// The shadow type 0..4 (default 3) and its filters: none, the hero, actors, everything that can
// be destroyed, every object. The dead flag excludes in types 1 to 3.
extern int shadowType;
const ClassStateFilter& ShadowFilter(int type);

class Object3D : public GameObject {
public:
    static constexpr std::uint32_t kClassBit = 0x1;
    static constexpr std::uint32_t kShadowColour = 0x4F000000u;

    Object3D();
    ~Object3D() override;

    // ---------------------------------------------------------------- life cycle
    void Free() override;
    std::unique_ptr<WorldObject> Clone() const override;
    void CopyFrom(const WorldObject& other) override;
    void CopyPart(const Object3D& other);
    bool Load(const char* file, bool nameOnly) override;
    const char* GetClassName() const override { return "Object3D"; }
    bool ReadKeyword(ParconCursor& record) override;
    // Finishes a definition: dynamic name, the loaded images, the standard animation.
    virtual void AfterLoad();
    ScriptMethod* FindScriptMethod(const char* name) override;

    // ---------------------------------------------------------------- object-list lines
    // The object list and a saved game write the direction to three decimals and the angle with
    // it; a reader turns the object to the direction and takes the angle from it. So the angle
    // written is always the one of the direction as written (an object never turned keeps angle 0
    // while its direction says 90): a save, a load and a save again write the same lines.
    float WrittenAngle() const;
    void WriteState(std::string& out) const override;
    bool ReadStateKeyword(ParconCursor& record) override;

    // ---------------------------------------------------------------- GameObject
    std::uint32_t GetClassBit() const override { return kClassBit; }
    void GetPosition(Vector3& out) const override { out = position; }
    void SetPosition(const Vector3& position) override;
    void Unlink() override;
    void SetHidden(bool flag) override;
    void LinkToSectors() override;
    bool IsInView() const override { return inView; }
    // The location's cursor pick tests the object's bounding cylinder of this frame; a hidden
    // object is not offered to the cursor.
    void FillView(Object3DView& view) override;
    bool IntersectSegment(const Vector3& from, const Vector3& to, Vector3& hit, float& nearest) override;
    bool IsTransparent() const override { return blendedMaterials || alphaByte < 255; }

    // ---------------------------------------------------------------- alpha and removal
    void SetAlpha(float alpha);
    float FadeAlpha(float target, float seconds);
    void UpdateAlphaFade(float dt);
    float FadeLayerAlpha(float target, float seconds);
    void UpdateLayerAlphaFade(float dt);
    bool IsNearlyInvisible() const { return effectiveAlpha < 0.2f; }
    void StartRemoveTimer(float seconds);
    // The script method timeRemove: a positive time clears the persistent flag; elapsed time stays.
    void SetRemoveTime(float seconds);

    // ---------------------------------------------------------------- placement
    void Place(const Vector3& point, bool exact);
    void EnsureAreaPosition();
    void FollowAreaPosition();
    void UpdateTransform();
    void SetAngle(float degrees);
    void SetDirection(const Vector3& vector);
    void SetDirectionAndAngle(const Vector3& vector);
    void SetDirectionExact(const Vector3& vector);
    void SetUpVector(const Vector3& vector);
    const Vector3& GetUpVector() const { return up; }
    void SetAngleUp(float degrees);
    void LookAlong(const Vector3& vector);
    void TurnBy(float degrees);
    void TurnToward(const Vector3& point);
    float GetScale() const { return scale; }
    void SetScale(float scale);

    // ---------------------------------------------------------------- effects kept loaded
    // Keeps the effect file loaded while the object lives; a stem already kept changes nothing,
    // as does a file that makes no effect.
    void AddFxPreload(const std::string& file);
    void FreeFxPreloads();

    // ---------------------------------------------------------------- view and picking
    bool UpdateVisibility();
    // The same for a box the caller already has (GetBoundingBox's).
    bool UpdateVisibility(const Vector3& boxMin, const Vector3& boxMax);
    void SelectLights(LightManager* lights) override;
    bool IsPointInside(const Vector3& point) const { return object3d::IsPointInsideBox(point, boxCorners_); }
    Vector3 GetBoxPoint(float fraction) const;
    float GetBoundingRadius() const;

    // ---------------------------------------------------------------- animation
    void SetStandardAnim(const char* name);
    const char* StandardAnim() const { return standardAnim ? standardAnim->c_str() : nullptr; }
    void PlayStandardAnim(float blend, float time, float speed);
    // Starts the named animation in slot 0; the events a script added (addAnimEvent) are dropped
    // first. False, nothing else changed, when the model has no animation or group of that name;
    // the caller reports it.
    bool PlayNamedAnim(const char* name, float blend, float time, float speed);
    virtual float GetAnimSpeed() const { return animMotion; }
    float SetAnimMotion(float target, float fadeTime, float totalTime);
    void UpdateAnimMotion(float dt);

    // ---------------------------------------------------------------- frame
    void Update() override;
    void UpdateTransforms() override { UpdateTransformsBody(); }
    void UpdateTransformsBody();
    void Animate() override;
    // Advances the model and its visible attached models by the frame, hands out the due
    // animation events, and fires onEndAnim when slot 0's animation ran out in this step.
    void AnimateModels();
    void OnAnimated() override { ProcessAnimEvents(); }
    void ProcessAnimEvents();
    // An animation event of the model while in view: "sound" plays at the object, "fx" spawns its
    // effect in the object's own location, "rotate" spins; other kinds answer false.
    virtual bool OnAnimEvent(int kind, const AnimEvent& event);
    void UpdateBounds();
    float GetSpeed(int axis) const;
    virtual bool GetModelMatrix(Matrix43& out) const;
    virtual void GetBoundingBox(Vector3& boxMin, Vector3& boxMax) const;
    void LinkToCells();
    // True while the object's sector (cell) list is what linking it over the box would make:
    // the grid range of the box (the sectors' clamped to 3 x 3), null for a box off the grid.
    bool SectorsLinked(Location& location, const LocationGrid::GridRange* range) const;
    bool CellsLinked(Location& location, const LocationGrid::GridRange* range) const;

    // ---------------------------------------------------------------- drawing
    void Render(int pass, std::uint32_t tint) override { DrawModel(pass, tint); }
    void DrawModel(int pass, std::uint32_t tint) override;
    void DrawModelBody(int pass, std::uint32_t tint, const Matrix43& matrix);
    bool CastsShadow() const;
    void UpdateGroundShadow(const Matrix43& matrix, std::uint32_t shadowColour);
    void RenderPlain(std::uint32_t value) override;

    // ---------------------------------------------------------------- model
    Cal3DModel* Model() const { return model.get(); }
    // The model instance of a model-description file, or null.
    static std::unique_ptr<Cal3DModel> MakeModel(const char* file);
    // The key that filters the model's animation events (actors use their own).
    virtual std::uint32_t GetAnimEventKey() const { return 0; }
    // The state flags the shadow filters test; a plain Object3D has none.
    virtual std::uint32_t ShadowStates() const { return 0; }

    // ---------------------------------------------------------------- per-frame block
    // What the frame pass reads for every object, gathered at the front of the object's own
    // fields, right after the location links of GameObject: from GameObject's hidden flag on, an
    // object reads nine lines (GameObject::PrefetchFrame) instead of one in every corner of its
    // 2 KB. The cylinder comes after the lists, its reaches first (all that a frame out of view
    // reads of it), then what a walker's frame reads beside it (the shares, the last pose); what
    // only flights read follows, and the box in the world last.
    std::unique_ptr<Cal3DModel> model;
    std::unique_ptr<Trajectory> flight;
    AreaPosition* areaPosition = nullptr;
    ModelLayerInstance* activeLayer = nullptr; // points into layers
    Vector3 position;
    Vector3 previousPosition, currentPosition;
    Vector3 heading{0.0f, 0.0f, 1.0f};
    Vector3 direction{0.0f, 0.0f, 1.0f};
    float angle = 0.0f;
    float angleUp = 0.0f;
    // The pose the last LookAlong gave, for the step it was given.
    struct LookAlongPose {
        bool valid = false;
        Vector3 step;
        float angleUp = 0.0f;
        float angle = 0.0f;
    };
    float spinSpeed = 0.0f;
    object3d::Fade alphaFade;
    object3d::Fade layerAlphaFade;
    float animMotionTarget = -1.0f;
    float animMotionHold = 0.0f;
    float removeTime = 0.0f;
    float heightOffset = 0.0f;
    float floatOffset = 0.0f;
    float hiddenTime = 0.0f;
    float layerAlpha = 1.0f;
    // Slots from this one on have never held an effect: the frame skips them (most objects
    // have none at all).
    int boneParticleSlotsUsed = 0;
    std::uint32_t flightStarts = 0; // flights set or stopped so far: tells a step its flight was replaced
    bool flying = false;
    bool inView = false;
    bool transformDirty = true;
    bool shadowThisFrame = false;
    bool animateAlways = false;
    bool drawShadow = true;
    // The id the sector and cell lists were made with.
    std::int32_t sectorsLinkedId = -1;
    std::int32_t cellsLinkedId = -1;
    // Summed in double like the frame time itself, so that 40 frames of 0.05 s reach 2 s.
    double removeElapsed = 0.0;
    // Where the object may move while its sector (cell) list stays what a fresh link would make:
    // the grid's keep area for the list's range and the reach it was taken with, with the storage
    // and the count of the list it holds for. Only the frame's links fill the lists (everything
    // else empties them), so a list still in that storage with that count is the one the area
    // was taken for, and the test needs none of its entries (the cell list's lie on the heap).
    template <class T>
    struct LinkKeep {
        LocationGrid::KeepArea area;
        float reach = -1.0f;
        std::uint32_t count = 0;
        const T* const* list = nullptr;
        bool Holds(const T* const* entries, std::size_t size, float x, float z, float r) const
        {
            return size != 0 && size == count && entries == list && r == reach && area.Holds(x, z);
        }
    };
    LinkKeep<ObjectSector> sectorKeep;
    LinkKeep<LocationCell> cellKeep;
    // Sorted by the layer's name (any case); activeLayer points into it.
    std::vector<std::unique_ptr<ModelLayerInstance>> layers;
    std::vector<std::unique_ptr<AttachedFx>> attachedFx;
    std::vector<std::unique_ptr<StaticFx>> staticFx;
    // Sound ids in ascending order (an id may appear twice).
    std::vector<std::int32_t> sounds;
    struct {
        // The reaches of the sector and cell links, read by every frame.
        float sectorRadius = 0.0f;
        float collisionRadius = 0.0f;
        Vector3 centre;
        Vector3 axis{0.0f, 1.0f, 0.0f};
        float height = 0.0f;
        float radius = 0.0f;
    } cylinder;
    // The shares of the walk radius the cylinder takes, and what its box part was last made from
    // (UpdateBounds): the box's version and the radius the box gave. A ToDestroy asks for the
    // cylinder every frame, while out of view its box stands.
    float cylinderFromPathPosCol = 0.7f;
    float cylinderFromPathPos = 1.0f;
    std::uint32_t boxVersion = 0;
    std::uint32_t cylinderBoxVersion = ~std::uint32_t{0};
    float boxRadius = 0.0f;
    // What the last SetAngle gave: the angle, the up angle it was tilted by, the heading and the
    // model's direction. A walker that cannot turn (rotate speed 0) sets the same angle every
    // frame; while the pose still stands that changes nothing.
    struct AnglePose {
        bool valid = false;
        float angle = 0.0f;
        float angleUp = 0.0f;
        Vector3 heading;
        Vector3 modelDirection;
    };
    AnglePose anglePose;
    float animMotion = 1.0f;
    float animMotionFadeTime = 1.0f;
    // Read by objects in flight only, after what every moving object reads: the pose of the last
    // LookAlong and the handler asked at every step of a flight.
    LookAlongPose lookAlongPose;
    ScriptEventHandler onUpdateThrow;
    // The box in the world (corners 0 to 3 the bottom face), read by the frame of an object in
    // view, picks and hits. Only the transform pass and SetBoxCorners set it, and each renews
    // boxVersion, so that the cylinder is made again from a new box only.
    const Vector3* BoxCornersInWorld() const { return boxCorners_; }
    void SetBoxCorners(const Vector3 box[8]);

private:
    Vector3 boxCorners_[8];

public:
    std::optional<FloatingMotion> floating;

    // ---------------------------------------------------------------- fields
    ScriptEventHandler onMouseOver, onMouseClick, onTake, onEndThrow, onEndAnim;
    bool toTake = false;
    int shadowKind = 0;
    float shadowValue = 0.0f;
    static bool SameVector(const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
    // "particle" entries are kept for the particle effects, which will consume them.
    std::vector<ParticleDef> particleDefs;
    // Effect files kept loaded for the object ("manipModel"), one per stem (the name without
    // its directory, any case), sorted by stem; each holds one reference in the effect cache.
    struct FxPreload {
        std::string stem;
        std::string file;
    };
    std::vector<FxPreload> fxPreloads;
    int alphaByte = 255;
    bool blendedMaterials = false;
    float alpha = 1.0f;
    float effectiveAlpha = 1.0f;
    std::string animName;
    float animTime = 0.0f;
    float animSpeed = 0.0f;
    Vector3 screenPoint;
    Vector3 up{0.0f, 1.0f, 0.0f};
    bool transparent = false;
    float scale = 1.0f;
    std::int32_t screenExtra[2] = {0, 0};
    int animationKey = 0;
    float walkRadius = 0.0f;
    std::optional<std::string> standardAnim;
    Vector3 shadowLightDir;

    // ================================================================ attached models, bone
    // particles, animation starts and flights (objects/Object3DAttach.cpp); animation events
    // (objects/Object3DEvents.cpp)
    static constexpr int kBoneParticleSlots = 10;

    // Attaches a model made from a description file; an object without a model does nothing.
    // A file that makes no model is reported on the console and attaches nothing (null).
    AttachedModel* AttachModelFile(const char* file, const char* childBone, const char* hostBone, const char* name,
                                   bool startHidden);
    // Takes the instance (unless borrowed) and hangs it on the bones of those names (a name the
    // model lacks leaves that bone empty); plays "idle" on it. Null without a model of our own.
    AttachedModel* AddAttachedModel(std::unique_ptr<Cal3DModel> instance, Cal3DModel* borrowedInstance,
                                    const char* childBone, const char* hostBone, const char* name, bool startHidden);
    // An item's model lent with its bones: borrowed, visible.
    AttachedModel* AddAttachedModelOnBones(Cal3DModel* instance, CalBone* childBone, CalBone* hostBone,
                                           const char* name);
    AttachedModel* PlayAttachedAnimation(AttachedModel& record, const char* animation, float blend, float time,
                                         float speed);
    void StartAttachedModelAnims(float blend);
    void PlayAttachedModelAnim(const char* name, const char* animation, float blend, float time, float speed);
    // The first attached model of the name (case-insensitive), or null.
    AttachedModel* FindAttachedModel(const char* name) const;
    // With a name the first model of that name, without every one: opaque again, then deleted.
    void DeleteAttachedModel(const char* name);
    // Removes the record (found by identity) and deletes it; the colour is not reset. A record
    // that is not in the list is not ours and is left alone.
    void DetachModel(AttachedModel* record);
    // Attaches again, from their files, the models of the other object that are not borrowed.
    void CopyAttachedModels(const Object3D& other);
    void HideAttached(const char* name);
    void ShowAttached(const char* name);
    // Draws the visible attached models with the owner's matrix in the pass.
    void DrawAttachedModels(const Matrix43& matrix, int pass);
    // The attached model's matrix: its bone on the host's bone, then the host's matrix.
    Matrix43 AttachedMatrix(const AttachedModel& record, const Matrix43& matrix) const;

    // Bone particles: the slot index, -1 without model, free slot or bone (the effect is deleted).
    int AddBoneParticle(std::unique_ptr<ParticleEffect> effect, const char* name, const char* boneName);
    void RemoveBoneParticle(int slot);
    void RemoveAllBoneParticles();
    int FindBoneParticle(const char* name) const;
    void StartBoneParticle(int slot, float time);
    void StopBoneParticle(int slot);
    // Every frame: each effect follows its bone (when in view) and is advanced by dt.
    void UpdateBoneParticles(float dt);
    // In the blended pass: the effects' particles.
    void DrawBoneParticles();
    // Makes the effects of the definition's "particle" entries and hangs them on their bones.
    void MakeBoneParticles();

    // Animation starts on the object's own model.
    virtual bool PlayAnimation(const char* name, float blend, float time, float speed, std::int32_t code1,
                               std::int32_t code2, int lowest, int highest);
    virtual void SyncAnimation();

    // Flights: each starter stops the flight there was and answers whether the object now flies.
    bool ThrowAtAngle(const Vector3& target, float angleDegrees, float gravity);
    bool ThrowBallistic(const Vector3& target, float gravity, float baseDegrees);
    bool ThrowVertical(float apexHeight, float gravity, float landingOffset);
    bool ThrowLinear(const Vector3& target, float speed, float gravity);
    void SetFlight(std::unique_ptr<Trajectory> trajectory);
    bool IsFlying() const override { return flying; }
    void StopFlight();
    void UpdateFlight();
    // One step of the flight: the object goes to the flight's point; false ends the flight.
    virtual bool OnFlightStep();
    // The end of the flight: the object goes to the target; true when the flight is over.
    virtual bool OnFlightEnd();

    // Animation events: sounds, effects, rotation (see objects/Object3DEvents.cpp).
    virtual bool WantsEventFx() const;
    static bool AnimEventKindIs2(int kind) { return kind == 2; }
    // An event's effect started in the object's own location; empty when none starts.
    FxHandle SpawnEventFx(const AnimEventFxValue& payload, const Vector3& where, const Vector3& along);

    std::vector<std::unique_ptr<AttachedModel>> attachedModels; // sorted by name
    BoneParticle boneParticles[kBoneParticleSlots];
    // ================================================================ end of attached models

    // ================================================================ layers, effects, sounds, floating,
    // script animation events, saved state and script methods (objects/Object3DLayers.cpp,
    // objects/Object3DScript.cpp)

    // A layer of the library's name: the object's instance of it restarted (elapsed 0) or a new
    // one at its sorted place. A time above 0 ends it that many seconds from now, 0 or less gives
    // it that end (none). Null when the library has no such layer.
    ModelLayerInstance* AddLayer(const char* name, float time);
    // Lets the layer fade out over its timeStop (or end earlier when its end comes first).
    void RemoveLayer(const char* name);
    void DeleteLayer(const char* name);
    void RemoveLayersWithFlag(std::uint8_t flag);
    void FreeLayers();
    // Ages every layer by the frame time, drops the ended ones and chooses the one to draw: the
    // highest level, then the youngest; none while the object is out of view.
    void SelectActiveLayer();
    float GetLayerDrawAlpha() const;
    ModelLayerInstance* FindLayer(const char* name) const;
    // The other's permanent layers again; its active one stays active when it is among them.
    void CopyLayers(const Object3D& other);
    // Draws the active layer over the model and, when the layer says so, over the visible
    // attached models (pass 1).
    void DrawActiveLayer(const Matrix43& matrix);
    // The developer's view of the object's radii (ringZoneDisplayFlag, blended passes): ring
    // zones of its collision radius (red), its walk-area radius (green, low) and its cylinder
    // radius (white), made, drawn unlit and untextured and deleted at once.
    void DrawRingZones(Location& location);

    // Keeps a listed effect on the object (on the bone when given); null without an effect.
    AttachedFx* AttachFx(Fx* effect, CalBone* bone, float height);
    void UpdateAttachedFx();
    void ClearAttachedFx() override;
    void MoveAttachedFx(const Vector3& displacement);

    // A static effect of the file, started when the object enters a location; null without file.
    StaticFx* AddStaticFx(const char* file, const std::optional<std::string>& name, float height, const char* boneName);
    void CopyStaticFx(const Object3D& other);
    // Starts every entry in the effect list of the object's own location (none without one).
    void StartStaticFx(const Vector3& at, const Vector3& towards);
    void UpdateStaticFx();
    void StopStaticFx(const char* name);
    void StopAllStaticFx();
    void FreeStaticFx();
    void OnAddedToLocation() override;
    void OnRemovedFromLocation() override;

    // A positional sound at the object, moved with it until it ends; its id, 0 when none.
    std::int32_t PlaySound(const char* file, bool loop, float range, float gain, bool useCache, std::int32_t priority);
    bool StopSound(std::int32_t id);
    void UpdateSounds();
    void StopAllSounds();

    void StartFloating(float speed, float amplitude, float offset, float phase);
    void StopFloating();
    void UpdateFloating();

    void AddScriptAnimEvent(float time, const char* function);
    void ClearScriptAnimEvents();

    std::unique_ptr<GameObjectState> CreateStateRecord() const override;
    void SaveState(GameObjectState& record) const override;
    void RestoreState(const GameObjectState& record) override;

    // The walk triangle's area number under the object, -1 without one.
    int GetWalkAreaIndex() const;
    // The slope of the walk triangle under the object in degrees (0 when level or none).
    float GetAreaSlope() const;

    // Fills the method registry's table of Object3D (registrar of ScriptClassId::Object3D).
    static void RegisterScriptMethods(ScriptMethodRegistry& registry);
    static void InstallScriptMethods();
    static ScriptClassMethods* ScriptMethods();

    std::vector<ScriptAnimEvent> scriptAnimEvents;

protected:
    // Reads the definition file (when given) and finishes the object with AfterLoad, also when a
    // damaged record breaks the reading off with the definition error: the factory keeps such an
    // object, so it is finished as far as it was read, as if its file ended before the fault.
    void ReadDefinitionAndFinish(const char* file);
    // The walk-area place a class holds inside the object (null: the area allocates one). Such a
    // class gives it back in its own destructor, while the override still answers.
    virtual AreaPosition* HeldAreaPosition() { return nullptr; }
    void ReleaseAreaPosition();

private:
    void ApplyKeyword(const Object3DKeyword& keyword);
    void ApplyModel(const std::string& file);
    void SetModel(std::unique_ptr<Cal3DModel> newModel);
    void ApplyAlphaToModel();
    void RebuildMapMarker();
    void UpdateScreenAnchor();
};
