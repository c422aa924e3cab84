/*
 * Lays sprites at even spacing along the path of a moving point and lets each age by itself.
 * SetPosition walks from laid_, the place of the newest sprite, toward the new position and has
 * AddSprite stamp the current settings at each step; UpdateEffect ages and removes sprites, and
 * Render draws them as billboards. Start or Restore must come before the first SetPosition, or the
 * trail begins at an old laid_.
 */
#include "fx/FxWShaft.h"

#include <algorithm>
#include <cmath>

#include "core/base/Log.h"
#include "core/engine/Display.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/MaterialState.h"
#include "core/engine/ScriptDraw.h"
#include "core/math/Random.h"
#include "core/text/Parcon.h"
#include "fx/FxAnimFrames.h"
#include "graphics/TextureRegistry.h"
#include "graphics/TextureSet.h"
#include "rendev/RDevice.h"

namespace {

std::uint32_t ReadColour(ParconCursor& c)
{
    // Separate declarators are evaluated left to right, which keeps the reads in file order; as
    // arguments of one call their order would be unspecified.
    const float r = c.NextFloat(), g = c.NextFloat(), b = c.NextFloat(), a = c.NextFloat();
    return PackColor(r, g, b, a);
}

std::uint32_t Blend(std::uint32_t from, std::uint32_t to, float t)
{
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float a = static_cast<float>((from >> shift) & 0xFF), b = static_cast<float>((to >> shift) & 0xFF);
        const float x = a + t * (b - a);
        out |= (x == x ? static_cast<std::uint32_t>(std::clamp(x, 0.0f, 255.0f)) : 0u) << shift; // NaN: 0
    }
    return out;
}

} // namespace

FxWShaft::FxWShaft() = default;

FxWShaft::~FxWShaft() { sounds.StopLoop(); }

int FxWShaft::FrameCount() const { return frames_.Count(); }

void FxWShaft::CopyFrom(const WorldObject& other)
{
    Fx::CopyFrom(other);
    const auto* s = dynamic_cast<const FxWShaft*>(&other);
    if (!s || s == this) return;
    laid_ = s->laid_;
    previousLaid_ = s->previousLaid_;
    distance = s->distance;
    sourceSize = s->sourceSize;
    destSize = s->destSize;
    lifeTime = s->lifeTime;
    globalLifeTime = s->globalLifeTime;
    hasGlobalLife = s->hasGlobalLife;
    frames_ = s->frames_;
    sourceColor = s->sourceColor;
    destColor = s->destColor;
    frameTime = s->frameTime;
    randomanim = s->randomanim;
    rotate = s->rotate;
    sequenced = s->sequenced;
    sequencedAnim = s->sequencedAnim;
    frameTimes_ = s->frameTimes_;
    blink = s->blink;
    sequenceCounter_ = s->sequenceCounter_;
    sounds.CopyFrom(s->sounds);
    sprites_.clear();
    running_ = false;
}

void FxWShaft::Load(const std::string& name)
{
    SetFileName(name);
    frames_.Adopt(new TextureSet());
    frameTimes_.clear();
    frameTime = 0.05f;
    Parcon parcon;
    parcon.ParseWhole(name.c_str(), true);
    std::vector<std::string> names;
    const ParconNode* root = parcon.Root();
    for (std::size_t i = 1; root && i < root->Count(); ++i) {
        const ParconNode* list = root->At(i);
        const char* key = list->IsList() ? list->Name() : nullptr;
        if (!key) continue;
        ParconCursor c(list);
        if (sounds.ReadKeyword(c)) continue;
        const std::string k = key;
        if (k == "sourceSize")
            sourceSize = c.NextFloat();
        else if (k == "destSize")
            destSize = c.NextFloat();
        else if (k == "distance")
            distance = c.NextFloat();
        else if (k == "rotate")
            rotate = c.NextFloat();
        else if (k == "lifeTime")
            lifeTime = c.NextFloat();
        else if (k == "globalLifeTime") {
            globalLifeTime = c.NextFloat();
            hasGlobalLife = true;
        } else if (k == "sourceColor")
            sourceColor = ReadColour(c);
        else if (k == "destColor")
            destColor = ReadColour(c);
        else if (k == "frameRate")
            frameTime = 1.0f / c.NextFloat();
        else if (k == "randomanim")
            randomanim = c.NextInt() != 0;
        else if (k == "blink")
            blink = c.NextFloat() != 0.0f;
        else if (k == "sequenced")
            sequenced = c.NextInt() != 0;
        else if (k == "sequencedAnim")
            sequencedAnim = c.NextInt() != 0;
        else if (k == "fileNameMask") {
            std::string error;
            if (!ReadFrameMask(*list, &names, &error)) traceLog->Printf("%s: %s\n", name.c_str(), error.c_str());
            // An entry of 0 means the frame has no time of its own. The size set here is what
            // frameTime indexes are checked against, so a frameTime list ahead of fileNameMask is
            // ignored.
            frameTimes_.resize(names.size(), 0.0f);
        } else if (k == "frameTime") {
            const int index = c.NextInt();
            const float seconds = c.NextFloat();
            if (index >= 0 && static_cast<std::size_t>(index) < frameTimes_.size())
                frameTimes_[static_cast<std::size_t>(index)] = seconds;
        } else if (k == "moveWithModel")
            moveWithModel = c.NextInt() != 0;
        else if (k == "immortal")
            MakeImmortal();
    }
    std::string text;
    for (const std::string& n : names) text += n + ";";
    frames_->Load(text.c_str());
    // Age indexes frameTimes_ by frame number, so its size must match the loaded count. Filling
    // the zeros after the loop lets frameRate stand anywhere in the file.
    frameTimes_.resize(static_cast<std::size_t>(frames_->Count()), 0.0f);
    for (float& t : frameTimes_)
        if (t == 0.0f) t = frameTime;
    if (!names.empty()) LoadPendingRegistryTextures();
    if (!(distance > 0.0f))
        traceLog->Printf("%s: distance %g is not above 0, no sprites are laid\n", name.c_str(),
                         static_cast<double>(distance));
}

// Lays no sprite itself: the first one comes a full distance away from p. Without a global life
// the effect ends at the first update that finds no sprites, so it has to move before then.
void FxWShaft::Start(const Vector3& p, const Vector3& direction, Location* where)
{
    Fx::Start(p, direction, where);
    previousLaid_ = laid_;
    laid_ = p;
    position_ = p;
    sounds.Start(p);
    running_ = true;
}

// With distance 2 and a move of 7, sprites lie at 2, 4 and 6; laid_ stays at 6 and the remaining 1
// counts toward the next move.
void FxWShaft::SetPosition(const Vector3& p)
{
    previousLaid_ = laid_;
    position_ = p;
    if (hasGlobalLife && globalLifeTime < 0.0f) return;
    const Vector3 v = p - laid_;
    const float length = v.Length();
    // A zero length would divide by zero, and one that is not finite would spoil laid_ for later
    // moves.
    if (distance > 0.0f && length > 0.0f && std::isfinite(length)) {
        const Vector3 step = v * (distance / length);
        float span = length;
        // A jump longer than one move may lay starts the sprites that far before p.
        const float reach = distance * static_cast<float>(kMaxLaidPerMove);
        if (span > reach) {
            // After a jump of 10000 with distance 1, laid_ is set 4096 before p and t runs from 1
            // to 4095, so the last sprite lies 1 short of p.
            laid_ = p - step * static_cast<float>(kMaxLaidPerMove);
            span = reach;
        }
        std::size_t laid = 0;
        for (float t = distance; t < span && laid < kMaxLaidPerMove; t += distance, ++laid) {
            laid_ += step;
            AddSprite();
        }
    }
    sounds.UpdatePosition(laid_);
}

// The settings are copied into the sprite, so later changes to the effect touch new sprites only.
// The counter moves before use: with 4 frames a new effect gives its sprites 1, 2, 3, 0, and Age
// then leaves that frame alone.
void FxWShaft::AddSprite()
{
    ShaftSprite s;
    s.position = laid_;
    s.colour = s.sourceColour = sourceColor;
    s.destColour = destColor;
    s.life = lifeTime;
    s.size = s.sourceSize = sourceSize;
    s.destSize = destSize;
    const int count = FrameCount();
    if (sequencedAnim && count > 0) {
        sequenceCounter_ = (sequenceCounter_ + 1) % count;
        s.frame = sequenceCounter_;
    }
    sprites_.push_back(s);
}

void FxWShaft::Age(ShaftSprite& s, float dt) const
{
    s.age += dt;
    // A sprite without a life shows its end state (0 / 0 would be a NaN colour).
    const float t = s.life > 0.0f ? s.age / s.life : 1.0f;
    s.colour = Blend(s.sourceColour, s.destColour, std::clamp(t, 0.0f, 1.0f));
    s.size = s.sourceSize + (s.destSize - s.sourceSize) * t;
    const int count = FrameCount();
    if (count > 1 && !sequencedAnim) {
        s.frameTimer += dt;
        if (s.frameTimer >= frameTimes_[static_cast<std::size_t>(s.frame)]) {
            s.frameTimer = 0.0f;
            s.frame = randomanim ? RandomInt(0, count - 1) : (s.frame + 1) % count;
        }
    }
    if (rotate != 0.0f) s.angle = rotate * dt;
}

bool FxWShaft::UpdateEffect()
{
    const float dt = static_cast<float>(actFrameTime);
    if (hasGlobalLife) globalLifeTime -= dt;
    // Removal comes before ageing, so a sprite that passes its life in this update can still be
    // drawn in its final colour and goes at the next one.
    std::erase_if(sprites_, [](const ShaftSprite& s) { return !(s.age < s.life); });
    for (ShaftSprite& s : sprites_) Age(s, dt);
    // The effect goes on while global life is left or sprites live. running_ is cleared before
    // false is returned, so the end sound plays once per start.
    if ((hasGlobalLife && globalLifeTime >= 0.0f) || !sprites_.empty() || !running_) return true;
    running_ = false;
    sounds.PlayEnd(position_);
    return false;
}

void FxWShaft::Render(int pass, std::uint32_t /*tint*/)
{
    RDevice* d = renderDevice;
    if ((pass != 1 && pass != 2) || !d) return;
    if ((renderStateWord & kStateTwoSided) == 0) {
        d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        renderStateWord |= kStateTwoSided;
    }
    const bool textured = FrameCount() > 0;
    if (!textured) d->SetTexture(0, 0);
    for (const ShaftSprite& s : sprites_) {
        if (textured) frames_->Bind(s.frame);
        if (blink && !(RandomInt(0, 100) > 1)) continue;
        DrawSpriteBillboard(s.position, s.size, s.size, s.angle, s.colour);
    }
}

// Moves the laying point along with the sprites, so the shift itself lays nothing and the gap to
// the next sprite is kept. MoveTo relies on this.
void FxWShaft::Translate(const Vector3& offset)
{
    laid_ += offset;
    previousLaid_ += offset;
    position_ += offset;
    for (ShaftSprite& s : sprites_) s.position += offset;
}

void FxWShaft::MakeImmortal()
{
    globalLifeTime = 1000000000.0f;
    immortal = true;
}

// A negative global life makes SetPosition lay nothing more, while UpdateEffect keeps the effect
// until its last sprite has gone.
bool FxWShaft::Stop()
{
    hasGlobalLife = true;
    globalLifeTime = -1.0f;
    return true;
}

bool FxWShaft::Restore(const FxState& state, Location* where)
{
    location = where;
    position_ = laid_ = previousLaid_ = state.position;
    sounds.StartLoop(position_);
    running_ = true;
    // If the elapsed time takes the global life below 0, no further sprites are laid and the
    // effect ends as soon as it has none.
    if (hasGlobalLife) globalLifeTime -= state.elapsed;
    return true;
}
