/*
 * Holds the placement, picking, colour and definition loading that effects inherit from one base.
 * The placement setters store a value and mark the cached matrix stale; GetWorldTransform rebuilds
 * it at the next use, and the view test, bounds and ray picking all go through it. The local box
 * and its corners change together, in SetLocalBox or CopyFrame. LoadChecked checks the file name
 * first, then runs the class's own Load with file faults turned into a refusal.
 */
#include "terrain_effects/TerrainEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/base/Exception.h"
#include "core/base/Log.h"
#include "core/engine/Console.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/math/Geometry.h"
#include "core/text/Parcon.h"
#include "platform/PathResolver.h"
#include "scene/AnimSounds.h"
#include "scene/DefinitionFile.h"

namespace {

constexpr float kFarAway = 10000000.0f;

// Cutting off the fraction turns 0.5 into 127 (127.5 before the cast). The limits come first
// because casting a float outside the byte's range is undefined.
std::uint8_t Channel(float value)
{
    const float v = value * 255.0f;
    if (!(v > 0.0f)) return 0; // also a value that is not a number
    return static_cast<std::uint8_t>(std::min(v, 255.0f));
}

} // namespace

TerrainEffect::TerrainEffect(std::uint32_t classBit, std::uint32_t gate, bool pick, bool transparent) : gate_(gate)
{
    classBits |= classBit;
    pickable = pick;
    alwaysTransparent = transparent;
    transparentNow = transparent;
}

TerrainEffect::~TerrainEffect() = default;

// ---------------------------------------------------------------- placement

void TerrainEffect::SetPosition(const Vector3& position)
{
    position_ = position;
    worldValid_ = false;
}

void TerrainEffect::SetDirection(const Vector3& direction)
{
    direction_ = direction;
    worldValid_ = false;
}

void TerrainEffect::SetScale(const Vector3& scale)
{
    scale_ = scale;
    worldValid_ = false;
}

void TerrainEffect::Rotate(float angle)
{
    direction_ = RotatePointY(direction_, angle, Vector3());
    worldValid_ = false;
    UpdateDirection();
}

float TerrainEffect::RotateStep(int keys)
{
    if (keys == 0) return 0.0f;
    const float s = keys > 0 ? 1.0f : -1.0f;
    const int f = std::abs(keys);
    float angle = 0.0f;
    // The longest combination is tested first, as 4 with 2 would also match it; 4 alone is tested
    // before 1, so 4 with 1 does not turn.
    if ((f & 4) && (f & 2) && (f & 8)) {
        // Snap: turn to the next multiple of 90 degrees of heading in the direction asked.
        float a = DirectionToAngle(direction_);
        if (s > 0.0f) {
            // Heading 100 leaves 10 and gives 80; exactly 90 leaves 0 and gives a full 90, so a
            // repeated key goes on to the next quarter.
            if (static_cast<int>(a) != 0) a -= std::floor(a / 90.0f) * 90.0f;
            angle = 90.0f - a;
        } else {
            a -= std::floor(a / 90.0f) * 90.0f;
            // Heading 100 gives -10. A remainder below 1 counts as already on the multiple and
            // gives -90, so the key does not stick there.
            angle = static_cast<int>(a) == 0 ? -90.0f : -a;
        }
    } else if ((f & 4) && (f & 2)) {
        angle = 22.5f * s;
    } else if (f & 4) {
        angle = 0.0f;
    } else if (f & 1) {
        angle = 3.0f * s;
    }
    direction_ = RotatePointY(direction_, angle, Vector3());
    worldValid_ = false;
    UpdateDirection();
    return angle;
}

// Growing wins when bits 1 and 2 are both set. Shrinking stops at one step: with a step of 0.2, a
// scale of 0.5 goes to 0.3 and then to 0.2, not 0.1.
void TerrainEffect::ScaleStep(int keys)
{
    const Vector3 step = ScaleSteps();
    const bool grow = (keys & 1) != 0;
    const bool shrink = !grow && (keys & 2) != 0;
    auto apply = [&](float& component, float by) {
        if (grow)
            component += by;
        else if (shrink)
            component = component - by < by ? by : component - by;
    };
    if (keys & 4) apply(scale_.x, step.x);
    if (keys & 8) apply(scale_.y, step.y);
    if (keys & 16) apply(scale_.z, step.z);
    worldValid_ = false;
}

const Matrix43& TerrainEffect::GetWorldTransform()
{
    if (worldValid_) return world_;
    // With the default -90 degrees the cosine is about 0 and the sine -1, so local y ends up
    // pointing against the direction and local z along the frame's up.
    const float theta = DegToRad(BaseAngle());
    const float c = std::cos(theta), s = std::sin(theta);
    Matrix43 base;
    base.R.m[0][0] = 1.0f, base.R.m[0][1] = 0.0f, base.R.m[0][2] = 0.0f;
    base.R.m[1][0] = 0.0f, base.R.m[1][1] = c, base.R.m[1][2] = -s;
    base.R.m[2][0] = 0.0f, base.R.m[2][1] = s, base.R.m[2][2] = c;
    // Each row gets one factor, so the scale acts after the base turn: at -90 degrees scale_.z
    // stretches what was local y.
    const float sc[3] = {scale_.x, scale_.y, scale_.z};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) base.R.m[i][j] *= sc[i];
    base.t = Vector3();
    Vector3 d = direction_;
    if (!d.NormalizeSafe()) d = Vector3(0.0f, 0.0f, 1.0f);
    // The cross product vanishes when the direction runs along up_, as for an effect pointing
    // straight up; the x axis then serves as the side, which is still perpendicular while up_ is
    // the y axis.
    Vector3 side = Vector3::Cross(up_, d);
    if (!side.NormalizeSafe()) side = Vector3(1.0f, 0.0f, 0.0f);
    const Vector3 u = Vector3::Cross(d, side);
    Matrix43 frame;
    frame.R.SetColumn(0, side);
    frame.R.SetColumn(1, u);
    frame.R.SetColumn(2, d);
    frame.t = position_;
    Matrix43::Multiply(world_, frame, base);
    worldValid_ = true;
    return world_;
}

// ---------------------------------------------------------------- scene object

bool TerrainEffect::GateOpen() const
{
    if (gate_ == 0) return true;
    return (owner && owner->EditorOn()) || (effectsDetailMask & gate_) != 0;
}

bool TerrainEffect::IsInView()
{
    if (!GateOpen()) return false;
    RDevice* d = renderDevice;
    if (!d) return false;
    d->SetWorld(GetWorldTransform());
    const float lo[3] = {localMin_.x, localMin_.y, localMin_.z};
    const float hi[3] = {localMax_.x, localMax_.y, localMax_.z};
    std::uint32_t clip = 0;
    if (d->TestBox(lo, hi, &clip) == 0) return false;
    GetBoxScreenRect(localMin_, localMax_, &screenRect);
    return true;
}

void TerrainEffect::RenderBounds()
{
    RDevice* d = renderDevice;
    if (!d) return;
    d->SetWorld(GetWorldTransform());
    d->SetTexture(0, 0);
    DrawPrimBox(localMin_, localMax_, 0xFFFFFFFFu);
}

bool TerrainEffect::GetBounds(Vector3& outMin, Vector3& outMax, Matrix43& transform)
{
    outMin = localMin_;
    outMax = localMax_;
    transform = GetWorldTransform();
    return true;
}

// Picks against two triangles made of box corners 0 to 5 in world space. The distance goes both
// ways: it brings in the nearest hit so far and is lowered only by a nearer one, so one variable
// can be passed through many objects.
bool TerrainEffect::IntersectRay(const Vector3& start, const Vector3& end, Vector3* hit, bool /*boxFlag*/,
                                 bool /*honour*/, float* distance)
{
    const Matrix43& world = GetWorldTransform();
    Vector3 c[6];
    for (int i = 0; i < 6; ++i) c[i] = world.Apply(corners_[i]);
    const Vector3* triangles[2][3] = {{&c[0], &c[1], &c[2]}, {&c[3], &c[4], &c[5]}};
    float best = distance ? *distance : kFarAway;
    bool found = false;
    for (const auto& t : triangles) {
        Vector3 at;
        if (!SegmentHitsTriangle(&at, *t[0], *t[1], *t[2], start, end)) continue;
        // Without a place for the point this is a plain yes or no: the first triangle struck
        // answers, and distance is neither compared nor written.
        if (!hit) return true;
        const float d = Vector3::Distance(start, at);
        if (d < best) {
            best = d;
            *hit = at;
            found = true;
        }
    }
    if (found && distance) *distance = best;
    return found;
}

std::string TerrainEffect::GetCreateArgument() const { return "\"" + fileName_ + "\""; }

bool TerrainEffect::ReadCreateArgument(ParconCursor& init) { return LoadChecked(init.NextString()); }

bool TerrainEffect::LoadChecked(const char* path)
{
    // The load and the parser's second try of a file that did not open look up the same directories.
    platform::LookupBatch batch;
    std::string why;
    if (!CheckFileName(path, &why)) {
        Refuse(path ? path : "", why);
        return false;
    }
    return LoadDefinitionOrRefuse(GetClassName(), path, [&] { return Load(path); });
}

bool LoadDefinitionOrRefuse(const char* kind, const char* path, const std::function<bool()>& load)
{
    try {
        return load();
    } catch (const Exception& e) {
        // Only faults of the file itself become a refusal; the bare throw passes any other
        // exception on unchanged.
        if (!IsFileFault(e)) throw;
        traceLog->Printf("%s \"%s\" refused: %s\n", kind, path ? path : "", e.Message());
        console.Printf("%s \"%s\" refused: %s", kind, path ? path : "", e.Message());
        return false;
    }
}

// ---------------------------------------------------------------- helpers

bool TerrainEffect::CheckFileName(const char* path, std::string* error)
{
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (!path || !*path) return fail("no definition file is named");
    // A name of exactly 259 characters still passes.
    if (std::strlen(path) > kMaxFileName) return fail("the definition file name is too long");
    if (std::strpbrk(path, "\")\r\n")) return fail("the definition file name holds '\"', ')' or a line end");
    return true;
}

std::uint32_t TerrainEffect::PackColour(float r, float g, float b, float a)
{
    // For example, red 1, green 0.5, blue 0 and alpha 1 pack to 0xFFFF7F00.
    return (static_cast<std::uint32_t>(Channel(a)) << 24) | (static_cast<std::uint32_t>(Channel(r)) << 16) |
           (static_cast<std::uint32_t>(Channel(g)) << 8) | Channel(b);
}

std::uint32_t TerrainEffect::LitColour(std::uint32_t base, bool telight) const
{
    const float fade = fadeAlpha / 255.0f;
    // An alpha of 128 at fadeAlpha 51 becomes 25 (128 * 0.2 = 25.6, fraction dropped).
    const std::uint32_t a = static_cast<std::uint32_t>(static_cast<float>(base >> 24) * fade) & 0xFFu;
    if (!telight || !owner) return (base & 0x00FFFFFFu) | (a << 24);
    const Vector3 light = owner->LightColour();
    auto scaled = [](std::uint32_t channel, float f) {
        return static_cast<std::uint32_t>(static_cast<int>(static_cast<float>(channel) * f)) & 0xFFu;
    };
    return (a << 24) | (scaled((base >> 16) & 0xFFu, light.x) << 16) | (scaled((base >> 8) & 0xFFu, light.y) << 8) |
           scaled(base & 0xFFu, light.z);
}

void TerrainEffect::SetLocalBox(const Vector3& lo, const Vector3& hi)
{
    localMin_ = lo;
    localMax_ = hi;
    // IntersectRay reads corners_, not the minimum and maximum, so the corners have to be derived
    // again with each new box.
    BoxCornersFromMinMax(localMin_, localMax_, corners_, false);
    // The projection is skipped without a device; the box is still set and screenRect stays as it
    // was.
    if (renderDevice) ProjectBoxToScreenRect(localMin_, localMax_, &screenRect, nullptr, false);
}

void TerrainEffect::SetStartPlacement(const Vector3& scale, const Vector3& position, const Vector3& direction)
{
    scale_ = scale;
    position_ = position;
    direction_ = direction;
    up_ = Vector3(0.0f, 1.0f, 0.0f);
    worldValid_ = false;
}

void TerrainEffect::CopyFrame(const TerrainEffect& other)
{
    fileName_ = other.fileName_;
    scale_ = other.scale_;
    direction_ = other.direction_;
    position_ = other.position_;
    up_ = other.up_;
    localMin_ = other.localMin_;
    localMax_ = other.localMax_;
    std::copy(std::begin(other.corners_), std::end(other.corners_), corners_);
    // The cached matrix is not copied, only marked for rebuilding from the copied frame; the gate
    // stays the object's own.
    worldValid_ = false;
}

void TerrainEffect::Refuse(const char* path, const std::string& why) const
{
    traceLog->Printf("%s \"%s\" refused: %s\n", GetClassName(), path ? path : "", why.c_str());
}
