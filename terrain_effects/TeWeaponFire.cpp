/*
 * Draws a column of three stacked parts, each a fan of upright quads crossing on the y axis, with
 * animated frames or a scrolling middle. Load reads a definition into locals, checks it and only
 * then replaces the members and builds quads, texture coordinates and the shared index list. The
 * middle part can be lengthened, which moves the part above it and calls for RebuildUpperParts.
 * Animate changes only frame numbers or the middle part's texture coordinates, and Render sends
 * the stored quads to the device part by part.
 */
#include "terrain_effects/TeWeaponFire.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/MaterialState.h"
#include "core/engine/ScriptDraw.h"
#include "core/math/Geometry.h"
#include "core/math/Random.h"
#include "core/text/Parcon.h"
#include "platform/PathResolver.h"
#include "scene/DefinitionFile.h"

namespace {

constexpr std::uint32_t kTriangleList = 4;
constexpr float kFarAway = 10000000.0f;

bool Is(const ParconNode& list, const char* key)
{
    const char* name = list.Name();
    return name && std::strcmp(name, key) == 0;
}

// The part a keyword with that stem names ("width", "width1", "width2"), or -1.
int PartOf(const ParconNode& list, const char* stem)
{
    const char* name = list.Name();
    if (!name) return -1;
    const std::size_t n = std::strlen(stem);
    if (std::strncmp(name, stem, n) != 0) return -1;
    if (name[n] == '\0') return 0;
    // The suffix must be exactly one digit, so "width12" and "width3" both give -1. name[n + 1] is
    // read only when name[n] is a digit, so the test stays within the string.
    if ((name[n] == '1' || name[n] == '2') && name[n + 1] == '\0') return name[n] - '0';
    return -1;
}

// A length read from a location record: what is not a finite number counts as none.
float FiniteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

} // namespace

TeWeaponFire::TeWeaponFire() : TerrainEffect(kClassWeaponFire, 0, false, false) { visible = false; }

TeWeaponFire::~TeWeaponFire() = default;

bool TeWeaponFire::Load(const char* path)
{
    // Every path check and file open of this load looks up the same directories: one batch.
    platform::LookupBatch batch;
    Part parts[kParts];
    for (Part& p : parts) p.frames = std::make_shared<FrameTextures>();
    // A definition without "frameRate" keeps 20 frames a second, or 0.05 seconds a frame.
    float rates[kParts] = {20.0f, 20.0f, 20.0f};
    float moveDown = 0.0f, moveSide = 0.0f;
    bool transparent = false, randomAnim = false, telight = false, alwaysUpdate = true;
    std::uint32_t colours[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    // The four reads are separate initialisers, which run from left to right. Written as arguments
    // of PackColour they could run in any order and mix up the channels.
    auto readColour = [](ParconCursor& c) {
        const float r = c.NextFloat(), g = c.NextFloat(), b = c.NextFloat(), a = c.NextFloat();
        return PackColour(r, g, b, a);
    };
    const bool read = ReadDefinitionLists(path, true, "Weapon fire definition", [&](const ParconNode& list) {
        ParconCursor c(&list, 0);
        int part = -1;
        // Each test stores its result in part, so the branch below it knows which entry to fill;
        // -1 falls through to the next keyword.
        if ((part = PartOf(list, "width")) >= 0)
            parts[part].width = static_cast<float>(c.NextInt());
        else if ((part = PartOf(list, "height")) >= 0)
            parts[part].height = static_cast<float>(c.NextInt());
        else if ((part = PartOf(list, "divisions")) >= 0)
            parts[part].divisions = c.NextInt();
        else if ((part = PartOf(list, "fileNameMask")) >= 0)
            parts[part].frames->AddMaskRecord(c, path, "Weapon fire definition");
        else if (Is(list, "frameRate")) {
            const float r0 = c.NextFloat(), r1 = c.NextFloat(), r2 = c.NextFloat();
            rates[0] = r0, rates[1] = r1, rates[2] = r2;
        } else if (Is(list, "moveDown"))
            moveDown = c.NextFloat();
        else if (Is(list, "moveSide"))
            moveSide = c.NextFloat();
        else if (Is(list, "transparent"))
            transparent = c.NextInt() != 0;
        else if (Is(list, "randomanim"))
            randomAnim = c.NextInt() != 0;
        else if (Is(list, "telight"))
            telight = c.NextInt() != 0;
        else if (Is(list, "alwaysUpdate"))
            alwaysUpdate = c.NextInt() != 0;
        else if (Is(list, "colorLeftTop"))
            colours[0] = readColour(c);
        else if (Is(list, "colorRightTop"))
            colours[1] = readColour(c);
        else if (Is(list, "colorRightBottom"))
            colours[2] = readColour(c);
        else if (Is(list, "colorLeftBottom"))
            colours[3] = readColour(c);
    });
    if (!read) return false;
    // Four vertices a quad must fit the shared vertex buffer and the 16-bit indices of a part.
    for (const Part& p : parts)
        if (p.divisions < 0 || p.divisions > kMaxDivisions) {
            // At 8192 divisions a part has 32768 vertices, so its highest index is 32767. A
            // negative count would turn into a huge size when BuildPart resizes the quads. The
            // refusal comes before any member is changed.
            Refuse(path, "its divisions must be 0 to 8192 a part");
            return false;
        }

    fileName_ = path;
    for (int i = 0; i < kParts; ++i) {
        Part& p = parts[i];
        // A rate of 0 (or less) leaves the part on its first frame.
        p.frameTime = rates[i] > 0.0f ? 1.0f / rates[i] : std::numeric_limits<float>::infinity();
        // ReadCreateArgument stores these lengths in parts_ before it loads, and the move below
        // overwrites the whole part, so they have to be carried over first.
        p.extraLength = parts_[i].extraLength; // from the location record
        p.frames->FillDurations(p.frameTime);
        parts_[i] = std::move(p);
    }
    moveDown_ = moveDown, moveSide_ = moveSide;
    alwaysTransparent = transparent;
    transparentNow = transparent;
    randomAnim_ = randomAnim, telight_ = telight, alwaysUpdate_ = alwaysUpdate;
    std::memcpy(colours_, colours, sizeof colours_);
    // Needs colours_ and telight_ in place, as it works out lit_ from them.
    OnTerrainLightChanged();
    LoadPendingTextures();
    SetBox();
    SetStartPlacement(Vector3(0.5f, 0.5f, 0.5f), Vector3(), Vector3(0.0f, 0.0f, 1.0f));
    std::size_t most = 0;
    for (int i = 0; i < kParts; ++i) {
        BuildPart(i, true);
        most = std::max(most, static_cast<std::size_t>(parts_[i].divisions));
    }
    // Comes after the loop because BuildPart with uvs set writes the plain mapping over part 1.
    MapMiddleV();
    // Every part draws on its own from index 0: the pattern of the longest part serves them all.
    indices_.assign(most * 6, 0);
    for (std::size_t k = 0; k < most; ++k) {
        // Quad k owns vertices 4k to 4k + 3 and is split into two triangles: quad 1 gives 6, 5, 4
        // and 7, 6, 4. A shorter part uses just the front of the list.
        const auto v = static_cast<std::uint16_t>(4 * k);
        const std::uint16_t idx[6] = {static_cast<std::uint16_t>(v + 2), static_cast<std::uint16_t>(v + 1), v,
                                      static_cast<std::uint16_t>(v + 3), static_cast<std::uint16_t>(v + 2), v};
        std::memcpy(&indices_[k * 6], idx, sizeof idx);
    }
    return true;
}

// ---------------------------------------------------------------- geometry

float TeWeaponFire::Base(int part) const
{
    // Part 2 stands on the stretched part 1: with heights 10 and 20 and an extra length of 60 it
    // starts at 90.
    if (part == 0) return 0.0f;
    if (part == 1) return parts_[0].height;
    return parts_[0].height + parts_[1].height + parts_[1].extraLength;
}

// Each quad runs through the axis from one side to the other, so half a turn covers the whole
// circle: 2 divisions stand at 0 and 90 degrees and form a cross. The width is measured from the
// axis, making a quad twice as wide. With uvs false the quads keep their texture coordinates,
// including those Animate wrote, as resizing to the same count preserves them.
void TeWeaponFire::BuildPart(int part, bool uvs)
{
    Part& p = parts_[part];
    p.quads.resize(static_cast<std::size_t>(p.divisions));
    const float b = Base(part), top = b + p.height + p.extraLength;
    static const float kUv[4][2] = {{0.01f, 0.99f}, {0.99f, 0.99f}, {0.99f, 0.01f}, {0.01f, 0.01f}};
    for (int k = 0; k < p.divisions; ++k) {
        const float a = DegToRad(static_cast<float>(k) * 180.0f / static_cast<float>(p.divisions));
        const float c = p.width * std::cos(a), s = p.width * std::sin(a);
        QuadRecord& q = p.quads[static_cast<std::size_t>(k)];
        q.corner[0] = Vector3(c, b, s);
        q.corner[1] = Vector3(-c, b, -s);
        q.corner[2] = Vector3(-c, top, -s);
        q.corner[3] = Vector3(c, top, s);
        if (uvs) std::memcpy(q.uv, kUv, sizeof kUv);
    }
}

void TeWeaponFire::MapMiddleV()
{
    // With moveDown_ set, Animate writes these coordinates itself, so a mapping made here would be
    // lost.
    Part& p = parts_[1];
    // The stretch of part 1 in texture lengths; a part of height 0 has none and keeps its mapping.
    if (moveDown_ != 0.0f || p.height == 0.0f) return;
    // Height 20 and extra length 60 give r = 3, so v runs from 2.97 at the bottom to 0.03 at the
    // top.
    const float r = p.extraLength / p.height;
    for (QuadRecord& q : p.quads) {
        q.uv[0][1] = q.uv[1][1] = r * 0.99f;
        q.uv[2][1] = q.uv[3][1] = r * 0.01f;
    }
}

void TeWeaponFire::SetBox()
{
    // The quads turn about the y axis, so the widest part sets the reach in both x and z.
    maxWidth_ = std::max({parts_[0].width, parts_[1].width, parts_[2].width});
    const float length = parts_[0].height + parts_[1].height + parts_[1].extraLength + parts_[2].height;
    SetLocalBox(Vector3(-maxWidth_, 0.0f, -maxWidth_), Vector3(maxWidth_, length, maxWidth_));
}

// To be called after the extra length of part 1 changes. Part 0 starts at 0 and does not depend on
// it, so its quads stay; the mapping and the box do depend on it and are renewed.
void TeWeaponFire::RebuildUpperParts()
{
    BuildPart(1, false);
    BuildPart(2, false);
    MapMiddleV();
    SetBox();
}

// Sets the extra length of part 1 so that it and the heights of parts 0 and 2 add up to total; the
// height of part 1 itself is not counted. With heights 10 and 15, a total of 100 gives 75, and a
// total of 20 gives -5, raised to 0. The quads are not touched, so the caller has to rebuild them.
float TeWeaponFire::SetMiddleLength(float total)
{
    float& e = parts_[1].extraLength;
    if (total == 0.0f) {
        e = 0.0f;
    } else {
        e = total - parts_[0].height - parts_[2].height;
        if (e < 0.0f) e = 0.0f;
    }
    return e;
}

void TeWeaponFire::ScaleStep(int keys)
{
    // The same sum SetMiddleLength solves for, so a step changes the extra length by exactly 20
    // until it reaches 0: 75 becomes 95 or 55, and 10 shrinks to 0. Without key 8 the length stays
    // as it is.
    const float now = parts_[1].extraLength + parts_[0].height + parts_[2].height;
    if (keys & 1) {
        if (keys & 8) SetMiddleLength(now + 20.0f);
    } else if ((keys & 2) && (keys & 8)) {
        SetMiddleLength(now - 20.0f);
    }
    RebuildUpperParts();
}

// ---------------------------------------------------------------- update

void TeWeaponFire::Animate()
{
    if (moveDown_ != 0.0f) {
        // Taken from the game clock rather than added up, so repeated calls at the same time give
        // the same result. Both ends shift alike, which scrolls the picture without stretching it:
        // a shift of 5 gives 5.99 and 5.01. The return below means that a scrolling object does
        // not step through frames in any part.
        const float shift = moveDown_ * static_cast<float>(gameTime);
        for (QuadRecord& q : parts_[1].quads) {
            q.uv[0][1] = q.uv[1][1] = shift + 0.99f;
            q.uv[2][1] = q.uv[3][1] = shift + 0.01f;
        }
        return;
    }
    for (Part& p : parts_) {
        const int count = p.frames ? p.frames->Count() : 0;
        // A single frame has nothing to change to, and an empty list must not reach the modulo
        // below, which would divide by zero.
        if (count <= 1) continue;
        // The fixed tick length, not the measured frame time.
        p.frameClock += logicTickTime;
        if (p.frameClock >= p.frames->Duration(p.currentFrame)) {
            // The time left over is dropped, and a part advances at most one frame a call. If a
            // tick were 0.04 and a frame 0.05, the frame would change at 0.08 and the clock would
            // start again from 0.
            p.frameClock = 0.0f;
            p.currentFrame = randomAnim_ ? RandomInt(0, count - 1) : (p.currentFrame + 1) % count;
        }
    }
}

void TeWeaponFire::Update()
{
    // This and UpdateFrameVisible test alwaysUpdate_ in opposite ways, so only one of them runs
    // Animate and the frame clocks are not advanced by both.
    if (alwaysUpdate_) Animate();
}

void TeWeaponFire::UpdateFrameVisible()
{
    if (!alwaysUpdate_) Animate();
}

void TeWeaponFire::OnTerrainLightChanged()
{
    // Render reads the cached lit_, so this has to run again whenever the light, colours_ or
    // telight_ changes.
    for (int i = 0; i < 4; ++i) lit_[i] = LitColour(colours_[i], telight_);
}

// ---------------------------------------------------------------- drawing

void TeWeaponFire::Render(int pass, std::uint32_t tint)
{
    RDevice* d = renderDevice;
    if (!d) return;
    std::uint32_t colours[4];
    // A tint of 0 means none; any other value replaces all four corner colours.
    for (int i = 0; i < 4; ++i) colours[i] = tint ? tint : lit_[i];
    if (IsTransparent() && pass != 1 && pass != 2) return;
    // The quads are flat sheets seen from both sides, so culling has to be off. renderStateWord
    // records what the device is set to and must change together with it, or later draws would
    // skip a state call they need.
    if ((renderStateWord & kStateTwoSided) == 0) {
        d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        renderStateWord |= kStateTwoSided;
    }
    for (const Part& p : parts_) {
        // Before the first successful load the parts have no frame list and are not drawn.
        if (!p.frames) continue;
        p.frames->Bind(p.currentFrame);
        DrawPart(p, colours);
    }
}

void TeWeaponFire::DrawPart(const Part& part, const std::uint32_t colours[4])
{
    RDevice* d = renderDevice;
    const auto count = static_cast<std::uint32_t>(part.quads.size());
    if (count == 0 || !primVertexBuffer) return;
    d->SetWorld(GetWorldTransform());
    // The lock reports in first where the vertices land in the shared buffer. The draw call takes
    // it as its start vertex, which lets the indices of every part count from 0.
    std::uint32_t first = 0;
    auto* v = static_cast<PrimVertex*>(d->LockVertexBuffer(primVertexBuffer, &first, 4 * count));
    if (!v) return; // nothing drawn from vertices that were never written
    // Corners bottom-plus, bottom-minus, top-minus, top-plus take the colours left-bottom,
    // right-bottom, right-top and left-top.
    const std::uint32_t cornerColour[4] = {colours[3], colours[2], colours[1], colours[0]};
    for (const QuadRecord& q : part.quads)
        for (int i = 0; i < 4; ++i)
            *v++ = PrimVertex{q.corner[i].x, q.corner[i].y,   q.corner[i].z, 0.0f,      0.0f,
                              1.0f,          cornerColour[i], q.uv[i][0],    q.uv[i][1]};
    // Has to come before the draw, as Direct3D does not draw from a locked vertex buffer.
    d->UnlockVertexBuffer(primVertexBuffer);
    d->DrawIndexedPrimitiveVB(kTriangleList, primVertexBuffer, first, 4 * count, indices_.data(), 6 * count);
}

bool TeWeaponFire::IntersectRay(const Vector3& start, const Vector3& end, Vector3* hit, bool /*boxFlag*/,
                                bool /*honour*/, float* distance)
{
    const Matrix43& world = GetWorldTransform();
    Vector3 worldCorners[8];
    // The segment is in world coordinates while corners_ is local, so the box is carried over
    // corner by corner, which also keeps its rotation.
    for (int i = 0; i < 8; ++i) worldCorners[i] = world.Apply(corners_[i]);
    float nearest = distance ? *distance : kFarAway;
    const bool found = SegmentNearestBoxHit(start, end, worldCorners, hit, &nearest) > 0;
    if (found && distance) *distance = nearest;
    return found;
}

// ---------------------------------------------------------------- records and copies

std::string TeWeaponFire::GetCreateArgument() const
{
    // Two decimals are written, so a length of 33.333 comes back from the record as 33.33.
    return FormatText("\"%s\" %0.2f %0.2f %0.2f", fileName_.c_str(), static_cast<double>(parts_[0].extraLength),
                      static_cast<double>(parts_[1].extraLength), static_cast<double>(parts_[2].extraLength));
}

bool TeWeaponFire::ReadCreateArgument(ParconCursor& init)
{
    const char* path = init.NextString();
    float lengths[kParts];
    // A NaN would pass the test for negative lengths in SetMiddleLength and spread into every
    // corner built from it.
    for (float& l : lengths) l = FiniteOrZero(init.NextFloat());
    // The lengths are in place when the geometry is built; a refused definition gets the old back.
    float old[kParts];
    for (int i = 0; i < kParts; ++i) {
        old[i] = parts_[i].extraLength;
        parts_[i].extraLength = lengths[i];
    }
    if (LoadChecked(path)) return true;
    // Load returns false only before it changes a member, so after a failed load the lengths are
    // all there is to put back.
    for (int i = 0; i < kParts; ++i) parts_[i].extraLength = old[i];
    return false;
}

std::unique_ptr<SceneObject> TeWeaponFire::Duplicate() const
{
    auto copy = std::make_unique<TeWeaponFire>();
    copy->Assign(*this);
    return copy;
}

void TeWeaponFire::Assign(const SceneObject& other)
{
    if (!other.HasClass(kClassWeaponFire) || &other == this) return;
    const auto& source = static_cast<const TeWeaponFire&>(other);
    CopyFrame(source);
    // The shared frame lists replace (and so release) those held; every part starts again at its
    // first frame, as the new lists may be shorter.
    for (int i = 0; i < kParts; ++i) {
        // The copy shares the frame list with its source but has its own quads, clock and frame
        // number, so the two animate independently.
        parts_[i] = source.parts_[i];
        parts_[i].currentFrame = 0;
    }
    // DrawPart reads six indices a quad from this list, so it has to come from the same source as
    // the quads.
    indices_ = source.indices_;
    maxWidth_ = source.maxWidth_;
    moveDown_ = source.moveDown_, moveSide_ = source.moveSide_;
    alwaysUpdate_ = source.alwaysUpdate_, randomAnim_ = source.randomAnim_, telight_ = source.telight_;
    std::memcpy(colours_, source.colours_, sizeof colours_);
    std::memcpy(lit_, source.lit_, sizeof lit_);
    CopyProperties(source);
}
