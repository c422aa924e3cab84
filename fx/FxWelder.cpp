/*
 * Reads a beam's settings from a definition file, then ages, animates and draws the beam between
 * position and end. Load fills the settings and the frame set, and Start places the beam and makes
 * its direction a unit vector, on which the distance from position to end depends. UpdateEffect
 * counts lifeTime down and lets Animate change the frame, the blink counter and the far end, which
 * Render then reads. Moving or turning the beam clears matrixValid, so BoxMatrix rebuilds the
 * box's world matrix for the next visibility test or bounds draw.
 */
#include "fx/FxWelder.h"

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
#include "fx/FxAnimFrames.h"
#include "graphics/TextureSet.h"

namespace {

constexpr float kDefaultFrameDelay = 0.05f;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// A unit vector along v, or the fallback when v has no direction.
Vector3 UnitOr(Vector3 v, const Vector3& fallback)
{
    // One NaN or infinite component makes the sum non-finite too, so a single test covers all
    // three.
    if (!v.NormalizeSafe() || !std::isfinite(v.x + v.y + v.z)) return fallback;
    return v;
}

} // namespace

FxWelder::FxWelder() = default;

FxWelder::~FxWelder() = default;

int FxWelder::FrameCount() const { return frames.Count(); }

void FxWelder::Load(const std::string& file)
{
    SetFileName(file);
    frames.Adopt(nullptr);
    color = PackColor(1.0f, 1.0f, 1.0f, 1.0f);
    frameDelay = kDefaultFrameDelay;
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
            size = static_cast<float>(cursor.NextInt());
        else if (std::strcmp(key, "lifeTime") == 0)
            lifeTime = cursor.NextFloat();
        else if (std::strcmp(key, "randomRange") == 0)
            randomRange = cursor.NextFloat();
        else if (std::strcmp(key, "width") == 0)
            width = cursor.NextFloat();
        else if (std::strcmp(key, "frameRate") == 0)
            frameDelay = 1.0f / cursor.NextFloat();
        else if (std::strcmp(key, "randomanim") == 0)
            randomAnim = cursor.NextInt() != 0;
        else if (std::strcmp(key, "changeTime") == 0)
            changeTime = cursor.NextFloat();
        else if (std::strcmp(key, "blink") == 0)
            blink = cursor.NextFloat();
        else if (std::strcmp(key, "sequenced") == 0)
            sequenced = cursor.NextInt() != 0;
        else if (std::strcmp(key, "color") == 0) {
            // Separate declarators are evaluated left to right, so the cursor yields r, g, b, a in
            // file order; the same calls as arguments of PackColor would have no fixed order.
            const float r = cursor.NextFloat(), g = cursor.NextFloat(), b = cursor.NextFloat(), a = cursor.NextFloat();
            color = PackColor(r, g, b, a);
        } else if (std::strcmp(key, "fileNameMask") == 0)
            reader.ReadMask(cursor);
        else if (std::strcmp(key, "frameTime") == 0)
            reader.ReadFrameTime(cursor);
    }
    // Made after the loop, when the mask, the single frame times and frameRate have all been read,
    // so their order in the file does not matter. A frameRate of 20 arrives here as a delay of
    // 0.05 seconds.
    frames.Adopt(reader.Make(frameDelay, &frameDelays));
    // The box around the beam in its local frame: across it +-size, along it from 0 to -width.
    boxMin = Vector3(-size, -width, -size);
    boxMax = Vector3(size, 0.0f, size);
    matrixValid = false;
}

void FxWelder::CopyFrom(const WorldObject& other)
{
    Fx::CopyFrom(other);
    const auto* source = dynamic_cast<const FxWelder*>(&other);
    if (!source) return;
    frames = source->frames;
    scale = source->scale;
    lifeTime = source->lifeTime;
    direction = source->direction;
    position = source->position;
    end = source->end;
    sideHint = source->sideHint;
    boxMin = source->boxMin;
    boxMax = source->boxMax;
    sound.CopyFrom(source->sound);
    randomRange = source->randomRange;
    frameDelays = source->frameDelays;
    color = source->color;
    size = source->size;
    width = source->width;
    blink = source->blink;
    randomAnim = source->randomAnim;
    sequenced = source->sequenced;
    changeTime = source->changeTime;
    matrixValid = false;
}

void FxWelder::SetPosition(const Vector3& p)
{
    position = p;
    // The far end is computed afresh, which drops the random offsets Animate had added. With p (1,
    // 0, 0), direction (0, 1, 0) and width 4 it is (1, 4, 0).
    end = p + direction * width;
    matrixValid = false;
    sound.UpdatePosition(p);
}

void FxWelder::SetDirection(const Vector3& d)
{
    direction = d;
    matrixValid = false;
}

void FxWelder::Start(const Vector3& p, const Vector3& d, Location* loc)
{
    Fx::Start(p, d, loc);
    running = true;
    position = p;
    direction = UnitOr(d, Vector3(0.0f, 1.0f, 0.0f));
    end = p + direction * width;
    sound.Start(p);
    matrixValid = false;
}

void FxWelder::Animate(float dt)
{
    const int count = FrameCount();
    if (count > 1) {
        frameTimer += dt;
        // A frame without an entry of its own in frameDelays uses the common delay. The timer
        // restarts at zero, so one call steps at most one frame however large dt is.
        const float delay = static_cast<std::size_t>(frame) < frameDelays.size()
                                ? frameDelays[static_cast<std::size_t>(frame)]
                                : frameDelay;
        if (frameTimer >= delay) {
            frameTimer = 0.0f;
            frame = randomAnim ? RandomInt(0, count - 1) : (frame + 1 < count ? frame + 1 : 0);
        }
    }
    // The counter climbs to 101, the value at which ShowsThisFrame always hides a blinking beam,
    // and then restarts at a random lower one: from 80 the next gap comes 21 updates later.
    if (blink != 0.0f && sequenced) blinkCounter = blinkCounter <= 100 ? blinkCounter + 1 : RandomInt(0, 80);
    if (randomRange != 0.0f) {
        jitterTimer += dt;
        if (jitterTimer >= changeTime) {
            jitterTimer = 0.0f;
            // The cap keeps the cast within int, also for a NaN, and the absolute value keeps -r
            // at or below r. A range of 0.5 truncates to 0 and moves nothing.
            const int r = static_cast<int>(std::fabs(randomRange) < 1.0e6f ? std::fabs(randomRange) : 1.0e6f);
            end.z += static_cast<float>(RandomInt(-r, r));
            end.y += static_cast<float>(RandomInt(-r, r));
            end.x += static_cast<float>(RandomInt(-r, r));
        }
    }
}

bool FxWelder::UpdateEffect()
{
    if (lifeTime < 0.0f) {
        running = false;
        return false;
    }
    const float dt = static_cast<float>(actFrameTime);
    lifeTime -= dt;
    // With 0.02 seconds left and a step of 0.05, lifeTime becomes -0.03: no animation, the end
    // sound, and true once more. The next call finds it negative and returns false before the
    // sound could play twice.
    if (lifeTime > 0.0f) Animate(dt);
    if (lifeTime < 0.0f) sound.PlayEnd(position);
    return true;
}

bool FxWelder::ShowsThisFrame() const
{
    if (blink == 0.0f) return true;
    // At a blink of 30, numbers up to 30 hide the beam and larger ones show it, unless the counter
    // hides it anyway.
    return static_cast<float>(RandomInt(0, 100)) > blink && blinkCounter <= 100;
}

void FxWelder::Render(int pass, std::uint32_t tint)
{
    RDevice* d = renderDevice;
    if (!(lifeTime > 0.0f) || !d) return;
    const std::uint32_t beamColour = tint != 0 ? tint : color;
    if (frames.Count() > 0)
        frames->Bind(frame);
    else
        d->SetTexture(0, 0);
    if (pass != 1 && pass != 2) return;
    if ((renderStateWord & kStateTwoSided) == 0) {
        d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        renderStateWord |= kStateTwoSided;
    }
    if (!ShowsThisFrame()) return;
    // The cross rolls about z, unless the beam runs along z, where it would have no width.
    const Vector3 along = end - position;
    const float len = along.Length();
    // A beam of no length keeps the z roll, as the length test comes before the division.
    const Vector3 roll =
        len > 0.0f && std::fabs(along.z) / len > 0.999f ? Vector3(0.0f, 1.0f, 0.0f) : Vector3(0.0f, 0.0f, 1.0f);
    DrawPrimCross(position, end, roll, beamColour, size);
}

const Matrix43& FxWelder::BoxMatrix()
{
    if (matrixValid || lifeTime <= 0.0f) return matrix;
    const Vector3 f = UnitOr(direction, Vector3(0.0f, 1.0f, 0.0f));
    Matrix43 r;
    r.SetIdentity();
    // The quarter turn about x swings the box's negative y axis onto the third column, f, so a box
    // reaching from 0 to -width points along the beam.
    const float c = std::cos(-kPi / 2.0f), s = std::sin(-kPi / 2.0f);
    r.R.m[1][1] = c * scale.y;
    r.R.m[1][2] = -s * scale.y;
    r.R.m[2][1] = s * scale.z;
    r.R.m[2][2] = c * scale.z;
    r.R.m[0][0] = scale.x;
    // The offset keeps the hint from lying along f for nearly every direction: (0, 1, 0) gives the
    // hint (0.1, 1.05, 0), the cross product (0, 0, 0.1) and so the side (0, 0, 1).
    sideHint = Vector3(direction.x + 0.1f, direction.y + 0.05f, direction.z);
    Vector3 side = Vector3::Cross(sideHint, f);
    // A direction along the hint gives no side: take one across another axis.
    if (side.Length() < 1e-4f) side = Vector3::Cross(Vector3(0.0f, 0.0f, 1.0f), f);
    if (side.Length() < 1e-4f) side = Vector3::Cross(Vector3(1.0f, 0.0f, 0.0f), f);
    side.NormalizeSafe();
    const Vector3 up = Vector3::Cross(f, side);
    Matrix43 axes;
    axes.R.SetColumn(0, side);
    axes.R.SetColumn(1, up);
    axes.R.SetColumn(2, f);
    axes.t = position;
    Matrix43::Multiply(matrix, axes, r);
    matrixValid = true;
    return matrix;
}

bool FxWelder::TestVisible()
{
    RDevice* d = renderDevice;
    if (!(lifeTime > 0.0f) || !d) return false;
    // The corners passed below are local, so the beam's world matrix has to be set first.
    d->SetWorld(BoxMatrix());
    const float lo[3] = {boxMin.x, boxMin.y, boxMin.z};
    const float hi[3] = {boxMax.x, boxMax.y, boxMax.z};
    std::uint32_t clip = 0;
    if (d->TestBox(lo, hi, &clip) == 0) return false;
    GetBoxScreenRect(boxMin, boxMax, &screenRect);
    return true;
}

void FxWelder::RenderBounds()
{
    RDevice* d = renderDevice;
    if (!(lifeTime > 0.0f) || !d) return;
    d->SetWorld(BoxMatrix());
    d->SetTexture(0, 0);
    DrawPrimBox(boxMin, boxMax, kWhite);
}

std::unique_ptr<Fx> MakeFxWelder() { return std::make_unique<FxWelder>(); }
