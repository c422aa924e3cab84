// `MODEL` (type string "MODEL"): the scene object that shows one MDL2 mesh in a location, and the
// base of extended, developer, bridge and camera models and of some terrain effects. The mesh
// instance holds the mesh, placement and transform; the scene object does registration, fading,
// picking, editing and saving. A model may carry texture animations and texture sets, frame
// (morph) animations, a vertical motion, a ground shadow, area triggers and its baked lighting.
//
// A model owns its texture animations, frame animations and triggers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "scene/AreaTrigger.h"
#include "scene/MdlFrameAnim.h"
#include "scene/MdlMeshInstance.h"
#include "scene/MdlTextureSet.h"
#include "scene/SceneObject.h"
#include "scene/TextureAnim.h"

class MODEL : public SceneObject, public MdlMeshInstance {
public:
    enum : int { kMotionUp = 0, kMotionDown = 1 };

    MODEL();
    ~MODEL() override;

    // ---------------------------------------------------------------- WorldObject
    void Render(int pass, std::uint32_t tint) override;
    void RenderBounds() override;
    void UpdateFrame() override;
    void UpdateFrameVisible() override;

    // ---------------------------------------------------------------- SceneObject
    void Cleanup() override;
    std::unique_ptr<SceneObject> Duplicate() const override;
    void Assign(const SceneObject& other) override;
    bool IsInView() override;
    void SetPosition(const Vector3& p) override;
    bool IntersectRay(const Vector3& start, const Vector3& end, Vector3* hit, bool boxFlag, bool honour,
                      float* distance) override;
    float RotateStep(int keys) override;
    void Rotate(float angle) override;
    void SetScale(const Vector3& s) override;
    void SetDirection(const Vector3& d) override;
    Vector3 GetPosition() const override { return position; }
    Vector3 GetDirection() const override { return direction; }
    Vector3 GetScale() const override { return scale; }
    bool AcceptGridNode(int x, int z, GridNodeList* list, bool freeFlag, bool fillFlag) override;
    void ScaleStep(int keys) override;
    void ComputeLighting(const std::vector<SceneObject*>* objects) override;
    void AddPointLight(const LIGHT_POINT& light) override;
    bool LoadLighting(Stream* file) override;
    void SaveLighting(Stream* file) override;
    const char* GetClassName() const override { return "MODEL"; }
    std::string GetCreateArgument() const override;
    bool ReadCreateArgument(ParconCursor& init) override;
    void UpdateTransform() override { GetTransform(); }
    bool GetBounds(Vector3& boxMinOut, Vector3& boxMaxOut, Matrix43& m) override;
    void UpdateMapMarker() override;
    void Activate(int value, int triggerFlag, bool restoring) override;
    bool HasSavedState() const override;
    std::unique_ptr<SceneObjectState> CreateStateRecord() override;
    void SaveState(SceneObjectState& record) override;
    void RestoreState(const SceneObjectState& record) override;
    void ResetRuntime() override;

    // ---------------------------------------------------------------- mesh instance
    void SetMesh(const char* fileName) override;
    void ShareMesh(MdlMesh* shared) override;
    void ComputeLighting(const Matrix43& m) override;
    bool IsUpdateSuspended() const override { return updateSuspended; }
    void SetTransform(const Matrix43& m) override;

    // ---------------------------------------------------------------- MODEL
    // Turns without applying the up angle again.
    virtual void Turn(float angle);
    // Deletes the developer object a developer model shows (nothing here).
    virtual void DeleteDevObject() {}

    // The scene-object part and the mesh instance of another model.
    void CopyModel(const MODEL& other);
    // Starts the frame animation of that name (case-insensitive); false when there is none.
    bool PlayAnim(const char* name, float cycles, float speed);
    bool StartAnim(MdlFrameAnim* anim, float cycles, float speed);
    // Plays the current animation forward to that time at once (restoring a saved game).
    void SetAnimTime(float seconds);
    // Stops the current animation (its sounds end) and shows the mesh unanimated; false when none.
    bool StopAnim();
    bool SetTextureSet(const char* name);
    const char* GetTextureSetName() const { return textureSets.CurrentName(); }
    // Inserts a frame animation by name (beside one of the same name).
    void AddFrameAnim(std::unique_ptr<MdlFrameAnim> anim);
    MdlFrameAnim* FindFrameAnim(const char* name) const;

    float vMoveFrequency = 0.0f;
    float vMoveAmplitude = 0.0f;
    Vector3 motion;
    int vMoveType = kMotionUp;
    float shadowTolerance = 0.1f;
    std::unique_ptr<MeshTextureAnims> textureAnims;
    MdlTextureSetList textureSets;
    std::vector<std::unique_ptr<MdlFrameAnim>> frameAnims; // sorted by name
    MdlFrameAnim* currentAnim = nullptr;
    std::vector<std::unique_ptr<AreaTrigger>> triggers;
    bool groundShadowOn = false;

private:
    // After a change of the animated vertices or box: the new blend into the copies, the box,
    // the transform, bounds and cells.
    void ApplyAnimFrame();
};
