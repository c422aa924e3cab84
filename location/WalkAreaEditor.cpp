// The editor side of the walk area: the sketch editor that builds triangles in a horizontal
// plane (Area::Build), and the drawing and picking of an area in the editor view.
//
// Input is the frame's keyboard and mouse snapshot, polled once per call. The plane point under
// the cursor maps the raw mouse position (ScreenToPlane), while picking and the cursor marker first
// map it through the editor view; the two agree while the 3D viewport covers the screen.
#include "location/WalkArea.h"

#include <cmath>
#include <cstdlib>

#include "core/base/Exception.h"
#include "core/base/Keyboard.h"
#include "core/base/Mouse.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/FrameTiming.h"
#include "core/math/Geometry.h"
#include "graphics/BackgroundCamera.h"
#include "location/EditorView.h"
#include "location/LocationEditor.h"
#include "location/PlanarGraph.h"
#include "rendev/D3DDefs.h"

namespace {

// Key codes of the keyboard table.
enum : int {
    kKeyBackspace = 15,
    kKeyEqual = 61,
    kKeyA = 97,
    kKeyD = 100,
    kKeyE = 101,
    kKeyZ = 122,
    // Unlike the equals sign and the letters above, whose values match their ASCII codes, this one
    // differs from ASCII minus (45), so a character literal cannot replace it.
    kKeyMinus = 129,
    kKeyDel = 135,
    kKeyUp = 140,
    kKeyDown = 141,
    kKeyLeft = 142,
    kKeyRight = 143,
};

// The largest vertex index a 16-bit sketch edge can hold.
constexpr int kMaxEdgeVertex = 32767;

Vector3 PlanePointUnderMouse(float height)
{
    Vector3 p;
    ScreenToPlane(&p, static_cast<float>(mouse.X()), static_cast<float>(mouse.Y()), height);
    return p;
}

void SetIdentityWorld()
{
    if (!renderDevice) return;
    Matrix43 identity;
    identity.SetIdentity();
    renderDevice->SetWorld(identity);
}

// The tolerance applies to each axis separately, so two points 0.001 apart on all three axes still
// count as the same.
bool WithinMilli(const Vector3& a, const Vector3& b)
{
    return std::fabs(a.x - b.x) <= 0.001f && std::fabs(a.y - b.y) <= 0.001f && std::fabs(a.z - b.z) <= 0.001f;
}

// Callback for PlanarGraph::WalkFaces. RebuildPreview stores vertex indices as the graph's vertex
// values, so value can go straight into a triangle; user must be the Area whose vertices those
// indices belong to.
void AppendFace(GraphVertex* v0, GraphVertex* v1, GraphVertex* v2, void* user)
{
    static_cast<Area*>(user)->AppendFaceTriangle(v0->value, v1->value, v2->value);
}

// A triangle's colour from an entry of an editor table: the entry's RGB with the given alpha.
std::uint32_t EntryColour(const GroundTypeKey& entry, std::uint32_t alphaFrom)
{
    // For example, alphaFrom 0x5096FF96 with an entry colour of 0x123456 gives 0x50123456. Any
    // high byte in the table entry is masked off and cannot change the transparency.
    return (alphaFrom & 0xFF000000u) | (entry.colour & 0x00FFFFFFu);
}

} // namespace

bool PointInViewFrustum(const Vector3& p)
{
    if (!renderDevice) return true;
    // Each plane holds a normal and an offset, and a negative result means outside. A point
    // exactly on a plane counts as visible.
    for (const auto& plane : renderDevice->frustum)
        if (plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3] < 0.0f) return false;
    return true;
}

// ---------------------------------------------------------------- sketch edges and faces

bool Area::AddEdge(const Vector3& start, const Vector3& end, bool twoSided)
{
    // The match is exact, not within a tolerance. Edges share a vertex only because
    // SnapToSketchVertex hands back the stored coordinates unchanged.
    auto find = [this](const Vector3& p) {
        for (std::size_t i = 0; i < vertices.size(); ++i)
            if (vertices[i] == p) return static_cast<int>(i);
        return -1;
    };
    int a = find(start);
    int b = find(end);
    // Both indices are worked out before anything is stored, so the range check below can refuse
    // the edge without leaving a stray vertex. With 5 vertices and two new, different points, newA
    // is 5 and newB is 6; if start already exists as vertex 2, newA is 2 and newB is 5.
    int next = static_cast<int>(vertices.size());
    const int newA = a < 0 ? next++ : a;
    const int newB = b < 0 ? (start == end && a < 0 ? newA : next++) : b;
    // An index above 32767 would wrap in the 16-bit edge array and name another vertex.
    if (newA > kMaxEdgeVertex || newB > kMaxEdgeVertex) return false;
    if (a < 0) vertices.push_back(start);
    // When start and end are the same new point, newB equals newA and the single vertex pushed
    // above serves both ends.
    if (b < 0 && newB != newA) vertices.push_back(end);
    a = newA;
    b = newB;
    if (twoSided) a = -a;
    edges.push_back(static_cast<std::int16_t>(a));
    edges.push_back(static_cast<std::int16_t>(b));
    return true;
}

// The new triangle keeps the default neighbours of -1, so it is unlinked until adjacency is built.
// Going through AppendTriangle rather than pushing directly matters because growth of the array
// can move storage that listed positions point into.
void Area::AppendFaceTriangle(int v0, int v1, int v2)
{
    AreaTriangle t;
    t.vertex[0] = v0;
    t.vertex[1] = v1;
    t.vertex[2] = v2;
    AppendTriangle(t);
}

// ---------------------------------------------------------------- the sketch editor

void Area::Build(EditorView* view)
{
    const bool shift = keyboard.IsDown(Keyboard::kShift);
    const bool ctrl = keyboard.IsDown(Keyboard::kCtrl);

    PanEditorView(view, shift);
    SetIdentityWorld();
    // The pan above may have moved the camera, and PickVertex rejects vertices outside the
    // frustum, so the planes are refreshed before any step that picks.
    if (renderDevice) renderDevice->UpdateFrustum();
    AdjustPickRadius();
    DrawSketchEdge(shift);
    DragSketchVertex();
    bool changed = false;
    if (editState == 0) changed = ApplyIdleKeys(shift, ctrl);
    // This runs after the input steps so that the preview reflects this frame's edges and dragged
    // vertex, and before CommitPreview, which turns exactly these triangles into committed ones.
    RebuildPreview();
    if (editState == 0 && CommitPreview(ctrl)) changed = true;
    // Renumbering vertices comes last, once edges and triangles have settled. Both places that set
    // changed require editState 0, so movedVertex is never in use as a drag target when the
    // indices shift.
    if (changed) RemoveUnusedVertices();
}

void Area::PanEditorView(EditorView* view, bool fast)
{
    BackgroundCamera* camera = view ? view->Camera() : nullptr;
    if (!camera) return;
    const int step = fast ? 200 : 16;
    camera->left += step * (HeldKeySteps(kKeyRight) - HeldKeySteps(kKeyLeft));
    camera->top += step * (HeldKeySteps(kKeyDown) - HeldKeySteps(kKeyUp));
    // The right and bottom sides are derived afresh from left and top, so panning moves the view
    // rectangle without resizing it. At a screen width of 800, one right step from left 100 gives
    // left 116 and right 916.
    camera->right = camera->left + GetScreenWidth();
    camera->bottom = camera->top + GetScreenHeight() - view->BottomMargin();
    if (renderDevice) camera->Apply(renderDevice);
}

void Area::AdjustPickRadius()
{
    if (keyboard.WasPressed(kKeyEqual)) pickRadius += 8.0f;
    // The greater-than test stops the radius at its starting value of 8; at 16 one press gives 8,
    // and a further press changes nothing.
    if (keyboard.WasPressed(kKeyMinus) && pickRadius > 8.0f) pickRadius -= 8.0f;
}

Vector3 Area::SnapToSketchVertex(const Vector3& point, int skip)
{
    const int v = PickVertex(point, skip);
    return v >= 0 ? vertices[static_cast<std::size_t>(v)] : point;
}

// A small state machine spread over successive calls: the press enters state 1 and fixes
// editStart, holding updates editEnd, and the release stores the edge. Because twoSided is read on
// release, shift counts at that moment and not when the drag began.
void Area::DrawSketchEdge(bool twoSided)
{
    if (editState == 0 && mouse.WentDown(Mouse::kLeft)) {
        editState = 1;
        editStart = SnapToSketchVertex(PlanePointUnderMouse(planeHeight), -1);
    }
    if (mouse.IsDown(Mouse::kLeft) && editState == 1) {
        if (mouse.WentDown(Mouse::kRight))
            editState = 0;
        else
            editEnd = SnapToSketchVertex(PlanePointUnderMouse(planeHeight), -1);
    } else if (!mouse.IsDown(Mouse::kLeft) && editState == 1) {
        editState = 0;
        // A click without a real drag would give an edge of no length, so it is dropped here
        // before it reaches AddEdge.
        if (!WithinMilli(editStart, editEnd)) AddEdge(editStart, editEnd, twoSided);
    }
}

void Area::DragSketchVertex()
{
    if (editState == 0 && mouse.WentDown(Mouse::kRight)) {
        editStart = PlanePointUnderMouse(planeHeight);
        movedVertex = PickVertex(editStart, -1);
        if (movedVertex >= 0) {
            // The plane jumps to the vertex's own height, so the drag slides it horizontally
            // instead of pulling it onto the former plane. The plane stays at that height after
            // the drag.
            planeHeight = vertices[static_cast<std::size_t>(movedVertex)].y;
            editState = 2;
        }
    }
    if (editState != 2) return;
    // The dragged vertex is skipped in the pick; otherwise it would keep snapping to its own
    // position and could not leave the pick radius. Snapping onto another vertex copies its
    // coordinates but leaves two separate entries in the array.
    editStart = SnapToSketchVertex(PlanePointUnderMouse(planeHeight), movedVertex);
    if (movedVertex >= 0 && movedVertex < static_cast<int>(vertices.size()))
        vertices[static_cast<std::size_t>(movedVertex)] = editStart;
    if (!mouse.IsDown(Mouse::kRight)) editState = 0;
}

int Area::TriangleUnderCursor() { return PickTriangle(mouse.X(), mouse.Y(), nullptr, nullptr, 0, false); }

bool Area::ApplyIdleKeys(bool shift, bool ctrl)
{
    PaintGroundType(shift);
    PaintWalkFlags(shift);
    bool changed = false;
    if (keyboard.WasPressed(kKeyD)) changed = DeleteUnderCursor();
    if (keyboard.WasPressed(kKeyDel)) {
        if (ctrl) {
            // No change needs reporting here: Clear empties the vertices too, which leaves nothing
            // for RemoveUnusedVertices to do.
            Clear();
        } else {
            edges.clear();
            changed = true;
        }
    }
    // The plane moves only while there is no sketch, since the edges of a sketch are meant to lie
    // in one horizontal plane and PickVertex compares heights while edges exist.
    if (edges.empty()) {
        planeHeight += heightStep * static_cast<float>(HeldKeySteps(kKeyA) - HeldKeySteps(kKeyZ));
    }
    return changed;
}

void Area::PaintGroundType(bool everyTriangle)
{
    for (int i = 0; i < groundTypeCount_; ++i) {
        if (!keyboard.IsDown(groundTypes_[i].key)) continue;
        if (everyTriangle) {
            for (AreaTriangle& t : triangles) t.groundType = groundTypes_[i].value;
        } else if (AreaTriangle* t = Triangle(TriangleUnderCursor())) {
            t->groundType = groundTypes_[i].value;
        }
        // Dropping the walk-flag selection makes Draw show ground-type colours again. The return
        // means that the first held key in table order wins when several are down.
        selectedWalkFlag = -1;
        return;
    }
}

// Selecting and painting are separate: a press chooses the table entry, which stays chosen over
// later calls, and the bits are then set while that entry's key is held or removed while "e" is
// held.
void Area::PaintWalkFlags(bool everyTriangle)
{
    if (!walkFlagTypes_) return;
    for (int i = 0; i < walkFlagTypeCount_; ++i) {
        if (keyboard.WasPressed(walkFlagTypes_[i].key)) {
            selectedWalkFlag = i;
            break;
        }
    }
    // The upper bound also covers a selection left over from a longer table than the one now set.
    if (selectedWalkFlag < 0 || selectedWalkFlag >= walkFlagTypeCount_) return;
    const std::int32_t bits = walkFlagTypes_[selectedWalkFlag].value;
    const bool set = keyboard.IsDown(walkFlagTypes_[selectedWalkFlag].key);
    const bool clear = keyboard.IsDown(kKeyE);
    if (!set && !clear) return;
    auto apply = [&](AreaTriangle& t) {
        // With both keys held, clearing runs second and wins. For bits 4 and flags 1, setting
        // gives 5 and clearing brings it back to 1.
        if (set) t.walkFlags |= bits;
        if (clear) t.walkFlags &= ~bits;
    };
    if (everyTriangle) {
        for (AreaTriangle& t : triangles) apply(t);
    } else if (AreaTriangle* t = Triangle(TriangleUnderCursor())) {
        apply(*t);
    }
}

bool Area::DeleteUnderCursor()
{
    editStart = PlanePointUnderMouse(planeHeight);
    if (edges.empty()) {
        const int hit = TriangleUnderCursor();
        if (hit < 0) return false;
        triangles.erase(triangles.begin() + hit);
        ++triangleRevision_;
        // The count passed is the one before the erase, hence the plus one: with 10 triangles, 9
        // remain and 10 is passed. Erasing from a vector does not reallocate, so data() is still
        // the old base.
        RebaseTriangles(triangles.data(), TriangleCount() + 1);
        // PickTriangle returns committed triangles only, so the erased one always lay below
        // committedCount and the boundary has to move down with it.
        --committedCount;
        return true;
    }
    const int v = PickVertex(editStart, -1);
    if (v < 0) return false;
    editStart = vertices[static_cast<std::size_t>(v)];
    // Ends are compared by position rather than index, so edges attached to another vertex at the
    // same spot are removed as well.
    auto atPoint = [this](int index) {
        return index >= 0 && index < static_cast<int>(vertices.size()) &&
               vertices[static_cast<std::size_t>(index)] == editStart;
    };
    // Edges are stored as pairs, so k moves by two. After an erase it stays put, because the next
    // pair has slid into its place.
    for (std::size_t k = 0; k + 1 < edges.size();) {
        if (atPoint(std::abs(static_cast<int>(edges[k]))) || atPoint(edges[k + 1]))
            edges.erase(edges.begin() + static_cast<std::ptrdiff_t>(k),
                        edges.begin() + static_cast<std::ptrdiff_t>(k + 2));
        else
            k += 2;
    }
    return true;
}

void Area::RebuildPreview()
{
    // Cutting back to committedCount discards the previous call's preview; without it, every frame
    // would append the same faces again.
    ResizeTriangles(static_cast<std::size_t>(committedCount));
    // The returned state is handed to RestoreFpuControl after the faces are walked. An early
    // return added in between would leave the changed floating-point setting active for the rest
    // of the program.
    const unsigned fpu = SetFpuPrecision(true);
    PlanarGraph graph;
    const double up[3] = {0.0, 1.0, 0.0};
    graph.SetPlane(up, 0.0001);
    for (std::size_t k = 0; k + 1 < edges.size(); k += 2) {
        const int from = std::abs(static_cast<int>(edges[k]));
        const int to = edges[k + 1];
        // Edges with an index outside the vertex array are skipped rather than passed on, which
        // keeps the reads below within bounds.
        if (from >= static_cast<int>(vertices.size()) || to < 0 || to >= static_cast<int>(vertices.size())) continue;
        const Vector3& p = vertices[static_cast<std::size_t>(from)];
        const Vector3& q = vertices[static_cast<std::size_t>(to)];
        const double p1[3] = {p.x, p.y, p.z};
        const double p2[3] = {q.x, q.y, q.z};
        graph.AddSegment(p1, from, p2, to, edges[k] < 0);
    }
    graph.WalkFaces(AppendFace, this);
    RestoreFpuControl(fpu);
    graph.Clear();
}

bool Area::CommitPreview(bool fine)
{
    bool changed = false;
    if (keyboard.WasPressed(Keyboard::kEnter)) {
        // Committing only moves the boundary: the preview triangles already sit behind the
        // committed ones. The edges must go too, or the next RebuildPreview would build the same
        // faces again on top.
        committedCount = TriangleCount();
        edges.clear();
        changed = true;
    }
    if (keyboard.WasPressed(kKeyBackspace)) {
        // Subdivision works on the whole triangle list, so long edges of triangles committed
        // earlier are split along with the preview. The count is taken afterwards to include the
        // added triangles.
        Subdivide(fine ? 50.0f : 100.0f);
        committedCount = TriangleCount();
        edges.clear();
        changed = true;
    }
    return changed;
}

// ---------------------------------------------------------------- picking

int Area::PickTriangle(int screenX, int screenY, const Vector3* reference, Vector3* hitOut, std::int32_t excludeFlags,
                       bool skipBlocked)
{
    float vx = 0.0f, vy = 0.0f;
    CurrentEditorView().ScreenToView(static_cast<float>(screenX), static_cast<float>(screenY), &vx, &vy);
    SetIdentityWorld();
    Vector3 nearPoint, farPoint;
    // Depths 0 and 1 give the two ends of the eye ray, and only triangles crossed between them can
    // be hit.
    ScreenToWorld(Vector3(vx, vy, 0.0f), &nearPoint);
    ScreenToWorld(Vector3(vx, vy, 1.0f), &farPoint);
    const Vector3 ref = reference ? *reference : nearPoint;
    float best = 1.0e30f;
    int result = -1;
    // Preview triangles are left out because RebuildPreview replaces them on each call, so an
    // index to one would not last.
    const int n = std::min(committedCount, TriangleCount());
    for (int i = 0; i < n; ++i) {
        const AreaTriangle& t = triangles[static_cast<std::size_t>(i)];
        if ((t.walkFlags & excludeFlags) != 0 || (skipBlocked && t.blocked)) continue;
        Vector3 hit;
        if (!SegmentHitsTriangle(&hit, Corner(t, 0), Corner(t, 1), Corner(t, 2), nearPoint, farPoint)) continue;
        const float d = (hit - ref).LengthSquared();
        // Squared distances suffice for ranking. On a tie the lower index is kept, and hitOut is
        // written only on a hit, so a caller must check for -1 before using it.
        if (d < best) {
            best = d;
            result = i;
            if (hitOut) *hitOut = hit;
        }
    }
    return result;
}

int Area::PickVertex(const Vector3& point, int skip)
{
    Vector3 s;
    WorldToScreen(point, &s);
    const bool sameHeightOnly = editState == 1 || !edges.empty();
    for (int i = 0; i < static_cast<int>(vertices.size()); ++i) {
        if (i == skip) continue;
        const Vector3& v = vertices[static_cast<std::size_t>(i)];
        if (!PointInViewFrustum(v)) continue;
        Vector3 p;
        WorldToScreen(v, &p);
        // The test is a square, not a circle: with a radius of 8, a vertex 7 pixels off on both
        // axes is picked although it is almost 10 away. The lowest matching index is returned,
        // even if a later vertex is closer.
        if (std::fabs(p.x - s.x) > pickRadius || std::fabs(p.y - s.y) > pickRadius) continue;
        if (!sameHeightOnly || std::fabs(v.y - point.y) <= 0.0001f) return i;
    }
    return -1;
}

// ---------------------------------------------------------------- drawing

void Area::Draw()
{
    if (!renderDevice) return;
    RDevice& device = *renderDevice;
    device.SetTexture(0, 0);
    SetIdentityWorld();
    device.UpdateFrustum();

    // Holding alt makes the depth test always pass, so the area shows through terrain and objects
    // in front of it.
    const std::uint32_t zfunc = keyboard.IsDown(Keyboard::kAlt) ? D3DCMP_ALWAYS : D3DCMP_LESSEQUAL;
    device.SetRenderState(D3DRENDERSTATE_ZFUNC, zfunc);

    float vx = 0.0f, vy = 0.0f;
    CurrentEditorView().ScreenToView(static_cast<float>(mouse.X()), static_cast<float>(mouse.Y()), &vx, &vy);
    Vector3 cursor;
    ScreenToPlane(&cursor, vx, vy, planeHeight);
    SetIdentityWorld();
    DrawPrimMarker(cursor, 0xFFFFFFFFu, 5.0f);

    // Depth writes are off while the translucent triangles are drawn, so they neither hide one
    // another nor block the lines and markers drawn after them.
    device.SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
    device.SetRenderState(D3DRENDERSTATE_ZFUNC, zfunc);
    device.SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device.SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device.SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);

    // Hovering is highlighted only where the idle keys would act on a triangle; during a drag or
    // with sketch edges present, they work on vertices instead.
    const int hovered =
        editState == 0 && edges.empty() ? PickTriangle(mouse.X(), mouse.Y(), nullptr, nullptr, 0, false) : -1;
    SetIdentityWorld();
    const int committed = std::min(committedCount, TriangleCount());
    for (int i = 0; i < committed; ++i) {
        const AreaTriangle& t = triangles[static_cast<std::size_t>(i)];
        const std::uint32_t alphaFrom = i == hovered ? hoverColour : triangleColour;
        std::uint32_t colour = alphaFrom;
        bool chosen = false;
        // A restricted walk mask takes priority over every other colour, including the hover
        // colour. Next come ground types while no walk flag is selected, then the selected flag; a
        // triangle matching none keeps the plain triangle or hover colour.
        if (t.walkMask != -1) {
            colour = 0x88FF0000u;
            chosen = true;
        }
        if (!chosen && t.groundType >= 0 && groundTypes_ && selectedWalkFlag < 0) {
            for (int k = 0; k < groundTypeCount_; ++k) {
                if (groundTypes_[k].value == t.groundType) {
                    colour = EntryColour(groundTypes_[k], alphaFrom);
                    chosen = true;
                    break;
                }
            }
        }
        if (!chosen && t.groundType >= 0 && selectedWalkFlag >= 0 && selectedWalkFlag < walkFlagTypeCount_ &&
            (t.walkFlags & walkFlagTypes_[selectedWalkFlag].value) != 0)
            colour = EntryColour(walkFlagTypes_[selectedWalkFlag], alphaFrom);
        DrawPrimTriangle(Corner(t, 0), Corner(t, 1), Corner(t, 2), colour);
    }
    for (int i = committed; i < TriangleCount(); ++i) {
        const AreaTriangle& t = triangles[static_cast<std::size_t>(i)];
        DrawPrimTriangle(Corner(t, 0), Corner(t, 1), Corner(t, 2), previewColour);
    }
    device.SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);

    const int vertexCount = static_cast<int>(vertices.size());
    for (std::size_t k = 0; k + 1 < edges.size(); k += 2) {
        const int from = std::abs(static_cast<int>(edges[k]));
        const int to = edges[k + 1];
        if (from < vertexCount && to >= 0 && to < vertexCount)
            DrawPrimLine(vertices[static_cast<std::size_t>(from)], vertices[static_cast<std::size_t>(to)], 0xFF0000FFu);
    }
    for (int i = 0; i < committed; ++i) {
        const AreaTriangle& t = triangles[static_cast<std::size_t>(i)];
        // Sides without a neighbour are outlined, which shows the border of the linked area and
        // also every side of a triangle not yet linked.
        for (int k = 0; k < 3; ++k)
            if (t.neighbour[k] < 0) DrawPrimLine(Corner(t, k), Corner(t, (k + 1) % 3), hoverColour);
    }
    for (const Vector3& v : vertices)
        if (PointInViewFrustum(v)) DrawPrimMarker(v, 0xFF000000u, 1.0f);
    if (editState == 1) DrawPrimLine(editStart, editEnd, 0xFFFFFFFFu);

    // Depth test and depth writing are put back for whatever is drawn next, with blending already
    // switched off above. The blend factors and the cleared texture stay as set here.
    device.SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    device.SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
}
