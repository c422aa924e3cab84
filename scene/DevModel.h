// `DEV_MODEL` (class bit 0x10): the scene model that stands for one developer object in a
// location: it shows a marker mesh at the object's place, forwards most of its operations to the
// object and writes the object as a "devObj" block inside its own file entry.
//
// The model owns its developer object: a second "devObj" block replaces (and deletes) the first,
// and deleting the model deletes the object after taking it off its location's developer list.
#pragma once

#include <memory>

#include "scene/BaseObject.h"
#include "scene/Model.h"

class DEV_MODEL : public MODEL {
public:
    DEV_MODEL();
    ~DEV_MODEL() override;

    void Render(int pass, std::uint32_t tint) override;
    void RenderOverlay() override;
    void UpdateFrame() override;
    void EditProperties() override;
    void Detach() override;
    int GetSelectionState() const override;
    std::unique_ptr<SceneObject> Duplicate() const override;
    void Assign(const SceneObject& other) override;
    void SetPosition(const Vector3& p) override;
    void SetDirection(const Vector3& d) override;
    void SetAngUp(float /*angle*/) override {}
    void UpdateCells() override {}
    bool AcceptGridNode(int x, int z, GridNodeList* list, bool freeFlag, bool fillFlag) override;
    void WriteProperties(Stream& file) override;
    bool ReadProperty(ParconCursor& record, EntryReadContext& context) override;
    const char* GetClassName() const override { return "DEV_MODEL"; }
    bool ClearsGroundPath() const override;
    bool ClearsBridgePath() const override;
    SceneObject* GetSelectionRoot() override;
    void CollectLinkedObjects(std::vector<SceneObject*>& list) override;
    void Activate(int value, int triggerFlag, bool restoring) override;
    std::unique_ptr<SceneObjectState> CreateStateRecord() override;
    void SaveState(SceneObjectState& record) override;
    void RestoreState(const SceneObjectState& record) override;
    void ResetRuntime() override;
    void DeleteDevObject() override;

    // The model part of another developer model and a renamed clone of its developer object,
    // which joins the other's location.
    void CopyDevModel(const DEV_MODEL& other);
    BASE_OBJECT* DevObject() const { return devObject_.get(); }
    // Takes the object (deleting one it had) and links the two.
    void SetDevObject(std::unique_ptr<BASE_OBJECT> object);
    // Gives the object up (unlinked); the caller owns it.
    std::unique_ptr<BASE_OBJECT> ReleaseDevObject();

    // Where the model's position appeared on the screen in the last frame it was visible: x as
    // projected, y as the screen height minus the projected y, z 0.
    Vector3 screenPosition;

private:
    std::unique_ptr<BASE_OBJECT> devObject_;
};
