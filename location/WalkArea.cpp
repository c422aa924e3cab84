/*
 * Keeps a triangle mesh for walking over: reads and writes its block, splits long edges, links
 * triangles across shared edges, and drops points or walks straight lines on it. Triangles refer
 * to vertices and neighbours by index, while positions hold raw pointers into the triangle
 * storage, so code that resizes or empties that storage must go through the methods that rebase or
 * detach the listed positions. Splitting leaves new triangles without links, and the adjacency
 * pass must run afterwards to set centres, neighbours and crossing costs. Straight walks then
 * follow those links from triangle to triangle.
 */
#include "location/WalkArea.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/engine/Console.h"
#include "core/io/Stream.h"
#include "core/math/Geometry.h"

// clang-format off
const GroundTypeKey kLocationGroundTypes[kLocationGroundTypeCount] = {
    {0, '0', 0xFFC8E17Du}, {1, '1', 0xFFFAE196u}, {2, '2', 0xFFC8BE96u}, {3, '3', 0xFF46FF32u},
    {4, '4', 0xFF5A6432u}, {5, '5', 0xFF787878u}, {6, '6', 0xFFB4B4B4u}, {7, '7', 0xFFD200D2u},
    {8, '8', 0xFFFFFFFFu}, {9, '9', 0xFF6E8CFFu}, {10, 45, 0xFF648282u},
};
// clang-format on

Area::Area(std::uint32_t preview, std::uint32_t triangle, std::uint32_t hover)
    : previewColour(preview), triangleColour(triangle), hoverColour(hover)
{}

// Clearing first nulls the triangle pointers while the list is still whole. Resetting listedIn
// afterwards means that a position deleted later by its owner does not try to unlink itself from
// an area that is gone.
Area::~Area()
{
    Clear();
    // The owners delete their positions; whatever is still listed is only unlinked here.
    while (positions_) {
        positions_->listedIn = nullptr;
        positions_ = std::exchange(positions_->next, nullptr);
    }
}

// Positions stay listed but lose their triangle and path. They must be detached before the
// triangles are released, or they would point into freed storage.
void Area::Clear()
{
    DetachPositions();
    // Swapping with an empty temporary releases the memory, whereas clear() would keep the
    // capacity.
    std::vector<AreaTriangle>().swap(triangles);
    ++triangleRevision_;
    std::vector<Vector3>().swap(vertices);
    std::vector<std::int16_t>().swap(edges);
    editState = 0;
    committedCount = 0;
    // A pointer obtained earlier from GetSparePosition dangles after this.
    sparePosition_.reset();
}

void Area::DetachPositions()
{
    for (AreaPosition* p = positions_; p; p = p->next) {
        p->triangle = nullptr;
        p->ResetPath();
    }
}

// The table is referred to, not copied, so it must outlive its use here. A null table forces the
// count to 0, whatever count was passed.
void Area::SetGroundTypes(const GroundTypeKey* table, int count)
{
    groundTypes_ = table;
    groundTypeCount_ = table ? count : 0;
}

void Area::SetWalkFlagTypes(const GroundTypeKey* table, int count)
{
    walkFlagTypes_ = table;
    walkFlagTypeCount_ = table ? count : 0;
    // The old selection was an index into the previous table, so it is dropped.
    selectedWalkFlag = -1;
}

AreaTriangle* Area::Triangle(int index)
{
    return index >= 0 && index < TriangleCount() ? &triangles[static_cast<std::size_t>(index)] : nullptr;
}

const AreaTriangle* Area::Triangle(int index) const
{
    return index >= 0 && index < TriangleCount() ? &triangles[static_cast<std::size_t>(index)] : nullptr;
}

// Turns a pointer into an index by its offset from the start of the storage. Null, an empty area
// or a pointer outside the current storage gives -1, which WalkTest uses to refuse a stale start
// triangle.
int Area::IndexOf(const AreaTriangle* tri) const
{
    if (!tri || triangles.empty()) return -1;
    const AreaTriangle* base = triangles.data();
    if (tri < base || tri >= base + triangles.size()) return -1;
    return static_cast<int>(tri - base);
}

// A missing neighbour is stored as -1, which Triangle turns into null.
AreaTriangle* Area::Neighbour(const AreaTriangle& tri, int edge) { return Triangle(tri.neighbour[edge]); }

// Moves position pointers to the same index in the new storage. With an old count of 8, a pointer
// to triangle 5 becomes newBase + 5, or null if only 4 triangles are left. The old base serves
// only for computing offsets and is not read through.
void Area::RebaseTriangles(const AreaTriangle* oldBase, int oldCount)
{
    AreaTriangle* newBase = triangles.data();
    const int newCount = TriangleCount();
    auto follow = [&](AreaPosition* p) {
        if (!p) return;
        if (p->triangle && oldBase && p->triangle >= oldBase && p->triangle < oldBase + oldCount) {
            const int index = static_cast<int>(p->triangle - oldBase);
            p->triangle = index < newCount ? newBase + index : nullptr;
        }
        // Path points may refer to the old storage too: the path is given up.
        p->ResetPath();
    };
    for (AreaPosition* p = positions_; p; p = p->next) follow(p);
    // The spare position is not in the list, so it has to be followed separately.
    follow(sparePosition_.get());
}

// Growth within the existing capacity leaves pointers and paths alone. A move of the storage or a
// shrink rebases them, since a shrink can cut off triangles that positions stand on even when the
// base stays put.
void Area::ResizeTriangles(std::size_t n)
{
    const AreaTriangle* oldBase = triangles.data();
    const int oldCount = TriangleCount();
    triangles.resize(n);
    ++triangleRevision_;
    if (triangles.data() != oldBase || TriangleCount() < oldCount) RebaseTriangles(oldBase, oldCount);
}

void Area::AppendTriangle(const AreaTriangle& tri)
{
    const AreaTriangle copy = tri; // tri may live inside the storage that is about to move
    const AreaTriangle* oldBase = triangles.data();
    const int oldCount = TriangleCount();
    triangles.push_back(copy);
    ++triangleRevision_;
    if (triangles.data() != oldBase) RebaseTriangles(oldBase, oldCount);
}

// ---------------------------------------------------------------- the file block

bool Area::Write(Stream& stream) const
{
    const std::int32_t n = TriangleCount();
    stream.WriteI32(committedCount);
    stream.WriteI32(n);
    for (const AreaTriangle& t : triangles)
        for (int k = 0; k < 3; ++k) stream.WriteI32(t.vertex[k]);
    stream.WriteI32(static_cast<std::int32_t>(vertices.size()));
    for (const Vector3& v : vertices) {
        stream.WriteF32(v.x);
        stream.WriteF32(v.y);
        stream.WriteF32(v.z);
    }
    stream.WriteI32(static_cast<std::int32_t>(edges.size()));
    for (std::int16_t e : edges) stream.WriteU16(static_cast<std::uint16_t>(e));
    for (const AreaTriangle& t : triangles) {
        for (int j = 0; j < 3; ++j) {
            stream.WriteF32(t.crossCost[j]);
            // A link outside the current triangles is stored as -1, the same rule Read applies.
            stream.WriteI32(t.neighbour[j] >= 0 && t.neighbour[j] < n ? t.neighbour[j] : -1);
        }
    }
    for (const AreaTriangle& t : triangles) stream.WriteI32(t.groundType);
    for (const AreaTriangle& t : triangles) stream.WriteI32(t.walkFlags);
    for (const AreaTriangle& t : triangles) stream.WriteI32(t.walkMask);
    return stream.IsOk();
}

namespace {

// A count read from the file, checked against the bytes that remain: each element takes
// elementBytes, and the elements that later blocks hold for each of them are counted too.
bool ReadCount(Stream& s, std::int64_t elementBytes, std::int32_t* out, const char* what, std::string* error)
{
    const std::int32_t n = s.ReadI32();
    if (!s.IsOk()) {
        if (error) *error = std::string("the file ends before the ") + what + " count";
        return false;
    }
    // The product is formed in 64 bits, so a huge count cannot wrap around and pass. Checking
    // before the caller sizes its arrays keeps a damaged count from causing an enormous
    // allocation.
    if (n < 0 || static_cast<std::int64_t>(n) * elementBytes > s.Remaining()) {
        if (error) *error = std::string("the ") + what + " count " + std::to_string(n) + " does not fit the file";
        return false;
    }
    *out = n;
    return true;
}

// Returns false so that callers can report and leave in one statement; a null error pointer just
// drops the text.
bool Fail(std::string* error, std::string text)
{
    if (error) *error = std::move(text);
    return false;
}

// The next count little-endian 32-bit values of the stream, read in one piece: value by value,
// each went through the stream's virtual read, which made reading the walk area of a 64 x 64
// location a tenth of its load. The callers have checked that the values are there; a short
// read gives zeros and leaves the stream failed, as it does value by value.
std::vector<std::uint32_t> ReadWords(Stream& s, std::size_t count)
{
    std::vector<std::uint32_t> words(count);
    if (count == 0) return words;
    s.Read(words.data(), count * 4);
    for (std::uint32_t& word : words) {
        unsigned char b[4];
        std::memcpy(b, &word, 4);
        // Assembling the word from its bytes gives the same value on any host byte order: bytes 01
        // 02 00 00 become 1 + 2 * 256 = 513.
        word = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
               (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    }
    return words;
}

// Copies the bit pattern rather than converting the number: 0x3F800000 becomes 1.0. memcpy avoids
// the aliasing rules that a pointer cast would break.
float FloatOf(std::uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace

// Parses and checks the whole block before touching the area, then replaces the contents in one
// go. After a failure the area is as it was, though the stream has advanced.
bool Area::Read(Stream& stream, std::string* error)
{
    // Everything goes into scratch arrays first: a damaged block changes nothing.
    const std::int32_t committed = stream.ReadI32();
    std::int32_t n = 0;
    // Each triangle takes 12 bytes of indices here and 36 bytes of links and values later.
    if (!stream.IsOk()) return Fail(error, "the file ends before the triangle block");
    if (!ReadCount(stream, 12 + 36, &n, "triangle", error)) return false;
    // The committed count refers to the triangles of this block, so it may equal their number but
    // not exceed it.
    if (committed < 0 || committed > n)
        return Fail(error, "committed count " + std::to_string(committed) + " outside 0.." + std::to_string(n));
    const std::size_t triangleCount = static_cast<std::size_t>(n);
    std::vector<AreaTriangle> tris(triangleCount);
    {
        const std::vector<std::uint32_t> w = ReadWords(stream, triangleCount * 3);
        for (std::size_t i = 0; i < triangleCount; ++i)
            for (std::size_t k = 0; k < 3; ++k) tris[i].vertex[k] = static_cast<std::int32_t>(w[i * 3 + k]);
    }

    std::int32_t v = 0;
    if (!ReadCount(stream, 12, &v, "vertex", error)) return false;
    std::vector<Vector3> verts(static_cast<std::size_t>(v));
    {
        const std::vector<std::uint32_t> w = ReadWords(stream, verts.size() * 3);
        for (std::size_t i = 0; i < verts.size(); ++i) {
            Vector3& p = verts[i];
            p.x = FloatOf(w[i * 3]);
            p.y = FloatOf(w[i * 3 + 1]);
            p.z = FloatOf(w[i * 3 + 2]);
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                return Fail(error, "a vertex is not a finite point");
        }
    }

    std::int32_t e = 0;
    if (!ReadCount(stream, 2, &e, "edge", error)) return false;
    // Sketch edges are stored as pairs of vertex indices.
    if (e % 2 != 0) return Fail(error, "odd edge value count " + std::to_string(e));
    std::vector<std::int16_t> edgeValues(static_cast<std::size_t>(e));
    for (std::int16_t& x : edgeValues) x = stream.ReadI16();

    // The first check was made before the vertices and edges were consumed, and their sizes were
    // not known then. The 36 bytes per triangle are therefore checked again before they are read
    // in one piece.
    if (static_cast<std::int64_t>(n) * 36 > stream.Remaining())
        return Fail(error, "the file ends inside the triangle links");
    {
        // Per triangle three (crossing cost, neighbour) pairs, then the ground types, the walk
        // flags and the walk masks of all triangles.
        const std::vector<std::uint32_t> w = ReadWords(stream, triangleCount * 9);
        const std::uint32_t* links = w.data();
        for (AreaTriangle& t : tris) {
            for (int j = 0; j < 3; ++j, links += 2) {
                t.crossCost[j] = FloatOf(links[0]);
                const auto index = static_cast<std::int32_t>(links[1]);
                t.neighbour[j] = index >= 0 && index < n ? index : -1;
            }
        }
        // Six link words per triangle come first, then three runs of one word per triangle. With
        // 100 triangles the ground types start at word 600, the walk flags at 700 and the masks at
        // 800.
        const std::uint32_t* values = w.data() + triangleCount * 6;
        for (std::size_t i = 0; i < triangleCount; ++i) {
            tris[i].groundType = static_cast<std::int32_t>(values[i]);
            tris[i].walkFlags = static_cast<std::int32_t>(values[triangleCount + i]);
            tris[i].walkMask = static_cast<std::int32_t>(values[2 * triangleCount + i]);
        }
    }
    if (!stream.IsOk()) return Fail(error, "the file ends inside the area block");

    // Indices can be checked only now that the vertex count is known. With no vertices, any
    // triangle at all is refused.
    for (const AreaTriangle& t : tris)
        for (int k = 0; k < 3; ++k)
            if (t.vertex[k] < 0 || t.vertex[k] >= v)
                return Fail(error, "triangle vertex index " + std::to_string(t.vertex[k]) + " outside 0.." +
                                       std::to_string(v - 1));
    for (std::size_t i = 0; i < edgeValues.size(); ++i) {
        // The first value of a pair may be negative and counts by its magnitude, while the second
        // must not be negative. RemoveUnusedVertices relies on the same rule.
        const int value = i % 2 == 0 ? std::abs(static_cast<int>(edgeValues[i])) : edgeValues[i];
        if (value < 0 || value >= v)
            return Fail(error, "sketch edge vertex " + std::to_string(value) + " out of range");
    }

    // Clear also zeroes the committed count and detaches the positions, so it has to run before
    // the new values are stored. Positions have no triangle until they are snapped again.
    Clear();
    triangles = std::move(tris);
    vertices = std::move(verts);
    edges = std::move(edgeValues);
    committedCount = committed;
    UpdateBounds();
    return true;
}

// ---------------------------------------------------------------- positions

AreaPosition* Area::NewPosition()
{
    auto* p = new AreaPosition;
    ListPosition(*p);
    return p;
}

// Puts the position at the head of this area's list, taking it out of another area's list first.
// Listing it twice would tie the chain into a loop, hence the early return.
void Area::ListPosition(AreaPosition& position)
{
    if (position.listedIn == this) return;
    if (position.listedIn) position.listedIn->UnlistPosition(position);
    position.next = positions_;
    position.listedIn = this;
    positions_ = &position;
}

void Area::UnlistPosition(AreaPosition& position)
{
    if (position.listedIn != this) return;
    // Walking over the links instead of the nodes lets the head and an inner entry be removed by
    // the same assignment.
    for (AreaPosition** link = &positions_; *link; link = &(*link)->next) {
        if (*link == &position) {
            *link = position.next;
            break;
        }
    }
    position.next = nullptr;
    position.listedIn = nullptr;
}

void Area::DeletePosition(AreaPosition* position)
{
    if (!position) return;
    // The spare belongs to the unique_ptr, so it is released there; a plain delete would free it
    // twice.
    if (position == sparePosition_.get()) {
        sparePosition_.reset();
        return;
    }
    if (position->listedIn) position->listedIn->UnlistPosition(*position);
    delete position;
}

// Creates the position on first use and hands out the same one until Clear or DeletePosition drops
// it. The area keeps ownership.
AreaPosition* Area::GetSparePosition()
{
    if (!sparePosition_) sparePosition_ = std::make_unique<AreaPosition>();
    return sparePosition_.get();
}

// Cuts a vertical segment, 2000 up and 2000 down from the point, with the permitted triangles and
// keeps the hit nearest in height. If a floor lies 1 below and another 5 above, the lower one
// wins. The result points into the triangle storage.
PathPoint Area::DropToArea(const Vector3& point, std::int32_t excludeFlags, bool skipBlocked)
{
    PathPoint result{point, nullptr};
    Vector3 probe = point;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Vector3 top(probe.x, point.y + 2000.0f, probe.z);
        const Vector3 bottom(probe.x, point.y - 2000.0f, probe.z);
        float best = 1.0e30f;
        for (AreaTriangle& t : triangles) {
            if ((t.walkFlags & excludeFlags) != 0 || (skipBlocked && t.blocked)) continue;
            Vector3 x;
            if (!SegmentHitsTriangle(&x, Corner(t, 0), Corner(t, 1), Corner(t, 2), top, bottom)) continue;
            const float d = (x - probe).LengthSquared();
            if (d < best) {
                best = d;
                result.point = x;
                result.triangle = &t;
            }
        }
        if (result.triangle) break;
        // A vertical line can miss at a seam between triangles, so the next attempt shifts it
        // slightly. After three misses the triangle is null and the returned point has moved by
        // 0.075 along x and z.
        probe.x += 0.025f;
        probe.z += 0.025f;
        result.point.x += 0.025f;
        result.point.z += 0.025f;
    }
    return result;
}

// Excluded flags of 0 and no skipping let blocked triangles count too, so a position can land on
// any triangle under or over it. Paths are given up because they were laid out from the old place.
void Area::ResnapPositions()
{
    for (AreaPosition* p = positions_; p; p = p->next) {
        const PathPoint dropped = DropToArea(p->position, 0, false);
        p->position = dropped.point;
        p->triangle = dropped.triangle;
        p->ResetPath();
    }
}

// ---------------------------------------------------------------- straight walks

namespace {

// The line of a straight walk in the x-z plane: L tells the side of a point, D its progress.
struct WalkLine {
    Vector3 from;
    Vector3 to;

    // Zero on the line and of opposite sign on its two sides. Walking from (0, 0) to (10, 0) in
    // x-z gives L = 10 * z, so points at z = 1 and z = -3 yield 10 and -30.
    float L(const Vector3& p) const
    {
        return (from.z - to.z) * p.x + (to.x - from.x) * p.z - ((to.x - from.x) * from.z + (from.z - to.z) * from.x);
    }
    // Zero at the start, negative behind it and the squared length at the target: for the same
    // walk D = 10 * x, which is 100 at the end.
    float D(const Vector3& p) const
    {
        return (to.x - from.x) * p.x + (to.z - from.z) * p.z - ((to.z - from.z) * from.z + (to.x - from.x) * from.x);
    }
    // Whether the edge a-b crosses the line: its ends' sides differ by sign bit (so +0 and -0
    // count as opposite sides). An edge lying on the line (both sides zero) has no crossing
    // point and does not count.
    bool Crosses(const Vector3& a, const Vector3& b, Vector3* x) const
    {
        // The signed sides also give the crossing by proportion: with 10 and -30 it lies at 10 /
        // 40 = 0.25 of the way from a to b.
        const float la = L(a);
        const float lb = L(b);
        if (std::signbit(la) == std::signbit(lb)) return false;
        if (la == 0.0f && lb == 0.0f) return false;
        *x = a + (b - a) * (la / (la - lb));
        return true;
    }
};

} // namespace

// Follows the line edge by edge, appending each crossing point and finally the target. The walk
// fails at the border, at a triangle that is blocked or lacks the mask, or when the path is full;
// points appended up to then stay in the path. The start triangle itself is not tested for
// blocking or mask, but the target's is. Without a target triangle only a start at the same x and
// z succeeds.
bool Area::WalkTest(const PathPoint& from, const PathPoint& to, PathBuffer& path, std::int32_t mask)
{
    AreaTriangle* t = from.triangle;
    if (!t || IndexOf(t) < 0) return false;
    if (to.triangle == t || (from.point.x == to.point.x && from.point.z == to.point.z)) {
        path.Append(to);
        return true;
    }
    const WalkLine line{from.point, to.point};

    // Detects a start on a corner, within 0.001 on each axis, since the line then touches the two
    // edges meeting there at the start itself.
    int v = -1;
    for (int k = 0; k < 3 && v < 0; ++k) {
        const Vector3 d = Corner(*t, k) - from.point;
        if (std::fabs(d.x) <= 0.001f && std::fabs(d.y) <= 0.001f && std::fabs(d.z) <= 0.001f) v = k;
    }
    int exit = -1;
    bool crossed[3] = {false, false, false};
    float best = -1.0e30f;
    Vector3 exitPoint;
    for (int j = 0; j < 3; ++j) {
        Vector3 x;
        if (!line.Crosses(Corner(*t, j), Corner(*t, (j + 1) % 3), &x)) continue;
        crossed[j] = true;
        const float d = line.D(x);
        // The line is endless, so it also crosses an edge behind the start. The largest progress
        // is the way out: of crossings at -20 and 35, the one at 35 is taken.
        if (d >= best) {
            best = d;
            exit = j;
            exitPoint = x;
        }
    }
    if (exit < 0) return false;
    // From corner v the walk goes through this triangle only if it leaves by the opposite edge, (v
    // + 1) % 3, and ahead of the start. For v = 0 that is edge 1, between corners 1 and 2.
    if (v >= 0 && (!crossed[(v + 1) % 3] || best < 0.0f)) return false;

    while (!path.Full()) {
        path.Append(exitPoint, t);
        AreaTriangle* n = Neighbour(*t, exit);
        if (!n || n->blocked || (mask != 0 && (n->walkMask & mask) == 0)) return false;
        if (n == to.triangle) return path.Append(to);
        const int tIndex = IndexOf(t);
        // The edge that links back to t is the one just crossed. Testing it again would find the
        // same crossing and turn the walk round, so only the other two are tried: entry 1 leaves
        // edges 0 and 2. This needs links that run both ways.
        const int entry = n->neighbour[0] == tIndex ? 0 : (n->neighbour[1] == tIndex ? 1 : 2);
        static constexpr int kExits[3][2] = {{1, 2}, {0, 2}, {0, 1}};
        exit = -1;
        for (int k : kExits[entry]) {
            if (line.Crosses(Corner(*n, k), Corner(*n, (k + 1) % 3), &exitPoint)) {
                exit = k;
                break;
            }
        }
        if (exit < 0) return false;
        t = n;
    }
    return false;
}

// ---------------------------------------------------------------- adjacency and subdivision

namespace {

// Demands distinct corners and a normal with a positive y part. Triangles that are vertical, have
// no area in the x-z plane or list their corners the other way round are rejected.
bool ValidTriangle(const Vector3& p0, const Vector3& p1, const Vector3& p2)
{
    if (p0 == p1 || p0 == p2 || p1 == p2) return false;
    return Vector3::Cross(p1 - p0, p2 - p1).y > 0.0f;
}

} // namespace

// Links edge a of triangle i with a matching edge of j. Since valid triangles share one winding, a
// common edge runs in opposite directions in the two, so its ends are compared crosswise and
// exactly. Both centres must already be computed.
bool Area::LinkPairExact(int i, int a, int j)
{
    AreaTriangle& ti = triangles[static_cast<std::size_t>(i)];
    AreaTriangle& tj = triangles[static_cast<std::size_t>(j)];
    const Vector3& pa = Corner(ti, a);
    const Vector3& pb = Corner(ti, (a + 1) % 3);
    for (int b = 0; b < 3; ++b) {
        if (pa == Corner(tj, (b + 1) % 3) && pb == Corner(tj, b)) {
            ti.neighbour[a] = j;
            tj.neighbour[b] = i;
            const Vector3 m = (pa + pb) * 0.5f;
            // The cost runs from centre to edge midpoint to centre and is the same both ways: legs
            // of 3 and 4 give 7.
            const float cost = Vector3::Distance(ti.centre, m) + Vector3::Distance(m, tj.centre);
            ti.crossCost[a] = cost;
            tj.crossCost[b] = cost;
            return true;
        }
    }
    return false;
}

// Rebuilds centres and links from the corners. An invalid triangle is overwritten with a copy of
// triangle 0 instead of being removed, so the count and the other indices stay unchanged.
// Comparing every pair makes the cost grow with the square of the count: 1000 triangles mean
// 499500 pairs.
void Area::BuildAdjacency()
{
    const int n = TriangleCount();
    if (n == 0) return;
    auto valid = [this](const AreaTriangle& t) { return ValidTriangle(Corner(t, 0), Corner(t, 1), Corner(t, 2)); };
    if (!valid(triangles[0])) {
        // Nothing stands before triangle 0 to repair it with: take the first valid triangle.
        for (int i = 1; i < n; ++i) {
            if (valid(triangles[static_cast<std::size_t>(i)])) {
                triangles[0] = triangles[static_cast<std::size_t>(i)];
                break;
            }
        }
    }
    // Triangle 0 is handled first, so later copies of it already carry its centre and cleared
    // links. All links must be cleared before the pairing below, which fills only free edges of
    // triangle i.
    for (int i = 0; i < n; ++i) {
        AreaTriangle& t = triangles[static_cast<std::size_t>(i)];
        if (i > 0 && !valid(t)) {
            t = triangles[0];
            continue;
        }
        t.centre = (Corner(t, 0) + Corner(t, 1) + Corner(t, 2)) * 0.33333334f;
        for (int k = 0; k < 3; ++k) t.neighbour[k] = -1;
    }
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            for (int a = 0; a < 3; ++a) {
                if (triangles[static_cast<std::size_t>(i)].neighbour[a] < 0) LinkPairExact(i, a, j);
            }
        }
    }
}

// Returns an existing vertex within 0.001 on each axis, else appends one. Two triangles that split
// the same edge thus share its midpoint. The push may move the vertex storage.
int Area::MidpointVertex(const Vector3& m)
{
    for (int i = static_cast<int>(vertices.size()) - 1; i >= 0; --i) {
        const Vector3 d = vertices[static_cast<std::size_t>(i)] - m;
        if (std::fabs(d.x) <= 0.001f && std::fabs(d.y) <= 0.001f && std::fabs(d.z) <= 0.001f) return i;
    }
    vertices.push_back(m);
    return static_cast<int>(vertices.size()) - 1;
}

// Halves the given edge of each triangle that is too long and returns the number of splits. One
// half replaces the triangle in place, the other is appended; both keep the corner order and
// thereby the winding. Ground type and walk flags fall back to 0.
int Area::SubdividePass(int edge, float maxLength)
{
    // The count is fixed beforehand, so triangles appended here wait for the next pass.
    const int start = TriangleCount();
    int splits = 0;
    for (int i = 0; i < start; ++i) {
        // A copy is needed because its slot is overwritten below while the old corners are still
        // in use.
        const AreaTriangle t = triangles[static_cast<std::size_t>(i)];
        const Vector3& pa = Corner(t, edge);
        const Vector3& pb = Corner(t, (edge + 1) % 3);
        const float length = Vector3::Distance(pa, pb);
        // Edge 0 splits at exactly the limit, the others only above it: with a limit of 10, a
        // length of 10 is halved on edge 0 and left on edges 1 and 2.
        if (edge == 0 ? !(length >= maxLength) : !(length > maxLength)) continue;
        const int m = MidpointVertex((pa + pb) * 0.5f);
        AreaTriangle changed;
        changed.walkMask = t.walkMask;
        AreaTriangle added; // walk mask -1: every object type
        const int v0 = t.vertex[0], v1 = t.vertex[1], v2 = t.vertex[2];
        if (edge == 0) {
            changed.vertex[0] = v0, changed.vertex[1] = m, changed.vertex[2] = v2;
            added.vertex[0] = m, added.vertex[1] = v1, added.vertex[2] = v2;
        } else if (edge == 1) {
            changed.vertex[0] = v0, changed.vertex[1] = v1, changed.vertex[2] = m;
            added.vertex[0] = v0, added.vertex[1] = m, added.vertex[2] = v2;
        } else {
            changed.vertex[0] = m, changed.vertex[1] = v1, changed.vertex[2] = v2;
            added.vertex[0] = v0, added.vertex[1] = v1, added.vertex[2] = m;
        }
        for (AreaTriangle* x : {&changed, &added}) {
            x->groundType = 0;
            x->walkFlags = 0;
        }
        triangles[static_cast<std::size_t>(i)] = changed;
        AppendTriangle(added);
        ++splits;
    }
    return splits;
}

void Area::Subdivide(float maxLength)
{
    // A limit of zero or less would find every edge too long and never stop splitting.
    if (!(maxLength > 0.0f) || !std::isfinite(maxLength)) return;
    // Each repetition runs the three passes; the lines are printed innermost first, as the
    // repetitions unwind: the last repetition (which split nothing) first.
    std::vector<std::pair<int, int>> levels;
    for (;;) {
        const int n0 = TriangleCount();
        SubdividePass(0, maxLength);
        SubdividePass(1, maxLength);
        SubdividePass(2, maxLength);
        levels.emplace_back(n0, 0);
        if (TriangleCount() == n0) break;
    }
    BuildAdjacency();
    const int now = TriangleCount();
    // If the counts run 2, 8, 8, the lines are "subdivide 8 8" and then "subdivide 2 8", each with
    // the final count second.
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) console.Printf("subdivide %d %d", it->first, now);
}

// Erases vertices that neither a sketch edge nor a triangle uses and renumbers the higher indices.
// After an erase i stays put, because the next vertex has moved into its place.
void Area::RemoveUnusedVertices()
{
    for (int i = 0; i < static_cast<int>(vertices.size());) {
        bool used = false;
        for (std::size_t k = 0; k + 1 < edges.size() && !used; k += 2)
            used = std::abs(static_cast<int>(edges[k])) == i || edges[k + 1] == i;
        for (std::size_t k = 0; k < triangles.size() && !used; ++k) {
            const AreaTriangle& t = triangles[k];
            used = t.vertex[0] == i || t.vertex[1] == i || t.vertex[2] == i;
        }
        if (used) {
            ++i;
            continue;
        }
        for (std::size_t k = 0; k + 1 < edges.size(); k += 2) {
            // The sign of the first value is kept while its magnitude drops: with vertex 5
            // removed, 7 becomes 6 and -7 becomes -6.
            if (edges[k] > i)
                --edges[k];
            else if (edges[k] < -i)
                ++edges[k];
            if (edges[k + 1] > i) --edges[k + 1];
        }
        for (AreaTriangle& t : triangles)
            for (int& x : t.vertex)
                if (x > i) --x;
        vertices.erase(vertices.begin() + i);
    }
}

// Both corners start at the first vertex, so the minimum never exceeds the maximum and one value
// cannot extend both; that is why the else is enough. Without vertices both are default vectors.
void Area::ComputeBounds(Vector3& outMin, Vector3& outMax) const
{
    if (vertices.empty()) {
        outMin = Vector3();
        outMax = Vector3();
        return;
    }
    outMin = outMax = vertices[0];
    for (const Vector3& v : vertices) {
        for (int c = 0; c < 3; ++c) {
            if (v[c] < outMin[c])
                outMin[c] = v[c];
            else if (v[c] > outMax[c])
                outMax[c] = v[c];
        }
    }
}

// Tells the side of p in the x-z plane, ignoring height. For a line from (0, 0) to (1, 0), a point
// at z = -1 gives 1 and one at z = 1 gives -1. A point on the line, or a line of no length, gives
// -1.
std::int32_t SideOfLine(const Vector3& a, const Vector3& b, const Vector3& p)
{
    const Vector3 n(a.z - b.z, 0.0f, b.x - a.x);
    return Vector3::Dot(n, p - a) < 0.0f ? 1 : -1;
}
