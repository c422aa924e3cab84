/*
 * Keeps a ring of wave generators in the owning Location in step with a centre, a radius and a
 * direction flag. Load reads the flag from a definition, puts the centre at the origin and has
 * Rebuild make the ring; ScaleStep and Assign also rebuild, while SetPosition shifts the
 * generators already there. The pointers belong to the Location, so they are handed back through
 * RemoveGenerators or dropped in Detach. Rebuild does nothing without a Location as owner, so its
 * callers update the box themselves as well.
 */
#include "terrain_effects/TeWaveGen.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/math/Geometry.h"
#include "core/text/Parcon.h"
#include "location/Location.h"
#include "location/WaterRipples.h"
#include "platform/PathResolver.h"
#include "scene/DefinitionFile.h"

namespace {

constexpr float kFarAway = 10000000.0f;

} // namespace

TeWaveGen::TeWaveGen() : TerrainEffect(kClassWaveGen, 0, true, false) {}

TeWaveGen::~TeWaveGen() { RemoveGenerators(); }

void TeWaveGen::RemoveGenerators()
{
    // An owner that is missing or not a Location gives null here, and only the list is emptied.
    // Clearing it keeps a later call, such as the destructor's, from removing the same generators
    // twice.
    if (auto* location = dynamic_cast<Location*>(owner))
        for (WaveGenerator* g : generators_) location->RemoveWaveGenerator(g);
    generators_.clear();
}

bool TeWaveGen::Load(const char* path, int ringRadius)
{
    // Every path check and file open of this load looks up the same directories: one batch.
    platform::LookupBatch batch;
    bool goOutside = false;
    const bool read = ReadDefinitionLists(path, true, "Wave generator definition", [&](const ParconNode& list) {
        const char* name = list.Name();
        ParconCursor c(&list, 0);
        if (name && std::strcmp(name, "goOutside") == 0) goOutside = c.NextInt() != 0;
    });
    // No member has changed up to here, so a definition that cannot be read leaves the old ring
    // and settings in place.
    if (!read) return false;
    if (ringRadius != 0) radius_ = ringRadius;
    fileName_ = path;
    goOutside_ = goOutside;
    scale_ = Vector3(1.0f, 1.0f, 1.0f);
    // The centre goes back to the origin, so a position has to be set after Load; SetPosition then
    // moves the new ring there.
    position_ = Vector3();
    direction_ = Vector3(0.0f, 0.0f, 1.0f);
    up_ = Vector3(0.0f, 1.0f, 0.0f);
    Rebuild();
    UpdateBox();
    return true;
}

void TeWaveGen::Rebuild()
{
    auto* location = dynamic_cast<Location*>(owner);
    if (!location) return;
    RemoveGenerators();
    const Vector3 c = GetPosition();
    // radius / 4 steps, at least 3; a huge radius is cut so the ring stays within 4096
    // generators (the last one closes the ring on the first).
    const int n = std::min(std::max(radius_ / 4, 3), kMaxGenerators - 1);
    // Radius 10 gives 10 / 4 = 2, raised to 3: steps of 120 degrees with generators at 0, 120, 240
    // and 360. Radius 40 gives 10 steps of 36 degrees and 11 generators.
    const float step = 360.0f / static_cast<float>(n);
    const float r = static_cast<float>(radius_);
    for (int i = 0; i <= n; ++i) {
        const float a = DegToRad(step * static_cast<float>(i));
        const Vector3 p(c.x + r * std::cos(a), c.y, c.z + r * std::sin(a));
        Vector3 d = goOutside_ ? p - c : c - p;
        d.NormalizeSafe();
        generators_.push_back(location->AddWaveGenerator(p, d));
    }
    UpdateBox();
    // The links wait until the whole ring exists, as each generator points to its successor; the
    // modulo leads the last one back to index 0.
    for (std::size_t i = 0; i < generators_.size(); ++i)
        generators_[i]->next = generators_[(i + 1) % generators_.size()];
}

void TeWaveGen::UpdateBox()
{
    const Vector3 c = position_;
    const float r = static_cast<float>(radius_);
    // Radius 10 around (5, 1, 5) gives x and z from -5 to 15 and y from -1 to 3.
    worldMin_ = Vector3(c.x - r, c.y - 2.0f, c.z - r);
    worldMax_ = Vector3(c.x + r, c.y + 2.0f, c.z + r);
    const Vector3 &lo = worldMin_, &hi = worldMax_;
    worldCorners_[0] = Vector3(lo.x, lo.y, lo.z), worldCorners_[1] = Vector3(hi.x, lo.y, lo.z);
    worldCorners_[2] = Vector3(hi.x, lo.y, hi.z), worldCorners_[3] = Vector3(lo.x, lo.y, hi.z);
    worldCorners_[4] = Vector3(lo.x, hi.y, lo.z), worldCorners_[5] = Vector3(hi.x, hi.y, lo.z);
    worldCorners_[6] = Vector3(hi.x, hi.y, hi.z), worldCorners_[7] = Vector3(lo.x, hi.y, hi.z);
    localMin_ = worldMin_;
    localMax_ = worldMax_;
}

void TeWaveGen::Render(int pass, std::uint32_t /*tint*/)
{
    if (!owner || !owner->EditorOn() || pass != 0) return;
    // The last generator stands on the first.
    for (std::size_t i = 0; i + 1 < generators_.size(); ++i) generators_[i]->DrawDebug();
}

void TeWaveGen::RenderBounds()
{
    if (!renderDevice) return;
    renderDevice->SetTexture(0, 0);
    DrawPrimBox(worldMin_, worldMax_, 0xFFFFFFFFu);
}

void TeWaveGen::Detach()
{
    // Emptied without a call to the location, so that the destructor cannot later hand it
    // generators it has already deleted.
    generators_.clear();
    SceneObject::Detach();
}

std::unique_ptr<SceneObject> TeWaveGen::Duplicate() const
{
    auto copy = std::make_unique<TeWaveGen>();
    copy->Assign(*this);
    return copy;
}

void TeWaveGen::Assign(const SceneObject& other)
{
    if (!other.HasClass(kClassWaveGen) || &other == this) return;
    const auto& source = static_cast<const TeWaveGen&>(other);
    // The ring this object made goes before the copy makes its own.
    RemoveGenerators();
    fileName_ = source.fileName_;
    scale_ = source.scale_;
    radius_ = source.radius_;
    direction_ = source.direction_;
    position_ = source.position_;
    up_ = source.up_;
    goOutside_ = source.goOutside_;
    CopyProperties(source);
    UpdateBox();
    Rebuild();
}

bool TeWaveGen::IsInView()
{
    RDevice* d = renderDevice;
    if (!d) return false;
    // The box is already in world coordinates, so a matrix left on the device by another draw
    // would misplace the test.
    d->SetWorld(Matrix43());
    const float lo[3] = {worldMin_.x, worldMin_.y, worldMin_.z};
    const float hi[3] = {worldMax_.x, worldMax_.y, worldMax_.z};
    std::uint32_t clip = 0;
    if (d->TestBox(lo, hi, &clip) == 0) return false;
    GetBoxScreenRect(worldMin_, worldMax_, &screenRect);
    return true;
}

void TeWaveGen::SetPosition(const Vector3& position)
{
    if (position.x != position_.x || position.y != position_.y || position.z != position_.z) {
        const Vector3 offset = position - position_;
        // Moving by the difference keeps the same generators and their links, so the ring need not
        // be made again.
        for (WaveGenerator* g : generators_) g->Move(offset);
        position_ = position;
    }
    UpdateBox();
}

bool TeWaveGen::IntersectRay(const Vector3& start, const Vector3& end, Vector3* hit, bool /*boxFlag*/, bool /*honour*/,
                             float* distance)
{
    const Vector3* c = worldCorners_;
    const Vector3* triangles[2][3] = {{&c[0], &c[1], &c[2]}, {&c[3], &c[4], &c[5]}};
    float best = distance ? *distance : kFarAway;
    bool found = false;
    for (const auto& t : triangles) {
        Vector3 at;
        if (!SegmentHitsTriangle(&at, *t[0], *t[1], *t[2], start, end)) continue;
        if (!hit) return true;
        const float dist = Vector3::Distance(start, at);
        if (dist < best) {
            best = dist;
            *hit = at;
            found = true;
        }
    }
    if (found && distance) *distance = best;
    return found;
}

void TeWaveGen::ScaleStep(int keys)
{
    const int axes = ((keys & 4) ? 1 : 0) + ((keys & 8) ? 1 : 0) + ((keys & 16) ? 1 : 0);
    // In 64 bits and back within the integer range: the radius a record gave may be at its end.
    long long r = radius_;
    // Keys 21 (1 + 4 + 16) add 2 to the radius; with both 1 and 2 present, 1 wins. The number of
    // steps changes only when radius / 4 does: 15 gives 3, 16 gives 4.
    if (keys & 1)
        r += axes;
    else if (keys & 2)
        r -= axes;
    radius_ = static_cast<int>(std::clamp<long long>(r, INT_MIN, INT_MAX));
    Rebuild();
    UpdateBox();
}

bool TeWaveGen::GetBounds(Vector3& outMin, Vector3& outMax, Matrix43& transform)
{
    outMin = worldMin_;
    outMax = worldMax_;
    transform = Matrix43();
    return true;
}

std::string TeWaveGen::GetCreateArgument() const { return "\"" + fileName_ + "\" " + std::to_string(radius_); }

bool TeWaveGen::ReadCreateArgument(ParconCursor& init)
{
    // Read in the order GetCreateArgument writes: the quoted file name, then the radius.
    const char* path = init.NextString();
    const int ringRadius = init.NextInt();
    std::string why;
    if (!CheckFileName(path, &why)) {
        Refuse(path ? path : "", why);
        return false;
    }
    return LoadDefinitionOrRefuse(GetClassName(), path, [&] { return Load(path, ringRadius); });
}
