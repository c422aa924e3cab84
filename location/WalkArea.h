// The walk area: a mesh of triangles on the ground and on bridge decks where objects may walk.
//
// An Area owns its triangles, their shared corner points and the sketch edges of the plane
// editor. Triangles refer to each other by index (neighbour across each edge, -1 none), so the
// mesh survives the growth of its arrays; positions and path points refer to triangles by
// pointer, and the area keeps those of its listed positions valid: whenever the triangle storage
// moves they follow it, and clearing the area takes every listed position off it (triangle null,
// path detached) instead of leaving it pointing into freed memory.
//
// Who builds it: the location builds the area from its terrain grid, or reads it from the
// ".area" file (WalkGrid); the collision-solid editor sketches one in a plane (WalkAreaEditor.cpp).
// The path search (WalkGrid) walks across it and objects keep their place on it (AreaPosition).
//
// The area block of the ".area" file is little-endian without header:
//   committedCount i32, N i32, N x 3 vertex indices i32, V i32, V x 3 floats, E i32, E x i16,
//   N x 3 x (crossing cost f32, neighbour index i32), N ground types, N walk flags, N walk masks.
// Read validates all of it (counts against the bytes left, vertex and edge indices, finite
// coordinates) before it replaces anything: a damaged block leaves the area as it was and says
// why. Neighbour indices outside [0, N) read as no neighbour. Centres are not stored; they read
// back as zero until the area is linked again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Matrix.h"
#include "location/AreaPosition.h"

class Stream;
class PathBuffer;
class EditorView;

// A ground type or walk-flag entry of the editor's tables: its value (a ground type, or walk-flag
// bits), the key code that paints it, and its colour (the low 24 bits are used).
struct GroundTypeKey {
    std::int32_t value;
    std::int32_t key;
    std::uint32_t colour;
};

// The eleven ground types a location hands its area (value 9 is water).
inline constexpr int kLocationGroundTypeCount = 11;
extern const GroundTypeKey kLocationGroundTypes[kLocationGroundTypeCount];
inline constexpr std::int32_t kWaterGroundType = 9;

// The colours of a location's own walk area and of the collision-solid editor's sketch area.
inline constexpr std::uint32_t kLocationAreaPreviewColour = 0x509696FFu;
inline constexpr std::uint32_t kLocationAreaTriangleColour = 0x5096FF96u;
inline constexpr std::uint32_t kLocationAreaHoverColour = 0x9664FF64u;
inline constexpr std::uint32_t kSketchAreaPreviewColour = 0x509696FFu;
inline constexpr std::uint32_t kSketchAreaTriangleColour = 0x50FFFFFFu;
inline constexpr std::uint32_t kSketchAreaHoverColour = 0x96FFFFFFu;

struct AreaTriangle {
    std::int32_t vertex[3] = {0, 0, 0}; // edge j runs from vertex j to vertex (j + 1) mod 3
    std::int32_t neighbour[3] = {-1, -1, -1};
    float crossCost[3] = {0.0f, 0.0f, 0.0f}; // centre to edge midpoint to the neighbour's centre
    std::int32_t pathNext = -1;              // chain of the path search
    Vector3 centre;
    std::int32_t groundType = 0;
    std::int32_t walkFlags = 0;
    std::uint8_t blocked = 0;
    std::int32_t walkMask = -1; // object-type bits allowed; -1 all

    bool HasNeighbour(int j) const { return neighbour[j] >= 0; }
};

class Area {
public:
    Area(std::uint32_t previewColour, std::uint32_t triangleColour, std::uint32_t hoverColour);
    ~Area();
    Area(const Area&) = delete;
    Area& operator=(const Area&) = delete;

    // ------------------------------------------------------------ the mesh
    std::vector<AreaTriangle> triangles;
    std::vector<Vector3> vertices;
    std::vector<std::int16_t> edges; // sketch edges (from, to); a negative from is two-sided
    std::int32_t editState = 0;      // plane editor: 0 idle, 1 drawing an edge, 2 moving a vertex
    std::int32_t movedVertex = 0;
    std::int32_t committedCount = 0; // triangles from here on are the plane editor's preview
    Vector3 editStart;
    Vector3 editEnd;
    float planeHeight = 0.0f;
    float heightStep = 1.0f; // the plane's rise per step of a or z held (HeldKeySteps)
    float pickRadius = 8.0f;
    std::uint32_t previewColour;
    std::uint32_t triangleColour;
    std::uint32_t hoverColour;
    Vector3 boundsMin;
    Vector3 boundsMax;

    // Empties triangles, vertices and edges, releases their storage, editState and
    // committedCount 0, deletes the spare position. Listed positions stay listed but are taken
    // off the area (triangle null, path detached).
    void Clear();

    // The editor's tables (not owned; they must outlive the area or be set again).
    void SetGroundTypes(const GroundTypeKey* table, int count);
    void SetWalkFlagTypes(const GroundTypeKey* table, int count);
    const GroundTypeKey* GroundTypes() const { return groundTypes_; }
    int GroundTypeCount() const { return groundTypeCount_; }
    const GroundTypeKey* WalkFlagTypes() const { return walkFlagTypes_; }
    int WalkFlagTypeCount() const { return walkFlagTypeCount_; }
    std::int32_t selectedWalkFlag = -1;

    int TriangleCount() const { return static_cast<int>(triangles.size()); }
    // Changes with every change of the triangle list made through the area's functions (cleared,
    // resized, a triangle added or removed): those who keep copies of triangle data compare it.
    std::uint32_t TriangleRevision() const { return triangleRevision_; }
    AreaTriangle* Triangle(int index);
    const AreaTriangle* Triangle(int index) const;
    // The index of a triangle of this area; -1 for null or a triangle of another area.
    int IndexOf(const AreaTriangle* tri) const;
    AreaTriangle* Neighbour(const AreaTriangle& tri, int edge);
    const Vector3& Corner(const AreaTriangle& tri, int k) const { return vertices[tri.vertex[k]]; }

    // ------------------------------------------------------------ the file block
    // Writes the area block; false when the stream reports a write error.
    bool Write(Stream& stream) const;
    // Reads and checks an area block; on success the area holds it (cleared first, as Clear).
    // On failure the area is unchanged, false is returned and error (when given) says why.
    bool Read(Stream& stream, std::string* error = nullptr);

    // ------------------------------------------------------------ positions
    AreaPosition* NewPosition();
    // Unlinks the position from the area listing it, if any, and deletes it (the spare one too).
    void DeletePosition(AreaPosition* position);
    // A position its owner holds: listed here (taken off the list of any other area first), and
    // unlisted again without being deleted. Unlisting a position this area does not list changes
    // nothing.
    void ListPosition(AreaPosition& position);
    void UnlistPosition(AreaPosition& position);
    // The scratch position, created on first use; never listed.
    AreaPosition* GetSparePosition();
    AreaPosition* Positions() const { return positions_; }
    // The area point straight above or below point: up to three vertical probes 0.025 apart in
    // x and z; triangles with walkFlags & excludeFlags, and blocked ones when skipBlocked, are
    // skipped. Without a hit: the point moved by 0.075 in x and z, and a null triangle.
    PathPoint DropToArea(const Vector3& point, std::int32_t excludeFlags, bool skipBlocked);
    // Every listed position dropped onto the area again, its path detached.
    void ResnapPositions();

    // ------------------------------------------------------------ straight walks
    // Walks the straight line from `from` to `to` in the x-z plane across linked triangles,
    // appending the crossing points to path and `to` last. False when the line leaves the linked
    // area, enters a blocked triangle or one whose walk mask shares no bit with mask (mask 0: any),
    // or the path fills up; the points appended before the failure stay.
    bool WalkTest(const PathPoint& from, const PathPoint& to, PathBuffer& path, std::int32_t mask);

    // ------------------------------------------------------------ adjacency and subdivision
    // Repairs invalid triangles (two equal corners, or a winding whose cross product has y <= 0)
    // by overwriting them with a copy of triangle 0, computes every centre, and links every
    // triangle to the one across each of its edges (same corner positions, opposite direction),
    // with the crossing costs. When triangle 0 itself is invalid, the first valid triangle is
    // copied over it first (so every repaired triangle is a valid one); when none is valid the
    // triangles stay as they are, unlinked.
    void BuildAdjacency();
    // Splits every edge of at least (edge 0) or more than (edges 1 and 2) maxLength at its
    // midpoint, sharing midpoints between neighbours, until nothing is split; then links the mesh
    // and prints "subdivide %d %d" on the console per level. maxLength must be positive (a
    // non-positive or non-finite length does nothing).
    void Subdivide(float maxLength);
    // Removes every vertex that no sketch edge and no triangle uses, renumbering the references.
    void RemoveUnusedVertices();
    void UpdateBounds() { ComputeBounds(boundsMin, boundsMax); }
    void ComputeBounds(Vector3& outMin, Vector3& outMax) const;

    // ------------------------------------------------------------ the plane editor
    // One editing step of the sketch editor (call once per frame): see WalkAreaEditor.cpp. With a
    // view the arrow keys pan it, 16 pixels a step (200 with shift) at the editors' rate of held
    // keys (HeldKeySteps, core/engine/FrameTiming.h).
    void Build(EditorView* view);
    // Adds one sketch edge between the vertices at exactly start and end (appended when none).
    // False (nothing added) when a vertex index would not fit the 16-bit edge array.
    bool AddEdge(const Vector3& start, const Vector3& end, bool twoSided);
    // Appends a preview triangle with the three vertex values in the order given.
    void AppendFaceTriangle(int v0, int v1, int v2);

    // ------------------------------------------------------------ drawing and picking
    void Draw();
    // The committed triangle hit by the eye ray through the screen point nearest to reference (the
    // ray's near point when none), or -1.
    int PickTriangle(int screenX, int screenY, const Vector3* reference, Vector3* hitOut, std::int32_t excludeFlags,
                     bool skipBlocked);
    // The first vertex (other than skip) whose screen position lies within pickRadius of point's
    // on both axes; while an edge is drawn or sketch edges exist it must also lie at point's
    // height (within 0.0001). -1 when none.
    int PickVertex(const Vector3& point, int skip);

    // Called when the triangle storage moved: every listed position follows it.
    void RebaseTriangles(const AreaTriangle* oldBase, int oldCount);

private:
    std::uint32_t triangleRevision_ = 0;
    // The steps of Build, in the order it takes them. The arrow keys pan the view (fast with
    // shift).
    void PanEditorView(EditorView* view, bool fast);
    // "=" widens the pick radius by 8, "-" narrows it down to 8.
    void AdjustPickRadius();
    // The point, or the sketch vertex picked there (other than skip).
    Vector3 SnapToSketchVertex(const Vector3& point, int skip);
    // The left button drags a new sketch edge from vertex to vertex; the right button while it
    // is held cancels it.
    void DrawSketchEdge(bool twoSided);
    // The right button drags the vertex under it, snapping onto another vertex.
    void DragSketchVertex();
    // The keys of the idle editor: ground types and walk flags painted, "d" deleting, delete
    // clearing the sketch (with ctrl: the whole area), "a" and "z" moving the plane. True when
    // the mesh changed.
    bool ApplyIdleKeys(bool shift, bool ctrl);
    int TriangleUnderCursor();
    void PaintGroundType(bool everyTriangle);
    void PaintWalkFlags(bool everyTriangle);
    // With sketch edges: the edges at the vertex under the cursor; without: the triangle under
    // it. True when something was deleted.
    bool DeleteUnderCursor();
    // The preview triangles: the faces of the sketch edges, appended behind the committed ones.
    void RebuildPreview();
    // Enter commits the preview; backspace subdivides it first (edges of 100, 50 when fine).
    // True when committed.
    bool CommitPreview(bool fine);

    // Grows or shrinks triangles, keeping listed positions valid.
    void ResizeTriangles(std::size_t n);
    void AppendTriangle(const AreaTriangle& tri);
    bool LinkPairExact(int i, int a, int j);
    int SubdividePass(int edge, float maxLength);
    int MidpointVertex(const Vector3& m);
    void DetachPositions();

    const GroundTypeKey* groundTypes_ = nullptr;
    int groundTypeCount_ = 0;
    const GroundTypeKey* walkFlagTypes_ = nullptr;
    int walkFlagTypeCount_ = 0;
    std::unique_ptr<AreaPosition> sparePosition_;
    AreaPosition* positions_ = nullptr;
};

// True when p lies on the inner side of all six planes of the render device's view frustum
// (true without a device: nothing to cull against).
bool PointInViewFrustum(const Vector3& p);

// 1 when p lies on the side of the vertical plane through a and b where
// (a.z - b.z, 0, b.x - a.x) . (p - a) < 0, else -1 (also on the plane).
std::int32_t SideOfLine(const Vector3& a, const Vector3& b, const Vector3& p);
