/*
 * Builds bolt records, hands out their ids and finds or deletes them in one list that owns them.
 * Create works out the segment count first, since the segment length, the point count and the
 * index of the far end all follow from it. Deleting a record from the list runs its destructor,
 * which gives back its texture.
 */
#include "fx/Lightning.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/engine/ScriptDraw.h"
#include "graphics/TextureSet.h"

namespace {

std::vector<std::unique_ptr<Lightning>>& Bolts()
{
    static std::vector<std::unique_ptr<Lightning>> bolts;
    return bolts;
}

int lightningCounter = 0;

// The number of segments of a bolt of that length: the whole number at or above length / wanted,
// at most kMaxSegments, at least 1.
int SegmentCount(float length, float wanted)
{
    if (!(wanted > 0.0f) || !(length > 0.0f)) return 1;
    const double q = static_cast<double>(length) / static_cast<double>(wanted);
    // Tested before the cast, because converting a double beyond int's range is undefined. A
    // length of 20 with 8 wanted gives 2.5, so 3 segments.
    if (!(q <= Lightning::kMaxSegments)) return Lightning::kMaxSegments; // also infinity and NaN
    return std::max(1, static_cast<int>(std::ceil(q)));
}

} // namespace

Lightning::~Lightning()
{
    if (texture) texture->Release();
}

bool Lightning::PointSet(int index) const { return index >= 0 && index < pointCount && set_[index]; }

int Lightning::Create(const Vector3& from, const Vector3& to, float p3, const char* textureNames, float p5, float p6,
                      float wantedSegment, std::uint32_t colour, float p9, float p10, bool flag, float p12)
{
    std::unique_ptr<Lightning> bolt(new Lightning());
    bolt->id = ++lightningCounter;
    bolt->parameter3 = p3;
    bolt->parameter5 = std::min(p5, kMaxParameter5);
    bolt->parameter6 = p6;
    bolt->parameter9 = p9;
    bolt->parameter10 = p10;
    bolt->parameter12 = p12;
    bolt->flag = flag;
    bolt->colour = colour;

    const Vector3 span = to - from;
    const float length = std::sqrt(span.x * span.x + span.y * span.y + span.z * span.z);
    const int n = SegmentCount(length, wantedSegment);
    // The segments are adjusted to fit evenly: a length of 20 in 3 segments gives about 6.67 each,
    // with 4 points.
    bolt->segmentLength = length / static_cast<float>(n);
    bolt->pointCount = n + 1;
    bolt->direction = length > 0.0f && std::isfinite(length) ? span * (1.0f / length) : Vector3(0.0f, 1.0f, 0.0f);
    bolt->points[0] = from;
    bolt->points[n] = to;
    bolt->set_[0] = bolt->set_[n] = true;

    if (textureNames) {
        bolt->texture = new TextureSet();
        bolt->texture->Load(textureNames);
        LoadPendingTextures();
    }
    // Read before the move, which leaves bolt null.
    const int id = bolt->id;
    Bolts().push_back(std::move(bolt));
    return id;
}

bool Lightning::Remove(int id)
{
    auto& bolts = Bolts();
    if (id < 0) {
        // Noted before the clear, so that removing everything from an empty list reports false.
        const bool any = !bolts.empty();
        bolts.clear();
        return any;
    }
    const auto it = std::find_if(bolts.begin(), bolts.end(), [id](const auto& b) { return b->id == id; });
    if (it == bolts.end()) return false;
    bolts.erase(it);
    return true;
}

const Lightning* Lightning::Find(int id)
{
    // The pointer stays good while other bolts come and go, since the list moves only the
    // unique_ptrs, but not past this bolt's own removal.
    for (const auto& b : Bolts())
        if (b->id == id) return b.get();
    return nullptr;
}

std::size_t Lightning::Count() { return Bolts().size(); }
