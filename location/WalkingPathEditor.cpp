// The walking path in the location editor: the shared arrow meshes, drawing, picking the arrow
// under the cursor, the per-frame mouse editing and the properties callback.
#include <memory>

#include "core/base/Keyboard.h"
#include "core/base/Mouse.h"
#include "core/engine/Console.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/ScriptDraw.h"
#include "graphics/Background.h"
#include "location/Location.h"
#include "location/WalkingPath.h"
#include "rendev/RDevice.h"
#include "scene/MdlMesh.h"
#include "scene/ScriptEventHandler.h"

// Draws a walking path, finds the arrow under the cursor and lets the mouse place, turn, copy and
// delete points. Edit is a small state machine kept between frames: the point at actPoint follows
// the cursor, a left press freezes it (holding), dragging far enough turns it (aiming), and the
// release sets it down and takes up a copy. Drawing and picking share one mesh choice and one
// arrow transform, so a click tests the shape that is drawn. While a mesh is null, its arrows are
// neither drawn nor picked.
std::unique_ptr<MdlMesh> walkPointModel;
std::unique_ptr<MdlMesh> walkPointModelSetDir;

namespace {

constexpr std::uint32_t kCurrentTint = 0x5555FFFFu;
constexpr std::uint32_t kLineColour = 0xFFFFBB00u;
constexpr float kLineRaise = 6.0f;
constexpr float kAimStart = 2.0f;

const MdlMesh* MeshOf(const WalkingPoint& point)
{
    return point.setDir ? walkPointModelSetDir.get() : walkPointModel.get();
}

// The slot gets a new mesh before the file is read, so the previous one is gone even when loading
// fails, and a false result does not mean a null slot.
bool LoadInto(std::unique_ptr<MdlMesh>& slot, const char* file)
{
    slot = std::make_unique<MdlMesh>();
    return file && slot->Load(file);
}

// The cursor in view coordinates.
void CursorView(float* x, float* y)
{
    int vx = 0, vy = 0;
    background.ScreenToView(mouse.X(), mouse.Y(), &vx, &vy);
    *x = static_cast<float>(vx);
    *y = static_cast<float>(vy);
}

} // namespace

bool LoadWalkPointModel(const char* file) { return LoadInto(walkPointModel, file); }
bool LoadWalkPointModelActive(const char* file) { return LoadInto(walkPointModelSetDir, file); }

void FreeWalkPointModels()
{
    walkPointModel.reset();
    walkPointModelSetDir.reset();
}

void WalkingPoint::DrawArrow(const MdlMesh& mesh, int pass, std::uint32_t tint) const
{
    MdlDrawParams params;
    params.pass = pass;
    params.tint = tint;
    params.alpha = 255;
    mesh.Draw(ArrowTransform(kArrowScale), params);
}

// nearest is both limit and result: a hit must be strictly closer, and then becomes the limit for
// the next arrow. With a limit of 500 a hit at 300 is taken and lowers it to 300; another at 300
// is refused, so on a tie the arrow tested first wins.
bool WalkingPoint::HitArrow(const MdlMesh& mesh, const Vector3& rayStart, const Vector3& rayEnd, Vector3* hitPoint,
                            float* nearest) const
{
    Vector3 hit;
    float distance = *nearest;
    if (!mesh.IntersectRay(ArrowTransform(kArrowScale), rayStart, rayEnd, &hit, &distance, nullptr)) return false;
    if (!(distance < *nearest)) return false;
    *nearest = distance;
    if (hitPoint) *hitPoint = hit;
    return true;
}

void WalkingPath::Draw(int pass) const
{
    for (int i = 0; i < PointCount(); ++i) {
        const WalkingPoint& p = *points[static_cast<std::size_t>(i)];
        if (const MdlMesh* mesh = MeshOf(p)) p.DrawArrow(*mesh, pass, i == actPoint ? kCurrentTint : 0u);
    }
    if (randomPoints || points.empty()) return;
    if (renderDevice) {
        // The line ends are already world positions, so a texture or world matrix left from the
        // arrows must not apply to them.
        renderDevice->SetTexture(0, 0);
        renderDevice->SetWorld(Matrix43());
    }
    const Vector3 raise(0.0f, kLineRaise, 0.0f);
    // Closes the loop; the other lines follow in path order. Three points give 2-0, 0-1 and 1-2.
    // The return on an empty path above is what allows back() and front() here.
    DrawPrimLine(points.back()->pos + raise, points.front()->pos + raise, kLineColour);
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        DrawPrimLine(points[i]->pos + raise, points[i + 1]->pos + raise, kLineColour);
}

int WalkingPath::PickPoint() const
{
    Location* location = ai ? ai->PathLocation() : nullptr;
    if (!location) return -1;
    float vx = 0.0f, vy = 0.0f;
    CursorView(&vx, &vy);
    Vector3 eye, far;
    GetEyePosition(&eye);
    // The ray ends on a level far below, so arrows standing at different heights can be hit on the
    // way.
    ScreenToPlane(&far, vx, vy, -100000.0f);
    float nearest = 1.0e9f;
    int picked = -1;
    for (int i = 0; i < PointCount(); ++i) {
        const WalkingPoint& p = *points[static_cast<std::size_t>(i)];
        const MdlMesh* mesh = MeshOf(p);
        if (mesh && p.HitArrow(*mesh, eye, far, nullptr, &nearest)) picked = i;
    }
    return picked;
}

// Has to run while the point still follows the cursor: once the button holds it, the cursor moves
// away to aim, and TellSetDown needs the ground pointed at before that.
void WalkingPath::NoteWhereItIsPut(const Location& location)
{
    const LocationEditorState& e = location.editorState;
    pointedGround = e.cursorOnTerrain ? e.cursorTerrainPoint : e.cursorPlanePoint;
    const float dx = pointedGround.x - e.cursorWalkPoint.x, dz = pointedGround.z - e.cursorWalkPoint.z;
    // The walk point is the ground pointed at, or the nearest walkable place to it.
    onWalkArea = e.cursorTriangle && dx * dx + dz * dz <= kOffWalkArea * kOffWalkArea;
}

void WalkingPath::TellSetDown(const WalkingPoint& point, int index) const
{
    const double x = point.pos.x, z = point.pos.z;
    const double dx = x - pointedGround.x, dz = z - pointedGround.z;
    if (onWalkArea)
        console.Printf("Walking point %d set at %.0f, %.0f", index + 1, x, z);
    else if (dx * dx + dz * dz >= 1.0)
        console.Printf("Walking point %d set at %.0f, %.0f, the walkable place nearest to %.0f, %.0f, which is off the "
                       "walk area: no one walks there",
                       index + 1, x, z, static_cast<double>(pointedGround.x), static_cast<double>(pointedGround.z));
    else
        console.Printf("Walking point %d set at %.0f, %.0f, off the walk area: the walker cannot reach it", index + 1,
                       x, z);
}

void WalkingPath::ShowPointProperties(int index)
{
    if (!ai || !ai->PathLocation() || index < 0 || index >= PointCount()) return;
    // The script gets the zero-based index, while the console messages count from one.
    CallScriptFunctionNamed("C_WalkingPointProperties", NumberArguments(ai->ActorScriptId(), index));
}

void WalkingPath::Edit()
{
    Location* location = ai ? ai->PathLocation() : nullptr;
    if (!location) return;
    const bool groundValid = location->editorState.cursorOnTerrain || location->editorState.cursorOnWalkSurface;
    const Vector3 ground = location->editorState.cursorWalkPoint;
    if (WalkingPoint* moving = GetPoint(actPoint)) {
        // Tested before the ground check, so a carried point can be deleted with the cursor off
        // the ground.
        if (mouse.WentDown(Mouse::kRight)) {
            DeletePoint(actPoint);
            ClearEditFlags();
            placing = false;
            return;
        }
        // Skips the frame but keeps the state. A button released meanwhile is still noticed later,
        // because the next test asks whether it is up, not whether it has just gone up.
        if (!groundValid) return;
        if (holding && !mouse.IsDown(Mouse::kLeft)) {
            // Set down; its copy goes on with the pointer.
            TellSetDown(*moving, actPoint);
            // The message has to come first, as it needs the old index. Setting down point 2 asks
            // for the copy at 3, which keeps the points in the order they were placed.
            actPoint = InsertPointCopy(moving, actPoint + 1);
            placing = true;
            ClearEditFlags();
        } else if (holding) {
            float vx = 0.0f, vy = 0.0f;
            CursorView(&vx, &vy);
            Vector3 p;
            // The plane lies at the point's own height, so v is level and turning does not tilt
            // the arrow.
            ScreenToPlane(&p, vx, vy, moving->pos.y);
            Vector3 v = p - moving->pos;
            if (aiming) {
                // With the cursor exactly on the point there is no direction to take, and the old
                // one stays.
                if (v.NormalizeSafe()) moving->dir = v;
            } else if (v.Length() > kAimStart) {
                // This dead zone lets a plain click set the point down with its direction
                // unchanged. Turning begins on the next frame and goes on even if the cursor comes
                // close again.
                aiming = true;
            }
        } else if (mouse.WentDown(Mouse::kLeft)) {
            holding = true;
        } else {
            moving->pos = ground;
            NoteWhereItIsPut(*location);
        }
        return;
    }
    if (mouse.WentDown(Mouse::kLeft)) {
        const int picked = PickPoint();
        if (picked < 0) {
            actPoint = groundValid ? InsertNewPoint(ground, Vector3(0.0f, 0.0f, -1.0f), -1) : -1;
            placing = actPoint >= 0;
        } else if (keyboard.IsDown(Keyboard::kCtrl)) {
            actPoint = -1;
            placing = false;
            ClearEditFlags();
            // Last: the callback may end this editing or take up another path.
            ShowPointProperties(picked);
            return;
        } else {
            actPoint = picked; // a placed point taken up: it stays one of the path's
            placing = false;
        }
    } else if (mouse.WentDown(Mouse::kRight)) {
        const int picked = PickPoint();
        if (picked >= 0 && keyboard.IsDown(Keyboard::kAlt)) {
            DeletePoint(picked);
            actPoint = -1;
        } else if (picked >= 0) {
            actPoint = InsertPointCopy(GetPoint(picked), picked + 1);
            placing = true;
        }
    }
    // The click that made or took up a point does not hold it: the point follows the cursor until
    // a second press.
    ClearEditFlags();
}
