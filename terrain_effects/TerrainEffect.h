// `TerrainEffect`: what the decorative scene objects of a location (fog, plants, shafts ...)
// share: their own placement frame (scale, direction, position, up vector) with a cached world
// transform, a local box with its eight corners, the definition file they were loaded from, the
// effects detail gate, the editor's rotate and scale steps, picking against the box and the
// create argument of their "obj" records.
//
// The world transform is the orientation frame (columns side, up', direction; translation the
// position) applied after a base turn of BaseAngle() degrees about local x scaled per axis; it is
// rebuilt only after a placement setter marked it stale.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/math/Matrix.h"
#include "scene/SceneObject.h"

class TextureSet;

class TerrainEffect : public SceneObject {
public:
    // Class bits of the terrain effects (scene-object bits).
    enum : std::uint32_t {
        kClassWaterfall = 0x80,
        kClassTorch = 0x100,
        kClassShaft = 0x200,
        kClassParticle = 0x400,
        kClassAnim = 0x800,
        kClassMdlAnim = 0x1000,
        kClassPlant = 0x2000,
        kClassShockWave = 0x4000,
        kClassWeaponFire = 0x8000,
        kClassMovingObject = 0x10000,
        kClassWaveGen = 0x40000,
        kClassFog = 0x80000,
    };
    // Bits of effectsDetailMask that gate the decorative classes.
    static constexpr std::uint32_t kGateScenery = 4;
    static constexpr std::uint32_t kGateAnimated = 8;
    // Longest definition file name a create argument takes.
    static constexpr std::size_t kMaxFileName = 259;

    TerrainEffect(std::uint32_t classBit, std::uint32_t gate, bool pick, bool transparent);
    ~TerrainEffect() override;

    // ---------------------------------------------------------------- placement
    void SetPosition(const Vector3& position) override;
    void SetDirection(const Vector3& direction) override;
    void SetScale(const Vector3& scale) override;
    Vector3 GetPosition() const override { return position_; }
    Vector3 GetDirection() const override { return direction_; }
    Vector3 GetScale() const override { return scale_; }
    void Rotate(float angle) override;
    // The editor's rotate keys: 1 turns by 3 degrees, 4|2 by 22.5, 4|2|8 to the next multiple of
    // 90 degrees of heading, 4 alone not at all; the sign is the direction. Returns the angle.
    float RotateStep(int keys) override;
    // The editor's scale keys: 1 grows, 2 shrinks (never below one step) the axes selected by
    // 4 (x), 8 (y) and 16 (z) by ScaleSteps().
    void ScaleStep(int keys) override;
    const Matrix43& GetWorldTransform();

    // ---------------------------------------------------------------- scene object
    bool IsInView() override;
    void RenderBounds() override;
    bool GetBounds(Vector3& outMin, Vector3& outMax, Matrix43& transform) override;
    bool IntersectRay(const Vector3& start, const Vector3& end, Vector3* hit, bool boxFlag, bool honour,
                      float* distance) override;
    std::string GetCreateArgument() const override;
    // Reads the definition file name (and the class's extra values), checks it and loads it;
    // false when the name or the definition is refused (the reason is in the trace log).
    bool ReadCreateArgument(ParconCursor& init) override;

    // Loads the definition file; false (with a trace-log line) when it is refused.
    virtual bool Load(const char* path) = 0;
    // Load after checking the name (CheckFileName): what a location record or a script names goes
    // through here. The definition is read by the checked open, so one outside the game and save
    // directories or no regular file is refused by Load; one that is missing or damaged is refused
    // as well (LoadDefinitionOrRefuse).
    bool LoadChecked(const char* path);
    // The gate is open: the location editor is on or the class's detail bit is set.
    bool GateOpen() const;
    const std::string& FileName() const { return fileName_; }
    const Vector3& LocalMin() const { return localMin_; }
    const Vector3& LocalMax() const { return localMax_; }
    std::uint32_t Gate() const { return gate_; }

    // A definition file name a create argument can carry: not empty, shorter than kMaxFileName,
    // without '"', ')' or line ends (so the record written back reads back the same). Else false
    // and why.
    static bool CheckFileName(const char* path, std::string* error);
    // A colour given as four floats 0..1 packed to 0xAARRGGBB (each channel clamped, truncated).
    static std::uint32_t PackColour(float r, float g, float b, float a);
    // The lit form of a base colour: with telight and an owner the red, green and blue follow the
    // owner's light colour; alpha scales with the fade alpha.
    std::uint32_t LitColour(std::uint32_t base, bool telight) const;

protected:
    // The base turn about local x, in degrees.
    virtual float BaseAngle() const { return -90.0f; }
    // The scale steps for x, y and z.
    virtual Vector3 ScaleSteps() const { return Vector3(0.2f, 0.2f, 0.2f); }
    // Box, corners and screen rectangle from the local box; start placement; transform stale.
    void SetLocalBox(const Vector3& lo, const Vector3& hi);
    void SetStartPlacement(const Vector3& scale, const Vector3& position, const Vector3& direction);
    // Copies the placement frame, box and file name of another effect.
    void CopyFrame(const TerrainEffect& other);
    // A trace-log line naming the class and file: "<class> \"<file>\" refused: <why>".
    void Refuse(const char* path, const std::string& why) const;

    std::string fileName_;
    Vector3 scale_{1.0f, 1.0f, 1.0f};
    Vector3 direction_{0.0f, 0.0f, 1.0f};
    Vector3 position_;
    Vector3 up_{0.0f, 1.0f, 0.0f};
    Vector3 localMin_;
    Vector3 localMax_;
    Vector3 corners_[8];

private:
    std::uint32_t gate_;
    Matrix43 world_;
    bool worldValid_ = false;
};

// Runs load, an effect's load of its definition file: a missing or damaged file (the parser's
// error, a file's fault) refuses the effect instead of ending the game: false, with the message on
// the console and in the trace log, so a location record is left out and CreateTerrainEffect
// makes nothing. Every other engine exception goes on up.
bool LoadDefinitionOrRefuse(const char* kind, const char* path, const std::function<bool()>& load);
