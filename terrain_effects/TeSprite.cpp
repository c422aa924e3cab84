/*
 * Reads a sprite definition into a set of values and a shared frame list, then steps and draws one
 * textured quad from them. Load gathers everything in locals and commits only after the file has
 * been parsed, so a refused file leaves the sprite as it was. Two update calls then drive it:
 * UpdateFrame moves it, and one of the two, chosen by "alwaysUpdate", animates it. Render draws
 * from what those steps left: the current frame, the angle, the scroll offsets, the shown flag and
 * the corner colours cached by OnTerrainLightChanged. Moving and drawing both wait for the enable
 * switch and the detail gate, and the editor opens both.
 */
#include "terrain_effects/TeSprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/MaterialState.h"
#include "core/engine/ScriptDraw.h"
#include "core/math/Geometry.h"
#include "core/math/Random.h"
#include "core/text/Parcon.h"
#include "fx/DynamicLight.h"
#include "platform/PathResolver.h"
#include "scene/AnimSounds.h"
#include "scene/DefinitionFile.h"
#include "sound/SoundSystem.h"

namespace {

// A value that is a list (no text) names nothing.
const char* TextOrEmpty(const char* text) { return text ? text : ""; }

constexpr std::uint32_t kTriangleStrip = 5;

// A sprite's width and height stop at a million units either way: its box takes whole halves of
// them, and the float of a width near the integer range (2^31) is one no int can hold.
constexpr int kMaxSpriteSize = 1000000;

// Clamping before the conversion keeps the cast back to int in Load in range: 5000000 becomes
// 1000000.0 and -5000000 becomes -1000000.0.
float SpriteSize(int value) { return static_cast<float>(std::clamp(value, -kMaxSpriteSize, kMaxSpriteSize)); }

// A list without a name matches no keyword. The comparison is case sensitive, so "Loop" is found
// and "loop" is not.
bool Is(const ParconNode& list, const char* key)
{
    const char* name = list.Name();
    return name && std::strcmp(name, key) == 0;
}

} // namespace

// The class bit set here is what Assign tests before it casts another object to TeSprite.
TeSprite::TeSprite()
{
    classBits |= kClassAnim;
    pickable = false;
}

TeSprite::~TeSprite() { Release(); }

// Only this sprite's share of the frame list is dropped; a copy that holds the same list keeps it
// alive. With frames_ null, Render returns at once.
void TeSprite::Release()
{
    frames_.reset();
    look_.soundFile.clear();
    fileName_.clear();
    DeleteSound();
}

bool TeSprite::EditorOn() const { return owner && owner->EditorOn(); }

bool TeSprite::DetailGateOpen() const
{
    return look_.importantForGame || EditorOn() || (effectsDetailMask & kGateAnimated) != 0;
}

bool TeSprite::Load(const char* path)
{
    // Starts from the defaults of Look, so a keyword the new file leaves out goes back to its
    // default instead of keeping the value of an earlier load.
    Look look;
    auto frames = std::make_shared<FrameTextures>();
    int enabled = -1; // "enabled": -1 not given
    // The four reads are separate declarators, which run from left to right. Written as arguments
    // of PackColour their order would be unspecified and the channels could be mixed up.
    auto readColour = [](ParconCursor& c) {
        const float r = c.NextFloat(), g = c.NextFloat(), b = c.NextFloat(), a = c.NextFloat();
        return PackColour(r, g, b, a);
    };
    // One read for both parts: this effect's keywords now, the moving part's at the end.
    platform::LookupBatch batch;
    // Stays in scope for the whole load, because the lists parsed with it are read a second time
    // by LoadMovingFrom at the end.
    Parcon parser;
    const ParconNode* root = ParseDefinition(parser, path, "Sprite definition");
    if (!root) return false;
    ForEachList(*root, [&](const ParconNode& list) {
        ParconCursor c(&list, 0);
        if (Is(list, "width"))
            look.width = SpriteSize(c.NextInt());
        else if (Is(list, "height"))
            look.height = SpriteSize(c.NextInt());
        else if (Is(list, "frameRate")) {
            // A rate of 25 gives 0.04 for each frame; without a usable rate the default of 0.05
            // stays.
            const float rate = c.NextFloat();
            // A rate of 0 or less would make frames last for ever or go backwards: it is ignored.
            if (rate > 0.0f) look.defaultFrameTime = 1.0f / rate;
        } else if (Is(list, "moveDown"))
            look.moveDown = c.NextFloat();
        else if (Is(list, "moveSide"))
            look.moveSide = c.NextFloat();
        else if (Is(list, "transparent"))
            look.transparent = c.NextInt() != 0;
        else if (Is(list, "randomanim"))
            look.randomAnim = c.NextInt() != 0;
        else if (Is(list, "telight"))
            look.telight = c.NextInt() != 0;
        else if (Is(list, "alwaysUpdate"))
            look.alwaysUpdate = c.NextInt() != 0;
        else if (Is(list, "billboard"))
            look.billboard = c.NextInt() != 0;
        else if (Is(list, "rotate"))
            look.rotate = c.NextFloat();
        else if (Is(list, "twosided"))
            look.twosided = c.NextInt() != 0;
        else if (Is(list, "blink"))
            look.blink = c.NextInt() != 0;
        else if (Is(list, "sequenced"))
            look.sequenced = c.NextInt() != 0;
        else if (Is(list, "verticalBillboard"))
            look.verticalBillboard = c.NextInt() != 0;
        else if (Is(list, "flat"))
            look.flat = c.NextInt() != 0;
        else if (Is(list, "colorLeftTop"))
            look.corners[0] = readColour(c);
        else if (Is(list, "colorRightTop"))
            look.corners[1] = readColour(c);
        else if (Is(list, "colorRightBottom"))
            look.corners[2] = readColour(c);
        else if (Is(list, "colorLeftBottom"))
            look.corners[3] = readColour(c);
        else if (Is(list, "fileNameMask"))
            frames->AddMaskRecord(c, path, "Sprite definition");
        else if (Is(list, "frameTime"))
            frames->SetTimeRecord(c);
        else if (Is(list, "_maxForceAlpha")) {
            // This leaves only the lambda, so the lists that follow are still read. Without an
            // owner to ask, forceAlpha keeps its default of 0.
            if (!owner) return;
            const char* level = c.NextString();
            if (std::strcmp(level, "vhi") == 0)
                look.forceAlpha = owner->ForceAlpha(SceneLocation::kForceAlphaVhi);
            else if (std::strcmp(level, "hi") == 0)
                look.forceAlpha = owner->ForceAlpha(SceneLocation::kForceAlphaHi);
            else if (std::strcmp(level, "lo") == 0)
                look.forceAlpha = owner->ForceAlpha(SceneLocation::kForceAlphaLo);
            else
                look.forceAlpha = 255;
        } else if (Is(list, "enabled"))
            enabled = c.NextInt() != 0 ? 1 : 0;
        else if (Is(list, "sound")) {
            // A std::string must not be assigned a null pointer, so a missing name becomes an
            // empty one. The flag is set by the keyword itself, whatever the name.
            look.soundFile = TextOrEmpty(c.NextString());
            look.hasSound = true;
        } else if (Is(list, "Loop"))
            look.soundLoop = c.NextInt() != 0;
        else if (Is(list, "Reach"))
            look.soundReach = c.NextFloat();
        else if (Is(list, "Volume"))
            look.soundVolume = c.NextFloat();
        else if (Is(list, "Priority"))
            look.soundPriority = c.NextFloat();
        else if (Is(list, "importantForGame"))
            look.importantForGame = c.NextInt() != 0;
    });

    // The load can no longer be refused from here on. Release has to come before the moves: it
    // clears the frames, the sound file and the file name, and would wipe the new values if it ran
    // after them.
    Release();
    look_ = std::move(look);
    frames_ = std::move(frames);
    fileName_ = path;
    forceAlpha = look_.forceAlpha;
    alwaysTransparent = look_.transparent;
    transparentNow = look_.transparent;
    frameClock_ = 0.0f;
    currentFrame_ = 0;
    shown_ = true;
    // Without the keyword the switch keeps the state it had before the load.
    if (enabled >= 0) Enable(enabled != 0);

    // Needs the new corners and the new "telight", so it must follow the move into look_.
    OnTerrainLightChanged();
    // Runs after the whole file has been read, so "frameRate" counts wherever it stands among the
    // frame records.
    frames_->FillDurations(look_.defaultFrameTime);
    if (frames_->Count() > 0) LoadPendingTextures();

    // Whole half-extents, as the box of the sprite has always had.
    const int w = static_cast<int>(look_.width), h = static_cast<int>(look_.height);
    // The division is done on integers: a width of 5 gives hw = 2, not 2.5.
    const float hw = static_cast<float>(w / 2), hh = static_cast<float>(h / 2);
    const float width = look_.width, height = look_.height;
    // The shape flags are tested in the same order as in Render, so a definition that sets several
    // gets the box of the shape that is drawn. The upright quad turns about the vertical axis and
    // so needs hw along z as well as x. The flat one reaches a full width and height to each side,
    // as Render draws it.
    if (look_.verticalBillboard)
        SetLocalBox(Vector3(-hw, 0.0f, -hw), Vector3(hw, height, hw));
    else if (look_.billboard)
        SetLocalBox(Vector3(-hw, -hw, hh), Vector3(hw, hw, -hh));
    else if (look_.flat)
        SetLocalBox(Vector3(-width, 0.0f, -height), Vector3(width, 0.0f, height));
    else
        SetLocalBox(Vector3(-hw, 0.0f, 0.0f), Vector3(hw, height, 0.0f));
    SetStartPlacement(Vector3(1.0f, 1.0f, 1.0f), Vector3(), Vector3(0.0f, 0.0f, 1.0f));

    // The moving part from the same lists; its "disable" comes after "enabled" and so decides.
    LoadMovingFrom(*root, path);
    return true;
}

// ---------------------------------------------------------------- update

void TeSprite::UpdateFrame()
{
    if (!EnabledGateOpen() || !DetailGateOpen()) return;
    MoveStep();
    if (look_.alwaysUpdate) Animate();
}

// Animates just when UpdateFrame does not, so a sprite that gets both calls steps once instead of
// twice. The spin is advanced here whichever of the two animates.
void TeSprite::UpdateFrameVisible()
{
    if (!look_.alwaysUpdate) Animate();
    if (look_.rotate != 0.0f) angle_ += look_.rotate * static_cast<float>(actFrameTime);
}

// Acts only on a change, so the light is not switched again on every step of a sprite that stays
// as it is. A sprite need not have a light.
void TeSprite::SetShown(bool show)
{
    if (show == shown_) return;
    shown_ = show;
    if (!light_) return;
    if (show)
        light_->Enable();
    else
        light_->Disable();
}

void TeSprite::Animate()
{
    const float dt = static_cast<float>(actFrameTime);
    if (frames_ && frames_->Count() > 1) {
        frameClock_ += dt;
        // The clock restarts from 0 and drops the excess, so one step moves on by one frame at
        // most: with a duration of 0.05 and a dt of 0.12 the picture advances once, not twice.
        if (frameClock_ >= frames_->Duration(currentFrame_)) {
            frameClock_ = 0.0f;
            const int count = frames_->Count();
            // The random pick may give the same frame again. In sequence the last frame wraps
            // round: with 4 frames, 3 is followed by (3 + 1) % 4 = 0.
            currentFrame_ = look_.randomAnim ? RandomInt(0, count - 1) : (currentFrame_ + 1) % count;
        }
    }
    // Flickering needs both keywords. The clock counts down from a random start of up to 10: from
    // 3 upward each step shows the sprite on a roll of 71 to 100, about 30 times in 100, and below
    // 3 it stays hidden. A start of 8 gives 5 of flicker and then 3 of darkness; a start of 2
    // gives darkness only. A new start is drawn once the clock is no longer above 0.
    if (look_.blink && look_.sequenced) {
        if (!(blinkClock_ > 0.0f)) blinkClock_ = RandomFloat(0.0f, 10.0f);
        if (blinkClock_ >= 3.0f)
            SetShown(RandomInt(1, 100) > 70);
        else
            SetShown(false);
        blinkClock_ -= dt;
    }
    if (EditorOn()) shown_ = true;
    // The offsets are in whole textures, so a moveSide of 0.5 shifts the picture by one full
    // texture in a time of 2. Only DrawOriented adds them to its coordinates; the other three
    // shapes do not scroll.
    if (look_.moveSide != 0.0f) scrollSide_ += look_.moveSide * dt;
    if (look_.moveDown != 0.0f) scrollDown_ += look_.moveDown * dt;
    if (look_.hasSound) StepSound();
}

// An id above 0 stands for a source to delete. Setting it to 0 makes a second call do nothing.
void TeSprite::DeleteSound()
{
    if (soundId_ > 0) soundSystem.DeleteSource(soundId_);
    soundId_ = 0;
}

void TeSprite::StepSound()
{
    // A hidden sprite is silent, so a flickering one loses its sound whenever it goes dark and
    // starts it anew when it shows again.
    if (EditorOn() || !shown_) {
        DeleteSound();
        return;
    }
    // The sound system keeps a sound it holds until it has ended (a one-shot) or is deleted (a
    // loop); while it holds it, a sound without a voice waits for one. Starting another then would
    // give the sprite a second source every step.
    if (soundId_ > 0 && (soundSystem.IsSourcePlaying(soundId_) || soundSystem.HasSource(soundId_))) return;
    soundId_ = 0;
    const Vector3 at = centre;
    // The reach grows with the x scale: 250 at a scale of 2 becomes 500. If the id that comes back
    // is not above 0, the test above fails on the next step and the sound is tried again.
    soundId_ = soundSystem.Play(look_.soundFile.c_str(), look_.soundLoop, &at, look_.soundReach * scale_.x,
                                look_.soundVolume, true, static_cast<std::int32_t>(look_.soundPriority));
}

// Render uses these cached colours, so this must run after any change to the corners, the
// location's light or the fade alpha.
void TeSprite::OnTerrainLightChanged()
{
    for (int i = 0; i < 4; ++i) lit_[i] = LitColour(look_.corners[i], look_.telight);
}

// ---------------------------------------------------------------- drawing

bool TeSprite::IsInView()
{
    if (!DetailGateOpen()) return false;
    return TeMovingObject::IsInView();
}

void TeSprite::Render(int pass, std::uint32_t tint)
{
    RDevice* d = renderDevice;
    if (!d || !frames_ || !EnabledGateOpen() || !DetailGateOpen()) return;
    std::uint32_t colours[4];
    // A tint other than 0 replaces all four corner colours; 0 means the sprite's own.
    for (int i = 0; i < 4; ++i) colours[i] = tint ? tint : lit_[i];
    if (IsTransparent() && pass != 1 && pass != 2) return;
    // renderStateWord records which cull mode the device has, so the mode is set only when it
    // differs. The device state and the bit must change together, or a later draw would trust a
    // stale bit and use the wrong mode.
    if (look_.twosided) {
        if ((renderStateWord & kStateTwoSided) == 0) {
            d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
            renderStateWord |= kStateTwoSided;
        }
    } else if (renderStateWord & kStateTwoSided) {
        d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW);
        renderStateWord &= ~kStateTwoSided;
    }
    if (!shown_) return;
    frames_->Bind(currentFrame_);
    const Vector3 s = GetScale();
    const Vector3 p = GetPosition();
    if (look_.verticalBillboard) {
        // The corners are built around the world position p with the scale already applied, so the
        // object's own transform must not be applied again. It is put back after the draw.
        d->SetWorld(Matrix43());
        DrawPrimStandingQuadColors(p, look_.width * s.x, look_.height * s.y, colours);
        d->SetWorld(GetWorldTransform());
    } else if (look_.billboard) {
        // This shape takes a single colour, that of the left top corner.
        DrawSpriteBillboard(p, look_.width * s.x, look_.height * s.y, angle_, colours[0]);
    } else if (look_.flat) {
        // These are not halved: a width of 10 at scale 1 reaches 10 to each side of p and covers
        // 20.
        const float sw = s.x * look_.width, sh = s.y * look_.height;
        Vector3 q[4] = {Vector3(p.x - sw, p.y, p.z - sh), Vector3(p.x - sw, p.y, p.z + sh),
                        Vector3(p.x + sw, p.y, p.z + sh), Vector3(p.x + sw, p.y, p.z - sh)};
        for (Vector3& corner : q) corner = RotatePointY(corner, angle_, p);
        d->SetWorld(Matrix43());
        DrawPrimQuad(q, colours);
    } else {
        d->SetWorld(GetWorldTransform());
        DrawOriented(colours);
    }
}

// Draws in the object's own space, x across and z up the picture; the world matrix set by Render
// places it.
void TeSprite::DrawOriented(const std::uint32_t colours[4])
{
    RDevice* d = renderDevice;
    if (!primVertexBuffer) return;
    std::uint32_t first = 0;
    // If the buffer cannot be locked the sprite is left out of this draw. The lock must be given
    // up before the draw call below.
    auto* v = static_cast<PrimVertex*>(d->LockVertexBuffer(primVertexBuffer, &first, 4));
    if (!v) return;
    const float hw = look_.width / 2.0f, h = look_.height;
    const float su = scrollSide_, sv = scrollDown_;
    // The strip runs bottom, top, bottom, top, while colours are stored left top, right top, right
    // bottom, left bottom; hence the index order 3, 0, 2, 1. Before scrolling, the texture
    // coordinates stay 0.01 inside the edges.
    v[0] = PrimVertex{-hw, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, colours[3], 0.99f + su, 0.99f + sv};
    v[1] = PrimVertex{-hw, 0.0f, h, 0.0f, 0.0f, 1.0f, colours[0], 0.99f + su, 0.01f + sv};
    v[2] = PrimVertex{hw, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, colours[2], 0.01f + su, 0.99f + sv};
    v[3] = PrimVertex{hw, 0.0f, h, 0.0f, 0.0f, 1.0f, colours[1], 0.01f + su, 0.01f + sv};
    d->UnlockVertexBuffer(primVertexBuffer);
    d->DrawPrimitiveVB(kTriangleStrip, primVertexBuffer, first, 4);
}

bool TeSprite::IntersectRay(const Vector3& start, const Vector3& end, Vector3* hit, bool boxFlag, bool honour,
                            float* distance)
{
    // Only the camera-facing shape has a test of its own; the upright one, like the rest, goes to
    // the base class.
    if (look_.billboard) return SegmentHitsStandingQuad(start, end, position_, look_.width, look_.height, hit);
    return TerrainEffect::IntersectRay(start, end, hit, boxFlag, honour, distance);
}

void TeSprite::ScaleStep(int keys)
{
    Vector3 s = GetScale();
    // Growing wins if both bits are set. Keys 5 (1 + 4) grow x alone; keys 14 (2 + 4 + 8) shrink x
    // and y, and a component of 0.105 then stops at 0.1 instead of reaching 0.095.
    const bool grow = (keys & 1) != 0;
    const bool shrink = !grow && (keys & 2) != 0;
    auto apply = [&](float& component) {
        if (grow)
            component += 0.01f;
        else if (shrink)
            component = component - 0.01f < 0.1f ? 0.1f : component - 0.01f;
    };
    if (keys & 4) apply(s.x);
    if (keys & 8) apply(s.y);
    if (keys & 16) apply(s.z);
    SetScale(s);
}

// ---------------------------------------------------------------- copies

std::unique_ptr<SceneObject> TeSprite::Duplicate() const
{
    auto copy = std::make_unique<TeSprite>();
    copy->Assign(*this);
    return copy;
}

void TeSprite::Assign(const SceneObject& other)
{
    // The class bit is what makes the cast below valid. Copying a sprite onto itself must stop
    // here, since the next steps would delete its own sound.
    if (!other.HasClass(kClassAnim) || &other == this) return;
    const auto& source = static_cast<const TeSprite&>(other);
    // What the sprite held goes first: the shared frame list is replaced, a sound of its own is
    // deleted (a copy shares the source's running sound instead).
    DeleteSound();
    // look_ is replaced whole, so the target's own value is set aside and put back.
    const bool important = look_.importantForGame;
    look_ = source.look_;
    look_.importantForGame = important;
    CopyFrame(source);
    // The list itself is shared, while the frame index and the clock belong to each sprite.
    frames_ = source.frames_;
    currentFrame_ = 0;
    frameClock_ = source.frameClock_;
    forceAlpha = source.forceAlpha;
    alwaysTransparent = source.alwaysTransparent;
    transparentNow = source.transparentNow;
    std::memcpy(lit_, source.lit_, sizeof lit_);
    shown_ = true;
    CopyMovingFrom(source);
    // With the id taken over, StepSound finds the source still held and does not start a second
    // one.
    if (look_.hasSound) soundId_ = source.soundId_;
    CopyProperties(source);
}
