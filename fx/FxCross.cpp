/*
 * Turns the movement of an effect into a chain of ageing points and draws a crossed beam between
 * neighbours. Load reads the settings and frames, SetPosition drops points that take a copy of
 * those settings, UpdateEffect ages them and removes the expired, and Render walks what is left in
 * order of age. The points borrow the frame set and frame times of their owner, so a copied effect
 * starts without them.
 */
#include "fx/FxCross.h"

#include <cmath>
#include <cstring>

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/MaterialState.h"
#include "core/engine/ScriptDraw.h"
#include "core/math/Random.h"
#include "core/text/Parcon.h"
#include "fx/FxAnimFrames.h"
#include "graphics/TextureSet.h"

namespace {

constexpr float kDefaultFrameTime = 0.05f;

// The beam's roll axis: x, unless the beam runs along x, where it would give no width.
Vector3 RollAxis(const Vector3& from, const Vector3& to)
{
    Vector3 d = to - from;
    const float len = d.Length();
    // The limit of 0.999 takes in directions within about 2.6 degrees of x: d = (10, 0, 0.1) gives
    // 0.99995 and rolls about y. Two equal points skip the division and get x.
    if (len > 0.0f && std::fabs(d.x) / len > 0.999f) return Vector3(0.0f, 1.0f, 0.0f);
    return Vector3(1.0f, 0.0f, 0.0f);
}

} // namespace

bool FxCrossInstance::Update(float dt)
{
    // Tested before the step is added, so a point outlives its life by a part of one update: with
    // a life of 0.1 and steps of 0.06 it is kept at 0.06 and 0.12, and removed by the third call.
    if (time >= lifeTime) return false;
    time += dt;
    const int count = frames ? frames->Count() : 0;
    // With sequencedAnim a point keeps the frame it was given at birth.
    if (count > 1 && !sequencedAnim) {
        frameTimer += dt;
        const float shown = frameTimes && frame >= 0 && static_cast<std::size_t>(frame) < frameTimes->size()
                                ? (*frameTimes)[static_cast<std::size_t>(frame)]
                                : kDefaultFrameTime;
        if (shown <= frameTimer) {
            // The surplus time is dropped and one update advances one frame at most: a frame shown
            // for 0.05 after a step of 0.12 moves on once.
            frameTimer = 0.0f;
            frame = randomanim ? RandomInt(0, count - 1) : (frame + 1 < count ? frame + 1 : 0);
        }
    }
    if (blink != 0.0f && sequenced) blinkCounter = blinkCounter <= 100.0f ? blinkCounter + 1.0f : RandomInt(0, 80);
    return true;
}

FxCross::FxCross() = default;

FxCross::~FxCross()
{
    // The points hold bare pointers to frames and frameTimes, which are declared after instances
    // and would otherwise be destroyed before it.
    instances.clear();
    sound.Stop();
}

int FxCross::FrameCount() const { return frames.Count(); }

void FxCross::Load(const std::string& file)
{
    SetFileName(file);
    frames.Adopt(nullptr);
    defaultFrameTime = kDefaultFrameTime;
    FxFrameReader reader;
    Parcon parcon;
    parcon.ParseWhole(file.c_str(), true);
    const ParconNode* root = parcon.Root();
    for (std::size_t i = 1; root && i < root->Count(); ++i) {
        const ParconNode* list = root->At(i);
        const char* key = list ? list->Name() : nullptr;
        if (!key) continue;
        ParconCursor cursor(list);
        if (sound.ReadKeyword(cursor)) continue;
        if (std::strcmp(key, "size") == 0)
            size = cursor.NextFloat();
        else if (std::strcmp(key, "distance") == 0)
            distance = cursor.NextFloat();
        else if (std::strcmp(key, "lifeTime") == 0)
            lifeTime = cursor.NextFloat();
        else if (std::strcmp(key, "globalLifeTime") == 0) {
            globalLifeTime = cursor.NextFloat();
            hasGlobalLifeTime = true;
        } else if (std::strcmp(key, "color") == 0) {
            // Four declarators are evaluated from left to right; as arguments of PackColor the
            // reads could run in any order and mix up the channels.
            const float r = cursor.NextFloat(), g = cursor.NextFloat(), b = cursor.NextFloat(), a = cursor.NextFloat();
            color = PackColor(r, g, b, a);
        } else if (std::strcmp(key, "frameRate") == 0)
            defaultFrameTime = 1.0f / cursor.NextFloat();
        else if (std::strcmp(key, "randomanim") == 0)
            randomanim = cursor.NextInt() != 0;
        else if (std::strcmp(key, "blink") == 0)
            blink = cursor.NextFloat() != 0.0f;
        else if (std::strcmp(key, "sequenced") == 0)
            sequenced = cursor.NextInt() != 0;
        else if (std::strcmp(key, "sequencedAnim") == 0)
            sequencedAnim = cursor.NextInt() != 0;
        else if (std::strcmp(key, "fileNameMask") == 0)
            reader.ReadMask(cursor);
        else if (std::strcmp(key, "frameTime") == 0)
            reader.ReadFrameTime(cursor);
    }
    // Made after the loop, so that frameRate counts wherever it stands in the file: a rate of 25
    // gives 0.04 seconds to the frames without a time of their own.
    frames.Adopt(reader.Make(defaultFrameTime, &frameTimes));
}

void FxCross::AddInstance(const Vector3& point)
{
    auto instance = std::make_unique<FxCrossInstance>();
    instance->position = point;
    instance->color = color;
    instance->lifeTime = lifeTime;
    instance->size = size;
    instance->frameTimes = &frameTimes;
    instance->frames = frames.Get();
    instance->randomanim = randomanim;
    instance->blink = blink ? 1.0f : 0.0f;
    instance->sequenced = sequenced;
    instance->sequencedAnim = sequencedAnim;
    if (sequencedAnim) {
        // Raised before use: with 4 frames a fresh trail hands out 1, 2, 3, 0 and so on. Without
        // frames the index stays 0.
        if (++sequenceIndex >= FrameCount()) sequenceIndex = 0;
        instance->frame = sequenceIndex;
    }
    instances.push_back(std::move(instance));
}

void FxCross::SetPosition(const Vector3& p)
{
    previousPosition = position;
    if (hasGlobalLifeTime && globalLifeTime < 0.0f) return;
    const Vector3 d = p - previousPosition;
    const float len = d.Length();
    if (distance > 0.0f && len > distance && std::isfinite(len)) {
        // Steps at k x distance for k = 1, 2, ... while below len, each placed from the start so
        // that long moves gather no rounding.
        const double whole = std::ceil(static_cast<double>(len) / distance) - 1.0;
        // A distance of 2 and a move of 7 give ceil(3.5) - 1 = 3 points, at 2, 4 and 6. A move of
        // exactly 6 gives 2 points, and its end is left to the next move.
        const long long steps = static_cast<long long>(whole);
        // Of 5000 steps the first 904 are skipped, and k runs from 905 to 5000.
        const long long skipped = steps > kMaxStepsPerMove ? steps - kMaxStepsPerMove : 0;
        const Vector3 start = previousPosition;
        for (long long k = skipped + 1; k <= steps; ++k) {
            position = start + d * static_cast<float>(static_cast<double>(k) * distance / len);
            AddInstance(position);
        }
    }
    sound.UpdatePosition(position);
}

bool FxCross::UpdateEffect()
{
    const float dt = static_cast<float>(actFrameTime);
    if (hasGlobalLifeTime) globalLifeTime -= dt;
    // Removal keeps the order of the remaining points, which Render needs because it joins
    // neighbours.
    std::erase_if(instances, [dt](const std::unique_ptr<FxCrossInstance>& i) { return !i->Update(dt); });
    // While a global life is still counting, a trail without points goes on running and can grow
    // again when moved; the result is false all the same, as it tells only whether points are
    // left.
    if (instances.empty() && running && (!hasGlobalLifeTime || globalLifeTime < 0.0f)) {
        running = false;
        sound.PlayEnd(GetPosition());
    }
    return !instances.empty();
}

void FxCross::Start(const Vector3& where, const Vector3& direction, Location* loc)
{
    Fx::Start(where, direction, loc);
    previousPosition = position;
    // SetPosition measures from position, so setting it here keeps a restart from drawing a trail
    // from the old place to the new one.
    position = where;
    sound.Start(position);
    running = true;
}

bool FxCross::Restore(const FxState& state, Location* loc)
{
    location = loc;
    position = state.position;
    previousPosition = position;
    sound.Start(position);
    running = true;
    lifeTime -= state.elapsed;
    return true;
}

void FxCross::Render(int pass, std::uint32_t /*tint*/)
{
    RDevice* d = renderDevice;
    if ((pass != 1 && pass != 2) || !d) return;
    // The bit in renderStateWord mirrors the device state, so the call is made only when culling
    // is still on.
    if ((renderStateWord & kStateTwoSided) == 0) {
        d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        renderStateWord |= kStateTwoSided;
    }
    // Each beam takes frame, colour and size from its newer end; a single point draws nothing.
    for (std::size_t i = 1; i < instances.size(); ++i) {
        const FxCrossInstance& a = *instances[i - 1];
        const FxCrossInstance& b = *instances[i];
        if (frames)
            frames->Bind(b.frame);
        else
            d->SetTexture(0, 0);
        DrawPrimCross(a.position, b.position, RollAxis(a.position, b.position), b.color, b.size);
    }
}

void FxCross::CopyFrom(const WorldObject& other)
{
    Fx::CopyFrom(other);
    const auto* source = dynamic_cast<const FxCross*>(&other);
    // Another kind of object passes on only what Fx::CopyFrom took from it. The running flag is
    // not copied below, so the target keeps its own.
    if (!source) return;
    position = source->position;
    previousPosition = source->previousPosition;
    distance = source->distance;
    size = source->size;
    lifeTime = source->lifeTime;
    globalLifeTime = source->globalLifeTime;
    hasGlobalLifeTime = source->hasGlobalLifeTime;
    frames = source->frames;
    color = source->color;
    defaultFrameTime = source->defaultFrameTime;
    randomanim = source->randomanim;
    sequenced = source->sequenced;
    blink = source->blink;
    sequencedAnim = source->sequencedAnim;
    sequenceIndex = source->sequenceIndex;
    frameTimes = source->frameTimes;
    sound.CopyFrom(source->sound);
    instances.clear(); // they point at the frames they were made with: a copy starts without points
}

std::unique_ptr<Fx> MakeFxCross() { return std::make_unique<FxCross>(); }
