// TE_WEAPONFIRE: a burning, streaming shot of fire placed in a location. Three sections stacked
// along one axis (parts 0, 1 and 2), each a fan of textured quads crossing on that axis so that it
// looks solid from every side, each with its own size, quad count and flip-book of frames. The
// middle part can be stretched by the location editor (its extra length is saved in the record)
// or scroll its texture along the axis instead of animating. The stack grows from the position
// against the direction. Always drawn (no detail gate); animates once per rendered frame.
//
// Mended here: a part holds at most kMaxDivisions quads (four vertices a quad must fit the shared
// vertex buffer and 16-bit indices); a middle part of height 0 keeps the plain texture mapping
// instead of dividing by zero; a copy onto an effect starts every part at its first frame; an
// empty frame list draws its part untextured.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "terrain_effects/FrameTextures.h"
#include "terrain_effects/TerrainEffect.h"

class TeWeaponFire : public TerrainEffect {
public:
    static constexpr int kParts = 3;
    static constexpr int kMaxDivisions = 8192;

    struct QuadRecord {
        Vector3 corner[4]; // bottom-plus, bottom-minus, top-minus, top-plus
        float uv[4][2];
    };

    TeWeaponFire();
    ~TeWeaponFire() override;

    // Reads the definition and builds the quads; false (nothing changed) when it is refused.
    bool Load(const char* path) override;
    // One animation step: part 1's texture scroll, or the frames of every part.
    void Animate();
    // The extra length of part 1 from a total length of the stack (0: none); never negative.
    float SetMiddleLength(float total);
    // Positions of parts 1 and 2 again after part 1's length changed; the box follows.
    void RebuildUpperParts();

    void Update() override;
    void UpdateFrame() override { Update(); }
    void UpdateFrameVisible() override;
    void Render(int pass, std::uint32_t tint) override;
    bool IntersectRay(const Vector3& start, const Vector3& end, Vector3* hit, bool boxFlag, bool honour,
                      float* distance) override;
    // The editor's length keys: 1 with 8 lengthens part 1 by 20, 2 with 8 shortens it by 20.
    void ScaleStep(int keys) override;
    void OnTerrainLightChanged() override;
    void OnFadeAlphaChanged() override { OnTerrainLightChanged(); }
    std::unique_ptr<SceneObject> Duplicate() const override;
    void Assign(const SceneObject& other) override;
    const char* GetClassName() const override { return "TE_WEAPONFIRE"; }
    // The definition file in quotes and the three extra lengths to two decimals.
    std::string GetCreateArgument() const override;
    bool ReadCreateArgument(ParconCursor& init) override;

    int CurrentFrame(int part) const { return parts_[part].currentFrame; }
    int FrameCount(int part) const { return parts_[part].frames ? parts_[part].frames->Count() : 0; }
    float FrameDuration(int part, int i) const { return parts_[part].frames->Duration(i); }
    float FrameClock(int part) const { return parts_[part].frameClock; }
    int Divisions(int part) const { return parts_[part].divisions; }
    float ExtraLength(int part) const { return parts_[part].extraLength; }
    void SetExtraLength(int part, float length) { parts_[part].extraLength = length; }
    const std::vector<QuadRecord>& Quads(int part) const { return parts_[part].quads; }
    std::size_t IndexCount() const { return indices_.size(); }
    std::uint32_t LitColourOf(int i) const { return lit_[i]; }

private:
    struct Part {
        std::shared_ptr<FrameTextures> frames;
        std::vector<QuadRecord> quads;
        float width = 0.0f, height = 0.0f;
        float frameTime = 0.05f;
        float frameClock = 0.0f;
        int divisions = 0;
        float extraLength = 0.0f;
        int currentFrame = 0;
    };

    float Base(int part) const;
    void BuildPart(int part, bool uvs);
    void MapMiddleV();
    void SetBox();
    void DrawPart(const Part& part, const std::uint32_t colours[4]);

    Part parts_[kParts];
    std::vector<std::uint16_t> indices_;
    bool randomAnim_ = false;
    float moveDown_ = 0.0f, moveSide_ = 0.0f;
    bool telight_ = false;
    bool alwaysUpdate_ = true;
    std::uint32_t colours_[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}; // LT, RT, RB, LB
    std::uint32_t lit_[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    float maxWidth_ = 0.0f;
};
