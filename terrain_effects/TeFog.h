// TE_FOG: a fog bank drawn as a stack of horizontal textured squares ("layers", 20 local units
// apart) whose opacity pulses between 0.3 and 1 and whose texture sways sideways and wobbles.
// Gated by the scenery detail bit; animates per logic tick; draws in pass 1 only.
//
// The layer geometry and a first set of vertices are built when the definition loads, so the
// fog draws correctly even before its first animation step (in the editor with the detail bit
// clear, for instance).
#pragma once

#include <cstdint>
#include <vector>

#include "core/engine/Draw.h"
#include "terrain_effects/TerrainEffect.h"

class TeFog : public TerrainEffect {
public:
    static constexpr int kMaxLayers = 8192; // 4 vertices each must fit the shared buffer

    TeFog();
    ~TeFog() override;

    bool Load(const char* path) override;
    // One animation step (vertices from the layers, then the pulses and drifts).
    void Step();

    void UpdateTick() override;
    void UpdateTickVisible() override;
    void Render(int pass, std::uint32_t tint) override;
    void OnTerrainLightChanged() override;
    std::unique_ptr<SceneObject> Duplicate() const override;
    void Assign(const SceneObject& other) override;
    const char* GetClassName() const override { return "TE_FOG"; }

    int Layers() const { return layers_; }
    float Width() const { return width_; }
    const std::vector<PrimVertex>& Vertices() const { return vertices_; }
    const std::vector<std::uint16_t>& Indices() const { return indices_; }
    std::uint32_t LitColourOf(int layer, int corner) const { return layerData_[layer].lit[corner]; }

protected:
    Vector3 ScaleSteps() const override { return Vector3(0.2f, 0.02f, 0.2f); }

private:
    struct Layer {
        Vector3 corner[4];
        std::uint32_t base[4] = {};
        std::uint32_t lit[4] = {};
        std::uint32_t draw[4] = {};
        float pulse = 0.0f, pulseStep = 0.01f, pulseCopy = 0.0f;
        float phase = 0.0f, phaseStep = 0.01f, offsetU = 0.0f;
    };
    void ReleaseTextures();
    void FillVertices();

    float width_ = 0.0f;
    int layers_ = 1;
    bool telight_ = true;
    bool alwaysUpdate_ = false;
    std::uint32_t colours_[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    TextureSet* textures_ = nullptr;
    std::vector<Layer> layerData_;
    std::vector<PrimVertex> vertices_;
    std::vector<std::uint16_t> indices_;
};
