// TE_MDL_ANIM: one MDL2 mesh placed as a terrain effect, with a texture animation per sub-mesh
// (flip-book frames, scrolling, colours). It draws, lights, picks and transforms its mesh the way
// a model does, but has none of a model's texture sets, morph animations, triggers or layers.
// Not gated; the animations advance per rendered frame while the object is visible (every frame
// with "alwaysUpdate").
//
// Setting the mesh by name on this object reads an animated-mesh definition of that name; the
// definition's own "model" keyword sets the mesh itself through the mesh instance.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "scene/MdlMeshInstance.h"
#include "scene/SceneObject.h"
#include "scene/TextureAnim.h"

class TeAnimMesh : public SceneObject, public MdlMeshInstance {
public:
    TeAnimMesh();
    ~TeAnimMesh() override;

    // Reads the definition file (each load starts from nothing); false when it is refused.
    bool Load(const char* path);
    // Load after checking the name and that it lies inside the game or save directory: what a
    // location record or a script names goes through here.
    bool LoadChecked(const char* path);

    // ---------------------------------------------------------------- WorldObject
    void Render(int pass, std::uint32_t tint) override;
    void RenderBounds() override;
    void UpdateFrame() override;
    void UpdateFrameVisible() override;

    // ---------------------------------------------------------------- SceneObject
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
    void ScaleStep(int keys) override;
    void ComputeLighting(const std::vector<SceneObject*>* objects) override;
    void AddPointLight(const LIGHT_POINT& light) override;
    bool LoadLighting(Stream* file) override;
    void SaveLighting(Stream* file) override;
    const char* GetClassName() const override { return "TE_MDL_ANIM"; }
    std::string GetCreateArgument() const override;
    bool ReadCreateArgument(ParconCursor& init) override;
    void UpdateTransform() override { GetTransform(); }
    bool GetBounds(Vector3& outMin, Vector3& outMax, Matrix43& m) override;
    // Turns without applying the up angle again.
    virtual void Turn(float angle);

    // ---------------------------------------------------------------- mesh instance
    // By name on this object: Load of that definition.
    void SetMesh(const char* fileName) override;
    void ComputeLighting(const Matrix43& m) override;
    bool IsUpdateSuspended() const override { return updateSuspended; }

    const std::string& FileName() const { return fileName_; }
    const MeshTextureAnims& TextureAnims() const { return anims_; }
    bool AlwaysUpdate() const { return alwaysUpdate_; }

private:
    void Release();

    std::string fileName_;
    MeshTextureAnims anims_;
    bool alwaysUpdate_ = false;
};
