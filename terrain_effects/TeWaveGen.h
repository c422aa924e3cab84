// TE_WAVEGEN: a ring of the location's water-wave generators around a centre, sending ripples
// toward it (or away from it with "goOutside"). The ripples belong to the location; this object
// creates, moves and removes its generators and shows them in the editor. Its box is in world
// coordinates (no transform of its own); it is not gated (the location gates the ripples).
#pragma once

#include <vector>

#include "terrain_effects/TerrainEffect.h"

class WaveGenerator;

class TeWaveGen : public TerrainEffect {
public:
    static constexpr int kDefaultRadius = 10;
    static constexpr int kMaxGenerators = 4096; // a ring of a huge radius is cut to this many

    TeWaveGen();
    ~TeWaveGen() override;

    bool Load(const char* path) override { return Load(path, 0); }
    // A radius of 0 keeps the current one (10 for a new object).
    bool Load(const char* path, int ringRadius);
    // The ring again around the position (only with an owner location).
    void Rebuild();

    void Render(int pass, std::uint32_t tint) override;
    void RenderBounds() override;
    // Forgets the generators (the location deletes its own when it is cleared), then the
    // scene object's detach.
    void Detach() override;
    std::unique_ptr<SceneObject> Duplicate() const override;
    void Assign(const SceneObject& other) override;
    bool IsInView() override;
    void SetPosition(const Vector3& position) override;
    void SetDirection(const Vector3& /*direction*/) override {}
    void Rotate(float /*angle*/) override {}
    float RotateStep(int /*keys*/) override { return 0.0f; }
    bool IntersectRay(const Vector3& start, const Vector3& end, Vector3* hit, bool boxFlag, bool honour,
                      float* distance) override;
    // 1 grows, 2 shrinks the radius by one for each of 4, 8 and 16 present; then the ring again.
    void ScaleStep(int keys) override;
    bool GetBounds(Vector3& outMin, Vector3& outMax, Matrix43& transform) override;
    const char* GetClassName() const override { return "TE_WAVEGEN"; }
    std::string GetCreateArgument() const override;
    bool ReadCreateArgument(ParconCursor& init) override;

    int Radius() const { return radius_; }
    bool GoOutside() const { return goOutside_; }
    const std::vector<WaveGenerator*>& Generators() const { return generators_; }
    const Vector3& WorldMin() const { return worldMin_; }
    const Vector3& WorldMax() const { return worldMax_; }

private:
    void RemoveGenerators();
    void UpdateBox();

    std::vector<WaveGenerator*> generators_;
    int radius_ = kDefaultRadius;
    bool goOutside_ = false;
    Vector3 worldMin_, worldMax_;
    Vector3 worldCorners_[8];
};
