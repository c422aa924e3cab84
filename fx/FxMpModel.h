// `FxMpModel` ("fxmpmodel" files): a timed effect with nothing to draw. It reads its definition,
// holds a reference on the texture the definition names, runs for its life and then reports its
// end, so that its list deletes it. It never answers as visible, has no position, and never
// answers as running, so holders drop it at once.
//
// Definition keywords (Parcon lists, compared exactly; all values required):
//   (lifeTime s) (texture "name") (goDown n) (alphaBlendable n) (moveWithModel n)
// The effect holds the texture of the last "texture" list: a later one gives the earlier
// reference back. Names longer than 255 characters are cut there.
//
// Its end comes at the first update at which its own timer has reached its life (not at the
// update that brings it there); a life of 0 ends at the first update. Main thread only.
#pragma once

#include <memory>

#include "fx/Fx.h"

struct TextureEntry;

class FxMpModel : public Fx {
public:
    static constexpr std::size_t kMaxTextureName = 255;

    FxMpModel();
    ~FxMpModel() override;

    std::unique_ptr<WorldObject> Clone() const override { return CloneByCopy(*this); }
    void CopyFrom(const WorldObject& other) override;
    void Load(const std::string& fileName) override;
    bool UpdateEffect() override;
    Vector3 GetPosition() const override { return Vector3(); }
    Vector3 GetDirection() const override { return Vector3(); }
    bool IsRunning() const override { return running; }

    bool running = false;
    float timer = 0.0f;
    float lifeTime = 0.0f;
    TextureEntry* texture = nullptr; // one registry reference
    bool goDown = false;
    bool alphaBlendable = false;

private:
    // Gives back the effect's own texture reference (the map marker's texture is another one; a
    // function of the marker's name here overrode the marker's by accident).
    void ReleaseModelTexture();
};

std::unique_ptr<Fx> MakeFxMpModel();
