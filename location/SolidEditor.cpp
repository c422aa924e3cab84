/*
 * Turns the frame's keyboard and mouse state into edits of the solids in cdoList and draws them as
 * lines, translucent caps and markers. Update hands the current solid to CDO::EditKeys, which
 * sketches an outline while bottom is empty and afterwards moves vertices; BuildFromOutline is the
 * step from one mode to the other. bottom and top are parallel arrays: index i in both is one
 * upright edge, the edge and triangle lists index either, and the editing code relies on equal
 * lengths. editState and editVertex carry a drag from frame to frame, and Draw reads them to mark
 * the dragged vertex.
 */
#include "location/SolidEditor.h"

#include <cmath>
#include <string>
#include <utility>

#include "core/base/Keyboard.h"
#include "core/base/Mouse.h"
#include "core/engine/Console.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/FrameTiming.h"
#include "graphics/BackgroundCamera.h"
#include "location/CDO.h"
#include "location/EditorView.h"
#include "location/LocationEditor.h"
#include "location/WalkArea.h"
#include "rendev/D3DDefs.h"

namespace {

// Key codes of the keyboard table.
enum : int {
    kKeyF2 = 2,
    kKeyF3 = 3,
    kKeyTab = 16,
    kKey1 = 49,
    kKey2 = 50,
    kKeyA = 97,
    kKeyE = 101,
    kKeyZ = 122,
    kKeyIns = 134,
    kKeyDel = 135,
    kKeyUp = 140,
    kKeyDown = 141,
    kKeyLeft = 142,
    kKeyRight = 143,
};

// Drag states of a solid.
enum : std::int32_t { kIdle = 0, kDragBottom = 1, kDragTop = 2, kDragHeight = 3 };

constexpr float kPrismHeight = 10.0f;
constexpr int kPanStep = 16;

// The top byte is alpha: 0x50 of 0xFF, about 31 %, lets the picture show through the caps, while
// the line colours are opaque.
constexpr std::uint32_t kCapFillColour = 0x50FFFFFFu;
constexpr std::uint32_t kCurrentLineColour = 0xFF0000FFu;
constexpr std::uint32_t kOtherLineColour = 0xFF6464C8u;

// Only a stored switch: Update and Frame do not look at it, so whoever runs the frame has to ask
// Enabled() first.
bool editorEnabled = false;

// A solid's vertices are world coordinates already; a world matrix left set by other drawing would
// displace them.
void SetIdentityWorld()
{
    if (!renderDevice) return;
    Matrix43 identity;
    identity.SetIdentity();
    renderDevice->SetWorld(identity);
}

Vector3 PlanePointUnderMouse(float height)
{
    Vector3 p;
    ScreenToPlane(&p, static_cast<float>(mouse.X()), static_cast<float>(mouse.Y()), height);
    return p;
}

// Compares as signed numbers, so the -1 of a failed pick is rejected instead of wrapping to a huge
// index; an empty array rejects everything.
bool ValidIndex(const std::vector<Vector3>& v, std::int32_t i)
{
    return i >= 0 && i < static_cast<std::int32_t>(v.size());
}

std::unique_ptr<Area> NewOutline()
{
    return std::make_unique<Area>(kSketchAreaPreviewColour, kSketchAreaTriangleColour, kSketchAreaHoverColour);
}

// The picture's camera panned by the arrow keys, 16 pixels a step, over a full screen.
void PanView(EditorView* view)
{
    BackgroundCamera* camera = view ? view->Camera() : nullptr;
    if (!camera) return;
    camera->left += kPanStep * (HeldKeySteps(kKeyRight) - HeldKeySteps(kKeyLeft));
    camera->top += kPanStep * (HeldKeySteps(kKeyDown) - HeldKeySteps(kKeyUp));
    // Derived from left and top on each call, so the camera's window keeps the size of the screen
    // however far it was panned.
    camera->right = camera->left + GetScreenWidth();
    camera->bottom = camera->top + GetScreenHeight();
    if (renderDevice) camera->Apply(renderDevice);
}

void DrawPairs(const std::vector<std::int16_t>& pairs, const std::vector<Vector3>& v, std::uint32_t colour)
{
    // Stops before an unpaired last entry, and a pair that points outside the vertices is skipped
    // rather than read.
    for (std::size_t k = 0; k + 1 < pairs.size(); k += 2) {
        const std::int16_t a = pairs[k], b = pairs[k + 1];
        if (ValidIndex(v, a) && ValidIndex(v, b))
            DrawPrimLine(v[static_cast<std::size_t>(a)], v[static_cast<std::size_t>(b)], colour);
    }
}

} // namespace

// ---------------------------------------------------------------- one solid

int CDO::PickVertex(const std::vector<Vector3>& vertices, int x, int y) const
{
    // The tolerance is a square around the cursor, not a circle: with a radius of 4, a vertex 4
    // pixels off in both x and y still counts. The first match in array order wins, not the
    // nearest, so of two vertices that overlap on the screen the lower index is picked.
    SetIdentityWorld();
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        Vector3 s;
        WorldToScreen(vertices[i], &s);
        if (std::fabs(s.x - static_cast<float>(x)) <= pickRadius &&
            std::fabs(s.y - static_cast<float>(y)) <= pickRadius)
            return static_cast<int>(i);
    }
    return -1;
}

// Both checks run before anything is changed, so a refused outline stays as sketched and can be
// edited further. error may be null.
bool CDO::BuildFromOutline(std::string* error)
{
    auto fail = [error](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (!outline || outline->vertices.empty()) return fail("the outline has no vertex");
    // Indices are 16-bit: a larger outline would wrap them and join walls to the wrong corners.
    if (outline->vertices.size() > static_cast<std::size_t>(kMaxVertices))
        return fail("the outline has more than 32767 vertices");

    sideEdges.clear();
    capEdges.clear();
    capTriangles.clear();
    // Must come before the loop below, which asks HasNeighbour to tell a border edge from an inner
    // one.
    outline->BuildAdjacency();
    bottom = outline->vertices;
    top = bottom;
    for (Vector3& v : top) v.y += kPrismHeight;
    for (const AreaTriangle& t : outline->triangles) {
        for (int k = 0; k < 3; ++k) {
            // A border edge carries a wall, an inner edge belongs to the caps only. A square of
            // two triangles gives four pairs in sideEdges and two in capEdges, because the shared
            // diagonal is met once from each triangle.
            auto& list = t.HasNeighbour(k) ? capEdges : sideEdges;
            list.push_back(static_cast<std::int16_t>(t.vertex[k]));
            list.push_back(static_cast<std::int16_t>(t.vertex[(k + 1) % 3]));
        }
        for (int k = 0; k < 3; ++k) capTriangles.push_back(static_cast<std::int16_t>(t.vertex[k]));
    }
    // Draw shows the sketch for as long as outline exists, so it has to go for the prism to
    // appear.
    outline.reset();
    return true;
}

void CDO::EditKeys(EditorView* view)
{
    const int mx = mouse.X(), my = mouse.Y();

    // Outline mode: sketch the outline in its plane, `e` makes the prism.
    if (bottom.empty()) {
        // A solid appended after another one already has an outline, with its plane height set;
        // that one is kept.
        if (!outline) outline = NewOutline();
        outline->Build(view);
        // An empty sketch ignores the key silently, which leaves the size limit as the one failure
        // that can be reported here.
        if (keyboard.WasPressed(kKeyE) && !outline->vertices.empty()) {
            std::string why;
            if (!BuildFromOutline(&why)) console.Printf("Collision solid not made: %s", why.c_str());
        }
        // Also taken in the frame that made the prism, so vertex editing starts with the next
        // call.
        return;
    }

    // Vertex mode.
    SetIdentityWorld();
    PanView(view);
    if (keyboard.WasPressed(kKey1)) bottomCap = !bottomCap;
    if (keyboard.WasPressed(kKey2)) topCap = !topCap;
    const int rise = HeldKeySteps(kKeyA) - HeldKeySteps(kKeyZ);
    for (Vector3& v : top) v.y += heightStep * static_cast<float>(rise);

    // A drag whose vertex went away (the arrays were replaced meanwhile) ends.
    if (editState != kIdle && !ValidIndex(bottom, editVertex)) editState = kIdle;

    // The left button drags a top vertex's height, one unit per pixel, up raises it.
    if (editState == kIdle && mouse.WentDown(Mouse::kLeft) && !keyboard.IsDown(Keyboard::kCtrl)) {
        // Ctrl is excluded above because ctrl with the left button selects a solid in Update. A
        // miss leaves -1 in editVertex and the state idle.
        editVertex = PickVertex(top, mx, my);
        if (editVertex >= 0) {
            editState = kDragHeight;
            editStartY = my;
            editStartHeight = top[static_cast<std::size_t>(editVertex)].y;
        }
    }
    // A right press that cancels a height drag starts no other drag in the same frame.
    bool rightPressFree = mouse.WentDown(Mouse::kRight);
    // Entered in the frame of the press too, where the cursor offset is still 0 and the height
    // stays as it was.
    if (editState == kDragHeight) {
        Vector3& t = top[static_cast<std::size_t>(editVertex)];
        if (!mouse.IsDown(Mouse::kLeft)) {
            editState = kIdle;
        } else if (mouse.WentDown(Mouse::kRight)) {
            // The right button cancels: the height from before the drag comes back.
            t.y = editStartHeight;
            editState = kIdle;
            rightPressFree = false;
        } else {
            // Computed from the start of the drag rather than summed up per frame. A vertex at
            // height 10 grabbed at y = 300 stands at 30 once the cursor is at y = 280. For the
            // dragged vertex this also overrides what `a` and `z` added above.
            t.y = editStartHeight + static_cast<float>(editStartY - my);
        }
    }

    // The right button moves a bottom vertex in the floor plane, the top one above it follows.
    if (editState == kIdle && rightPressFree) {
        editVertex = PickVertex(bottom, mx, my);
        if (editVertex >= 0) editState = kDragBottom;
    }
    if (editState == kDragBottom) {
        const std::size_t i = static_cast<std::size_t>(editVertex);
        // Uses the height of vertex 0 for whichever vertex is dragged, so that the floor has one
        // common plane.
        bottom[i] = PlanePointUnderMouse(bottom[0].y);
        top[i].x = bottom[i].x;
        top[i].z = bottom[i].z;
        // Tested after the move, so the cursor position of the releasing frame still counts.
        if (!mouse.IsDown(Mouse::kRight)) editState = kIdle;
    }

    // With no bottom vertex under the cursor, a top vertex moves in its own plane.
    if (editState == kIdle && rightPressFree) {
        editVertex = PickVertex(top, mx, my);
        if (editVertex >= 0) editState = kDragTop;
    }
    if (editState == kDragTop) {
        const std::size_t i = static_cast<std::size_t>(editVertex);
        // Top vertices can differ in height, so each one moves in the plane of its own y.
        top[i] = PlanePointUnderMouse(top[i].y);
        // Only x and z are copied: the edge stays upright and the bottom vertex keeps its height.
        bottom[i].x = top[i].x;
        bottom[i].z = top[i].z;
        if (!mouse.IsDown(Mouse::kRight)) editState = kIdle;
    }

    // ctrl + del empties the solid; the list then removes it in the same frame.
    if (keyboard.WasPressed(kKeyDel) && keyboard.IsDown(Keyboard::kCtrl)) FreeArrays();
}

void CDO::Draw(bool isCurrent)
{
    if (!renderDevice) return;
    RDevice& device = *renderDevice;
    device.SetTexture(0, 0);
    if (outline) {
        outline->Draw();
        return;
    }
    SetIdentityWorld();
    // Without depth writes the translucent caps cannot hide the lines drawn after them. While
    // `alt` is held, the next state lets the solid show through whatever is in front of it.
    device.SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
    device.SetRenderState(D3DRENDERSTATE_ZFUNC, keyboard.IsDown(Keyboard::kAlt) ? D3DCMP_ALWAYS : D3DCMP_LESSEQUAL);
    device.SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device.SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device.SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);

    // Both caps are filled whatever their switches: the fill shows the outline.
    for (std::size_t k = 0; k + 2 < capTriangles.size(); k += 3) {
        const std::int16_t p = capTriangles[k], q = capTriangles[k + 1], r = capTriangles[k + 2];
        // Tested against bottom alone; the same indices are then used on top, which relies on both
        // having the same length.
        if (!ValidIndex(bottom, p) || !ValidIndex(bottom, q) || !ValidIndex(bottom, r)) continue;
        for (const auto* v : {&bottom, &top})
            DrawPrimTriangle((*v)[static_cast<std::size_t>(p)], (*v)[static_cast<std::size_t>(q)],
                             (*v)[static_cast<std::size_t>(r)], kCapFillColour);
    }
    // Blending is needed for the cap fills only; the markers and lines that follow are opaque.
    device.SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);

    if (isCurrent) {
        if ((editState == kDragBottom) && ValidIndex(bottom, editVertex)) {
            DrawPrimMarker(bottom[static_cast<std::size_t>(editVertex)], 0xFFFFFFFFu, 5.0f);
        } else if ((editState == kDragTop || editState == kDragHeight) && ValidIndex(top, editVertex)) {
            DrawPrimMarker(top[static_cast<std::size_t>(editVertex)], 0xFFFFFFFFu, 5.0f);
        } else if (editState == kIdle) {
            // With no drag running, the markers preview what a click would grab. Both arrays are
            // tried because the left button takes a top vertex, while the right one prefers a
            // bottom vertex.
            const int b = PickVertex(bottom, mouse.X(), mouse.Y());
            const int t = PickVertex(top, mouse.X(), mouse.Y());
            if (b >= 0) DrawPrimMarker(bottom[static_cast<std::size_t>(b)], 0xFFFFFFFFu, 5.0f);
            if (t >= 0) DrawPrimMarker(top[static_cast<std::size_t>(t)], 0xFFFFFFFFu, 5.0f);
        }
    }

    const std::uint32_t colour = isCurrent ? kCurrentLineColour : kOtherLineColour;
    for (std::size_t i = 0; i < bottom.size() && i < top.size(); ++i) DrawPrimLine(bottom[i], top[i], colour);
    // One list serves both rims, since bottom and top share their indices.
    DrawPairs(sideEdges, bottom, colour);
    DrawPairs(sideEdges, top, colour);
    // The cap switches show up here only, as the inner edges of that cap; rims and fills are drawn
    // regardless.
    if (bottomCap) DrawPairs(capEdges, bottom, colour);
    if (topCap) DrawPairs(capEdges, top, colour);
    if (isCurrent) {
        for (const Vector3& p : bottom) DrawPrimMarker(p, 0xFF000000u, 1.0f);
        for (const Vector3& p : top) DrawPrimMarker(p, 0xFF000000u, 1.0f);
    }
    // The depth test goes back to normal too, so that `alt` leaves no trace on later drawing.
    device.SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    device.SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
}

// ---------------------------------------------------------------- the list

void CDOList::Draw()
{
    if (!renderDevice) return;
    // The lines and fills carry their colour in the vertices, and the caps show from either side
    // (the bottom cap faces down, the view may be from above).
    renderDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
    renderDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    for (std::size_t i = 0; i < solids.size(); ++i) solids[i]->Draw(static_cast<std::int32_t>(i) == currentSolid);
}

namespace CDOEditor {

namespace {

bool IsValid(std::int32_t index) { return index >= 0 && index < static_cast<std::int32_t>(cdoList.solids.size()); }

// The height is inherited only from a solid that existed before the append, hence the test against
// newIndex. If that solid has no vertices yet, the new outline keeps its default plane height.
void AppendSolid()
{
    auto& solids = cdoList.solids;
    solids.push_back(std::make_unique<CDO>());
    const std::int32_t newIndex = static_cast<std::int32_t>(solids.size()) - 1;
    // The next solid is sketched at the floor level of the one worked on before.
    if (cdoList.currentSolid >= 0 && cdoList.currentSolid < newIndex) {
        CDO& fresh = *solids.back();
        fresh.outline = NewOutline();
        const CDO& older = *solids[static_cast<std::size_t>(cdoList.currentSolid)];
        if (!older.bottom.empty()) fresh.outline->planeHeight = older.bottom[0].y;
    }
    cdoList.currentSolid = newIndex;
}

// Wraps at both ends: with three solids, forward runs 0, 1, 2, 0 and backward from 0 gives 2. An
// index outside the list is brought back into it as well. The list must not be empty, which Update
// makes sure of before calling.
void StepCurrent(bool backwards)
{
    const std::int32_t count = static_cast<std::int32_t>(cdoList.solids.size());
    std::int32_t& current = cdoList.currentSolid;
    if (backwards)
        current = current <= 0 || current > count ? count - 1 : current - 1;
    else
        current = current + 1 >= count || current < 0 ? 0 : current + 1;
}

// The first solid in list order with a vertex under the cursor wins; a click that hits none leaves
// the selection alone.
void SelectUnderCursor()
{
    for (std::size_t i = 0; i < cdoList.solids.size(); ++i) {
        const CDO& s = *cdoList.solids[i];
        if (s.PickVertex(s.bottom, mouse.X(), mouse.Y()) >= 0 || s.PickVertex(s.top, mouse.X(), mouse.Y()) >= 0) {
            cdoList.currentSolid = static_cast<std::int32_t>(i);
            return;
        }
    }
}

} // namespace

void Update(EditorView* view)
{
    auto& solids = cdoList.solids;
    if (keyboard.WasPressed(kKeyIns) || solids.empty()) AppendSolid();
    // Runs before the selection keys below, so a solid chosen in this frame receives its first
    // input in the next one.
    if (IsValid(cdoList.currentSolid)) solids[static_cast<std::size_t>(cdoList.currentSolid)]->EditKeys(view);
    if (solids.empty()) return;

    if (keyboard.WasPressed(kKeyTab)) StepCurrent(keyboard.IsDown(Keyboard::kCtrl));
    if (mouse.WentDown(Mouse::kLeft) && keyboard.IsDown(Keyboard::kCtrl)) SelectUnderCursor();
    if (keyboard.WasPressed(kKeyDel) && IsValid(cdoList.currentSolid)) {
        solids.erase(solids.begin() + cdoList.currentSolid);
        // Erasing moves the following solid into the freed index, so it becomes current: of three,
        // removing 1 selects the former 2, and removing 2 selects 0. In an emptied list the index
        // stays 0, and the next call appends a fresh solid.
        if (cdoList.currentSolid >= static_cast<std::int32_t>(solids.size())) cdoList.currentSolid = 0;
    }
}

// With both keys pressed in one frame the save comes first, so the reload reads what was just
// written if the save succeeded.
void FileKeys()
{
    if (cdoFileName.empty()) return;
    std::string why;
    if (keyboard.WasPressed(kKeyF2)) {
        if (SaveCDOFile(&why))
            console.Printf("Collision solids saved to %s", cdoFileName.c_str());
        else
            console.Printf("Collision solids not saved to %s: %s", cdoFileName.c_str(), why.c_str());
    }
    if (keyboard.WasPressed(kKeyF3)) {
        if (ReloadCDOFile(&why))
            console.Printf("Collision solids reloaded from %s", cdoFileName.c_str());
        else
            console.Printf("Collision solids not reloaded from %s: %s", cdoFileName.c_str(), why.c_str());
    }
}

// Editing comes first, so `f2` also saves the changes made in the same frame.
void Frame(EditorView* view)
{
    Update(view);
    FileKeys();
}

bool Enabled() { return editorEnabled; }

void SetEnabled(bool on) { editorEnabled = on; }

} // namespace CDOEditor
