// WATERFALL: falling water drawn from the first sub-mesh of a mesh three times (layer 0 slightly
// in front), one texture scrolling at a different speed in each layer; layer 1 in the
// waterfall's colour, layers 0 and 2 in the location's light-tinted shallow-water colour.
// Not gated; scrolls per logic tick from the game clock; draws in passes 1 and 2.
//
// Without a "model" it draws and picks nothing; a first sub-mesh with more vertices than the
// shared vertex buffer holds is skipped; without an "img" it draws untextured.
#pragma once

#include <cstdint>

#include "terrain_effects/TerrainEffect.h"

class MdlMesh;
class MdlSubMesh;
struct TextureEntry;

class TeWaterfall : public TerrainEffect {
public:
    TeWaterfall();
    ~TeWaterfall() override;

    bool Load(const char* path) override;
    void Scroll();

    void Update() override;
    void UpdateTick() override { Update(); }
    void UpdateTickVisible() override;
    void Render(int pass, std::uint32_t tint) override;
    void RenderBounds() override;
    bool IsInView() override;
    bool GetBounds(Vector3& outMin, Vector3& outMax, Matrix43& transform) override;
    bool IntersectRay(const Vector3& start, const Vector3& end, Vector3* hit, bool boxFlag, bool honour,
                      float* distance) override;
    void SetPosition(const Vector3& position) override;
    void SetDirection(const Vector3& direction) override;
    void SetScale(const Vector3& scale) override;
    void Rotate(float angle) override;
    float RotateStep(int keys) override;
    void ScaleStep(int keys) override;
    void OnTerrainLightChanged() override;
    std::unique_ptr<SceneObject> Duplicate() const override;
    void Assign(const SceneObject& other) override;
    const char* GetClassName() const override { return "WATERFALL"; }

    const Matrix43& LayerTransform(int layer);
    float ScrollOffset(int layer) const { return scroll_[layer]; }
    std::uint32_t DrawColour() const { return litColour_; }
    const MdlMesh* Mesh() const { return mesh_; }

protected:
    Vector3 ScaleSteps() const override { return Vector3(0.5f, 0.5f, 0.5f); }

private:
    void Release();
    void Invalidate() { valid_[0] = valid_[1] = valid_[2] = false; }
    // The sub-mesh drawn: the first, unless it is too big for the shared buffer (then none).
    const MdlSubMesh* DrawnSubMesh() const;

    MdlMesh* mesh_ = nullptr;
    TextureEntry* texture_ = nullptr;
    Matrix43 layers_[3];
    bool valid_[3] = {false, false, false};
    float scroll_[3] = {0.0f, 0.0f, 0.0f};
    float speed_ = 0.0f;
    bool telight_ = false;
    bool alwaysUpdate_ = false;
    std::uint32_t colour_ = 0;
    std::uint32_t litColour_ = 0;
};
