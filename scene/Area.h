// `AREA`: a developer object that outlines a region of the ground with a closed chain of corner
// objects (`AREA_POINT`, each with its own marker model) and watches it with an area trigger read
// from its action file. The location editor draws it as a red outline.
//
// Corner i is named "<area name>_<i>". The corners are developer objects of their own (owned by
// their models); the AREA only refers to them. Deleting the AREA deletes its corners; deleting
// the last corner deletes the AREA.
//
// Keys: (pointFileName "file") (actionFileName "file") (points id id ...), the ids being those
// of the corners' models in the file; the loader resolves them (ResolvePoints) once every object
// of the file has been read. An id that no loaded object carries drops its corner.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scene/BaseObject.h"

class AreaTrigger;
class AREA_POINT;

class AREA : public BASE_OBJECT {
public:
    static constexpr std::uint32_t kOutlineColour = 0xFFFF0000u;

    AREA() { typeBits = kArea; }
    ~AREA() override;

    // Remembers the position, attaches to a model of the model file, loads the action file and
    // names the AREA after the action file ("<stem>_1" ...).
    void Init(const char* modelFile, const char* pointFile, const char* actionFile);
    // Reads the trigger from the action file (a missing file is the definition parser's fatal
    // error) and gives it to the owner model. Needs an owner.
    void LoadAction(const char* file);
    void CreatePoints(int count, float radius);
    AREA_POINT* AddPoint(int index);
    void InsertPointAfter(AREA_POINT* corner, const AREA_POINT* reference);
    void InsertPoint(AREA_POINT* corner, int index);
    void SetPoint(AREA_POINT* corner, int index);
    bool RemovePoint(AREA_POINT* corner);
    bool RemovePointAt(int index);
    void RenamePoints(int first);
    void DeletePoints();
    // The corners read as ids become the developer objects of the loaded models of those ids;
    // unresolved entries are dropped. The AREA takes its owner's position as last position.
    void ResolvePoints(const std::vector<SceneObject*>& objects);
    bool HasObjectInside(std::int32_t id) const;
    int CountObjectsInside(std::uint32_t typeMask, int limit) const;
    void RebuildTriggerShape();
    // Frees the file names, deletes the corners and forgets the trigger.
    void Cleanup();

    void Update() override;
    void UpdateFrame() override;
    void RenderShape() override;
    void SetName(const char* name) override;
    void OnMoved() override;
    void OnTurned() override;
    void Detach() override;
    void CollectLinkedObjects(std::vector<SceneObject*>& list) override;
    void ResetRuntime() override;
    void Activate(int value, bool restoring) override;
    void CopyFrom(const BASE_OBJECT& other) override;
    void WriteProperties(Stream& file) override;
    bool ReadProperty(ParconCursor& record) override;
    const char* GetClassName() const override { return "AREA"; }
    const char* NamePrefix() const override { return "area_"; }
    const char* PropertyCallback() const override { return "C_DevAreaProperties"; }

    int CornerCount() const { return static_cast<int>(corners.size()); }
    const char* PointFile() const { return pointFile_ ? pointFile_->c_str() : nullptr; }
    const char* ActionFile() const { return actionFile_ ? actionFile_->c_str() : nullptr; }

    std::vector<AREA_POINT*> corners;
    std::vector<std::int32_t> cornerIds; // the "points" ids until ResolvePoints
    bool cornersChanged = true;
    Vector3 lastPosition;
    Vector3 lastDirection{0.0f, 0.0f, 1.0f};
    AreaTrigger* trigger = nullptr; // owned by the owner model

protected:
    std::unique_ptr<BASE_OBJECT> NewSame() const override { return std::make_unique<AREA>(); }

private:
    std::optional<std::string> pointFile_;
    std::optional<std::string> actionFile_;
};

class AREA_POINT : public BASE_OBJECT {
public:
    AREA_POINT() { typeBits = kAreaPoint; }
    ~AREA_POINT() override;

    SceneObject* GetSelectionRoot() override;
    int GetSelectionState() const override;
    void Detach() override { area = nullptr; }
    // A copy of a corner joins the same outline right after it.
    void CopyFrom(const BASE_OBJECT& other) override;
    const char* GetClassName() const override { return "AREA_POINT"; }
    const char* PropertyCallback() const override { return nullptr; }

    AREA* area = nullptr;

protected:
    std::unique_ptr<BASE_OBJECT> NewSame() const override { return std::make_unique<AREA_POINT>(); }
};
