// TE_ANIM: an animated picture in a location. One quad whose texture steps through a flip-book of
// frames, drawn as a quad laid along the object's direction (the default), a camera-facing
// sprite, an upright quad turned toward the camera about the vertical axis, or a horizontal quad
// around its position. Its corners may follow the location's light colour, its texture may scroll,
// it may spin, flicker (switching its light with it) and play a positional sound while shown.
// It is a moving effect: it travels along points, carries a light and has the enable switch.
//
// A detail effect: unless its definition says "importantForGame" it moves, counts as visible and
// draws only with the animated detail bit (8) or while the location editor is on.
//
// Mended here: a copy onto a sprite starts again at the first frame (the frame list may be
// shorter than the one it had); a sound that the sound system still holds is kept instead of being
// started again every step (a looping sound waiting for a voice would otherwise pile up sources).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "terrain_effects/FrameTextures.h"
#include "terrain_effects/TeMovingObject.h"

class TeSprite : public TeMovingObject {
public:
    TeSprite();
    ~TeSprite() override;

    // Reads the definition (and its moving keywords); false when it is refused.
    bool Load(const char* path) override;
    // Frees the frames, the sound and the definition; the sprite draws nothing until loaded again.
    void Release();
    // One animation step: frames, blink, scroll and sound.
    void Animate();

    void UpdateFrame() override;
    void UpdateFrameVisible() override;
    void Render(int pass, std::uint32_t tint) override;
    bool IsInView() override;
    bool IntersectRay(const Vector3& start, const Vector3& end, Vector3* hit, bool boxFlag, bool honour,
                      float* distance) override;
    // The editor's scale keys: 1 grows, 2 shrinks (never below 0.1) the axes 4 (x), 8 (y) and
    // 16 (z) by 0.01.
    void ScaleStep(int keys) override;
    void OnTerrainLightChanged() override;
    void OnFadeAlphaChanged() override { OnTerrainLightChanged(); }
    std::unique_ptr<SceneObject> Duplicate() const override;
    void Assign(const SceneObject& other) override;
    const char* GetClassName() const override { return "TE_ANIM"; }
    std::string GetCreateArgument() const override { return TerrainEffect::GetCreateArgument(); }
    bool ReadCreateArgument(ParconCursor& init) override { return TerrainEffect::ReadCreateArgument(init); }

    // The effects-detail gate: "importantForGame", the editor, or the animated detail bit.
    bool DetailGateOpen() const;

    int CurrentFrame() const { return currentFrame_; }
    int FrameCount() const { return frames_ ? frames_->Count() : 0; }
    float FrameDuration(int i) const { return frames_->Duration(i); }
    bool Shown() const { return shown_; }
    float Angle() const { return angle_; }
    float ScrollSide() const { return scrollSide_; }
    float ScrollDown() const { return scrollDown_; }
    std::int32_t SoundId() const { return soundId_; }
    bool ImportantForGame() const { return look_.importantForGame; }
    std::uint32_t LitColourOf(int i) const { return lit_[i]; }
    float Width() const { return look_.width; }
    float Height() const { return look_.height; }

protected:
    float BaseAngle() const override { return -1.0f; }

private:
    // What a definition file gives (kept together so a refused file changes nothing and a copy
    // takes it in one piece).
    struct Look {
        float width = 0.0f, height = 0.0f;
        float defaultFrameTime = 0.05f;
        float moveDown = 0.0f, moveSide = 0.0f, rotate = 0.0f;
        bool transparent = false, randomAnim = false, telight = false, alwaysUpdate = false;
        bool billboard = false, flat = false, twosided = false, blink = false, sequenced = false;
        bool verticalBillboard = false, importantForGame = false;
        std::uint32_t corners[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}; // LT, RT, RB, LB
        std::uint8_t forceAlpha = 0;
        bool hasSound = false;
        std::string soundFile;
        bool soundLoop = false;
        float soundReach = 250.0f, soundVolume = 1.0f, soundPriority = -3.0f;
    };

    bool EditorOn() const;
    bool EnabledGateOpen() const { return Enabled() || EditorOn(); }
    void DeleteSound();
    void StepSound();
    void SetShown(bool show);
    void DrawOriented(const std::uint32_t colours[4]);

    Look look_;
    std::shared_ptr<FrameTextures> frames_;
    std::uint32_t lit_[4] = {0, 0, 0, 0};
    int currentFrame_ = 0;
    float frameClock_ = 0.0f;
    float angle_ = 0.0f;
    float scrollSide_ = 0.0f, scrollDown_ = 0.0f;
    bool shown_ = true;
    float blinkClock_ = 0.0f;
    std::int32_t soundId_ = 0;
};
