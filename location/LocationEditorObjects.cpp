// The location editor's object steps: the scene object or game object the cursor carries (turn,
// scale, move, drop a copy, delete), what ctrl points at (pick up, copy, delete, properties,
// groups), and the keys of game objects (camera follow, properties).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <lua.hpp>

#include "core/base/Mouse.h"
#include "core/engine/Console.h"
#include "core/engine/Display.h"
#include "core/engine/GameFlowPort.h"
#include "core/engine/ObjectsPort.h"
#include "core/engine/ScriptDraw.h"
#include "graphics/Background.h"
#include "location/Bridge.h"
#include "location/GameObjectFacts.h"
#include "location/Location.h"
#include "location/LocationEditorSteps.h"
#include "location/LocationHost.h"
#include "location/ScriptCallbacks.h"
#include "scene/ActorsPort.h"
#include "scene/BridgeModel.h"
#include "scene/ExtendedModel.h"
#include "scene/ObjectGroup.h"
#include "scene/SceneObject.h"
#include "scene/ScriptEventHandler.h"

namespace editor {
namespace {

using In = Input;

// The bridge a piece belongs to; null for anything else (a free bridge piece included).
Bridge* BridgeOf(SceneObject* o)
{
    if (!o->HasClass(SceneObject::kClassBridgeModel)) return nullptr;
    auto* piece = dynamic_cast<BRIDGE_MODEL*>(o);
    return piece && piece->bridge && piece->bridge->deck ? piece->bridge : nullptr;
}

// A scene object as the console names it: what it was made from (a model's file) and its id.
std::string Named(const SceneObject& s)
{
    const std::string made = s.GetCreateArgument();
    return made.empty() ? "object " + std::to_string(s.id) : made + " (object " + std::to_string(s.id) + ")";
}

// The world direction that points down the screen: from the ground point a little above the
// screen centre to the one a little below it.
Vector3 ScreenDownOnGround()
{
    const int cx = GetScreenWidth() / 2, cy = GetScreenHeight() / 2;
    int vx = 0, vy = 0;
    Vector3 below, above;
    background.ScreenToView(cx, cy + 5, &vx, &vy);
    ScreenToPlane(&below, static_cast<float>(vx), static_cast<float>(vy), 0.0f);
    background.ScreenToView(cx, cy - 5, &vx, &vy);
    ScreenToPlane(&above, static_cast<float>(vx), static_cast<float>(vy), 0.0f);
    return below - above;
}

// Each held arrow key moves the object along the world axis closest to the key's direction on
// the screen.
void MoveWithArrows(SceneObject& s, float step)
{
    const Keys& k = KeyCodes();
    const Vector3 d = ScreenDownOnGround();
    int zPlus, zMinus, xPlus, xMinus;
    if (std::fabs(d.x) < std::fabs(d.z)) {
        if (d.z > 0.0f) {
            zPlus = k.down, zMinus = k.up, xPlus = k.right, xMinus = k.left;
        } else {
            zPlus = k.up, zMinus = k.down, xPlus = k.left, xMinus = k.right;
        }
    } else if (d.x > 0.0f) {
        zPlus = k.left, zMinus = k.right, xPlus = k.down, xMinus = k.up;
    } else {
        zPlus = k.right, zMinus = k.left, xPlus = k.up, xMinus = k.down;
    }
    if (In::Held(zPlus)) s.MoveZ(step);
    if (In::Held(zMinus)) s.MoveZ(-step);
    if (In::Held(xPlus)) s.MoveX(step);
    if (In::Held(xMinus)) s.MoveX(-step);
}

bool TurningKeyHeld() { return In::Held(KeyCodes().k) || In::Held(KeyCodes().j); }

// While k or j is held over what the cursor carries the turns add up; once both are let go, one
// line tells the turn (or that the object does not turn).
void TellTurnWhenLetGo(Location& l, float turn)
{
    LocationEditorState& e = l.editorState;
    if (TurningKeyHeld()) {
        e.turning = true;
        e.turned += turn;
    } else if (e.turning) {
        e.turning = false;
        if (e.turned != 0.0f)
            console.Printf("Turned by %.1f degrees", static_cast<double>(e.turned));
        else
            console.Printf("Not turned: this object keeps its direction");
        e.turned = 0.0f;
    }
}

// k and j turn, 3 degrees a step while held; ctrl and alt choose the step of the press (22.5
// degrees, or to the next quarter turn); a group turns along. The degrees turned this frame.
float RotateHeld(SceneObject& s, const Frame& f)
{
    const Keys& k = KeyCodes();
    const int key = In::Held(k.k) ? k.k : In::Held(k.j) ? k.j : -1;
    if (key < 0) return 0.0f;
    const int sign = key == k.k ? 1 : -1;
    const int modifiers = (f.in.ctrl ? 4 : 0) + (f.in.alt ? 8 : 0);
    // The press counts in the first step only (bit 2); the held steps follow it.
    int pressed = In::Pressed(key) ? 2 : 0;
    float turned = 0.0f;
    for (int step = In::HeldSteps(key); step > 0; --step, pressed = 0) {
        const float angle = s.RotateStep(sign * (1 + pressed + modifiers));
        turned += angle;
        if (s.group && angle != 0.0f) s.group->RotateAround(&s, angle);
    }
    return turned;
}

// Whether a scaling key is held over what the cursor carries; once it is let go, one line tells
// the scale reached (scale() gives it as text).
template <typename ScaleText>
void TellScaleWhenLetGo(Location& l, bool scaling, ScaleText scale)
{
    if (scaling) {
        l.editorState.scaling = true;
    } else if (l.editorState.scaling) {
        l.editorState.scaling = false;
        console.Printf("Scale %s", scale().c_str());
    }
}

bool ScalingKeyHeld() { return In::Held(KeyCodes().lbracket) || In::Held(KeyCodes().semicolon); }

std::string ScaleText(const Vector3& v)
{
    char text[96];
    if (v.x == v.y && v.y == v.z)
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v.x));
    else
        std::snprintf(text, sizeof text, "%.2f x %.2f x %.2f", static_cast<double>(v.x), static_cast<double>(v.y),
                      static_cast<double>(v.z));
    return text;
}

// lbracket grows, semicolon shrinks, along the axes x (f), y (h) and z (g) held, or all three.
void ScaleHeld(SceneObject& s)
{
    if (!s.editorScalable) return;
    const Keys& k = KeyCodes();
    const int key = In::Held(k.lbracket) ? k.lbracket : In::Held(k.semicolon) ? k.semicolon : -1;
    if (key < 0) return;
    const int mode = key == k.lbracket ? 1 : 2;
    int axes = (In::Held(k.f) ? 4 : 0) + (In::Held(k.g) ? 16 : 0) + (In::Held(k.h) ? 8 : 0);
    if (axes == 0) axes = 28;
    for (int step = In::HeldSteps(key); step > 0; --step) s.ScaleStep(mode + axes);
}

// The bridge whose deck the cursor carries from now on.
void CarryBridge(Location& l, Bridge& bridge)
{
    l.editorState.cursor.heldBridge = &bridge;
    l.editorState.cursor.cursorObject = bridge.deck;
    l.editorState.cursor.heldObject = bridge.deck;
}

// A new bridge of the same type and turn over the same node (or, off the grid, where the deck
// stands), carried by the cursor.
void CopyBridgeOntoCursor(Location& l, Bridge& bridge)
{
    Bridge* copy = l.AddBridgeFromType(bridge.type);
    if (!copy || !copy->deck || !bridge.deck) return;
    copy->SetOrientation(bridge.orientation);
    if (const HalfGridNode* node = l.FindBridgeNode(&bridge)) {
        copy->Place(*node, bridge.deck->position.y);
    } else {
        copy->deck->position = bridge.deck->position;
        copy->deck->InvalidateTransform();
    }
    l.editorState.cursor.heldBridge = copy;
    l.editorState.cursor.cursorObject = copy->deck;
}

// The cursor lets go of what it carries: the object stays where it was dropped.
void EndCarry(Location& l)
{
    l.editorState.cursor.cursorObject = nullptr;
    l.editorState.cursor.heldObject = nullptr;
    l.editorState.cursor.heldGameObject = nullptr;
    l.editorState.cursor.heldBridge = nullptr;
    l.editorState.cursor.movedObject = nullptr;
}

// After a drop: an object taken up to be moved stays where it was dropped and the carry ends;
// anything else (a model from the list, a copy) goes on with a copy on the cursor, to place more.
void ContinueWithCopy(Location& l, SceneObject& s)
{
    const Vector3 p = s.GetPosition();
    if (l.editorState.cursor.Moving()) {
        ReportEdit(l, "Moved %s to %.0f, %.0f", Named(s).c_str(), static_cast<double>(p.x), static_cast<double>(p.z));
        EndCarry(l);
        return;
    }
    ReportEdit(l, "Dropped %s at %.0f, %.0f; a copy is on the cursor (right button: away)", Named(s).c_str(),
               static_cast<double>(p.x), static_cast<double>(p.z));
    SceneObject* copy = nullptr;
    if (s.HasClass(SceneObject::kClassExtendedModel)) {
        if (auto* ext = dynamic_cast<EXTENDED_MODEL*>(&s)) copy = ext->NewVariant().release();
    }
    if (!copy) copy = s.Duplicate().release();
    l.AddSceneObject(copy);
    l.editorState.cursor.cursorObject = copy;
    // What is held from here on is the copy: a delete in this same frame must not take the object
    // just dropped.
    l.editorState.cursor.heldObject = copy;
}

void DevModelHeld(Location& l, Frame& f, SceneObject& s)
{
    const Keys& k = KeyCodes();
    const float dt = f.in.dt;
    l.editorState.highlight = true;
    if (!f.in.shift) {
        if (s.placesFreely)
            s.PlaceAt(l.editorState.cursorPoint);
        else
            l.editorState.highlight = l.MoveHeldObjectToNode(true, !f.in.alt, f.in.caps);
    }
    if (f.in.ctrl) {
        if (In::Held(k.home)) s.MoveY(50.0f * dt);
        if (In::Held(k.end)) s.MoveY(-50.0f * dt);
    }
    if (f.pickLocked && f.in.alt) {
        Vector3 p = s.GetPosition();
        p.x += l.editorState.cursorPoint.x - f.previousCursor.x;
        p.z += l.editorState.cursorPoint.z - f.previousCursor.z;
        s.SetPosition(p);
    }
    if (l.editorState.highlight && !f.in.ctrl && (In::Pressed(k.enter) || In::Clicked(Mouse::kLeft))) {
        if (!s.placesFreely && !l.MarkBridgeOnGrid(&s, l.editorState.selectedNode, true, static_cast<Bridge*>(nullptr)))
            return;
        ContinueWithCopy(l, s);
    }
}

void OtherHeld(Location& l, Frame& f, SceneObject& s)
{
    const Keys& k = KeyCodes();
    const float step = 30.0f * f.in.dt;
    if (!s.placesFreely) {
        l.editorState.highlight = l.MoveHeldObjectToNode(f.in.alt, !f.in.alt, f.in.caps);
    } else {
        const HalfGridNode* node = l.grid.Node(l.editorState.lockedNode);
        if (f.in.alt && node)
            s.PlaceAt(Vector3(node->position.x, 0.0f, node->position.z));
        else
            s.PlaceAt(l.editorState.cursorPoint);
        l.editorState.highlight = true;
    }
    if (f.pickLocked && f.in.alt) {
        s.MoveZ(l.editorState.cursorPoint.z - f.previousCursor.z);
        s.MoveX(l.editorState.cursorPoint.x - f.previousCursor.x);
    }
    if (f.in.ctrl && !f.in.alt) {
        MoveWithArrows(s, step);
        if (In::Held(k.home)) s.MoveY(step);
        if (In::Held(k.end)) s.MoveY(-step);
        if (In::Held(k.pageup)) s.SetAngUp(s.angUp + step);
        if (In::Held(k.pagedn)) s.SetAngUp(s.angUp - step);
    }
    if (f.in.ctrl && f.in.alt) {
        for (int key : {k.up, k.down, k.left, k.right, k.home, k.end})
            if (In::Held(key)) {
                s.ResetMove();
                break;
            }
        if (In::Held(k.pageup) || In::Held(k.pagedn)) s.SetAngUp(0.0f);
    }
    if (f.in.shift && In::Clicked(Mouse::kMiddle)) {
        s.ResetMove();
        s.SetAngUp(0.0f);
    }
    // Drop: a grid object dragged with the left button held is dropped on every node that takes
    // it; free, stacked or bridge placement needs a fresh click.
    if (f.in.ctrl || !l.editorState.highlight || !(In::Pressed(k.enter) || In::ButtonHeld(Mouse::kLeft))) return;
    if ((f.in.alt || l.editorState.cursor.heldBridge || s.placesFreely) && !In::Clicked(Mouse::kLeft)) return;
    if (!s.placesFreely &&
        !l.MarkBridgeOnGrid(&s, l.editorState.selectedNode, f.in.alt, l.editorState.cursor.heldBridge))
        return;
    s.UpdateGroupCells();
    if (Bridge* bridge = l.editorState.cursor.heldBridge) {
        if (l.editorState.cursor.Moving()) {
            ReportEdit(l, "Bridge moved to node %d", l.editorState.selectedNode);
            EndCarry(l);
            return;
        }
        ReportEdit(l, "Bridge placed at node %d; another is on the cursor (right button: away)",
                   l.editorState.selectedNode);
        const HalfGridNode* node = l.grid.Node(l.editorState.selectedNode);
        Bridge* next = l.AddBridgeFromType(bridge->type);
        if (!next || !next->deck) return;
        next->SetOrientation(bridge->orientation);
        if (node) next->Place(*node, bridge->deck->position.y);
        CarryBridge(l, *next);
        return;
    }
    ContinueWithCopy(l, s);
}

void CallSaveGroup(const SceneObject& s)
{
    const std::int32_t id = s.id;
    CallScriptFunctionNamed("C_SaveGroup", [id](lua_State* L) {
        lua_pushstring(L, "default");
        lua_pushnumber(L, id);
        return 2;
    });
}

void CallObjectProperties(Location&, WorldObject& o)
{
    const char* type = ports::Objects().TypeName(o);
    const std::int32_t id = o.id;
    CallScriptFunctionNamed("ObjectProperties", [type, id](lua_State* L) {
        if (type)
            lua_pushstring(L, type);
        else
            lua_pushnil(L);
        lua_pushnumber(L, id);
        return 2;
    });
}

// A game object copied onto the cursor: the clone stands where the original stood (or at the
// cursor's walk point) and starts its standard animation.
void CloneOntoCursor(Location& l, WorldObject& g)
{
    ObjectsPort& services = ports::Objects();
    const Vector3 p = services.GetPosition(g);
    WorldObject* clone = services.Clone(g);
    if (!clone) return;
    l.editorState.cursor.cursorObject = clone;
    services.SetObjectPosition(*clone, p);
    if (l.editorState.heldWalkTriangle) services.SetObjectPosition(*clone, l.editorState.cursorWalkPoint);
    services.PlayStandardAnim(*clone, 0, -1.0f, 1.0f);
    services.RefreshState(*clone, l.GetName());
}

void PointedGameObject(Location& l, Frame& f, WorldObject& o)
{
    if (In::Clicked(Mouse::kMiddle) || In::Pressed(KeyCodes().p)) o.EditProperties();
    // The properties callback may have removed the object: it waits for its deletion and the
    // editor lets go of it.
    if (l.IsRemoved(&o)) return;
    l.editorState.cursor.pointedObject = nullptr;
    if (In::Clicked(Mouse::kLeft)) {
        console.Printf("Picked up game object %d to move it: a click sets it down there, no copy follows", o.id);
        l.editorState.cursor.cursorObject = &o;
        l.editorState.cursor.movedObject = &o;
        l.editorState.cursor.pointedGameObject = nullptr;
    } else if (In::Clicked(Mouse::kRight)) {
        if (f.in.alt) {
            ReportEdit(l, "Deleted game object %d", o.id);
            l.NoteUnplaced(o);
            ports::Objects().MarkForRemoval(o);
            l.editorState.cursor.pointedGameObject = nullptr;
            l.editorState.cursor.selectedGameObject = nullptr;
        } else {
            CloneOntoCursor(l, o);
            console.Printf("A copy of game object %d on the cursor: a click places it", o.id);
            l.editorState.cursor.pointedGameObject = nullptr;
        }
    }
    l.editorState.cursor.selectedGameObject = l.editorState.cursor.pointedGameObject;
}

void PointedSceneObject(Location& l, Frame& f, SceneObject& s)
{
    const Keys& k = KeyCodes();
    if (s.group && In::Pressed(k.g)) {
        if (f.in.alt) {
            delete s.group; // dissolved: the members stay, without a group
            ReportEdit(l, "The group of object %d dissolved", s.id);
        } else {
            s.group->Remove(&s);
            ReportEdit(l, "Object %d left its group", s.id);
        }
    }
    // Each callback may remove the object (or its group's): it then waits for its deletion, out
    // of every list, and the editor does nothing more with it.
    if (s.group && In::Pressed(k.s)) CallSaveGroup(s);
    if (l.IsRemoved(&s)) return;
    if (f.in.shift) CallMouseText(s.GetCreateArgument().c_str());
    if (l.IsRemoved(&s)) return;
    if (In::Clicked(Mouse::kMiddle) || In::Pressed(k.p)) s.EditProperties();
    if (l.IsRemoved(&s)) return;
    if (s.HasClass(SceneObject::kClassCameraModel)) {
        if (In::Clicked(Mouse::kLeft) || In::Clicked(Mouse::kRight))
            if (auto* camera = dynamic_cast<CAMERA_MODEL*>(&s)) camera->FireClickEvent();
    } else if (In::Clicked(Mouse::kLeft)) {
        if (s.IsGroupConsistent()) {
            if (Bridge* bridge = BridgeOf(&s)) {
                l.editorState.cursor.heldBridge = bridge;
                l.UnplaceBridge(bridge);
                l.editorState.cursor.cursorObject = bridge->deck;
            } else {
                l.UnmarkBridgeOnGrid(&s);
                l.editorState.cursor.cursorObject = &s;
            }
            l.editorState.cursor.movedObject = l.editorState.cursor.cursorObject;
            ReportEdit(l, "Picked up %s to move it: a click drops it there, no copy follows", Named(s).c_str());
            l.editorState.cursor.pointedObject = nullptr;
        }
    } else if (In::Clicked(Mouse::kRight) || (In::ButtonHeld(Mouse::kRight) && f.in.shift && f.in.alt)) {
        Bridge* bridge = BridgeOf(&s);
        if (f.in.alt) {
            SceneObject* doomed = bridge && bridge->deck ? bridge->deck : &s;
            l.editorState.cursor.heldBridge = bridge;
            l.editorState.cursor.cursorObject = doomed;
            l.editorState.cursor.heldObject = doomed;
            l.editorState.cursor.pointedObject = nullptr;
            ReportEdit(l, "Deleted %s %d",
                       bridge          ? "the bridge of object"
                       : doomed->group ? "the group of object"
                                       : "object",
                       doomed->id);
            l.CancelPlacement(); // the bridge, or the object's whole group, or the object
        } else if (bridge) {
            CopyBridgeOntoCursor(l, *bridge);
            console.Printf("A copy of the bridge of object %d on the cursor: a click drops it", s.id);
        } else {
            console.Printf("A copy of %s on the cursor: a click drops it", Named(s).c_str());
            SceneObject* copy = nullptr;
            if (s.HasClass(SceneObject::kClassExtendedModel)) {
                if (auto* ext = dynamic_cast<EXTENDED_MODEL*>(&s)) copy = ext->NewVariant().release();
                l.editorState.cursor.heldObject = copy;
            }
            if (!copy) copy = s.Duplicate().release();
            l.editorState.cursor.cursorObject = copy;
            l.AddSceneObject(copy);
        }
    }
    l.editorState.cursor.selectedGameObject = l.editorState.cursor.pointedObject;
}

} // namespace

bool HeldSceneObjectStep(Location& l, Frame& f)
{
    SceneObject& s = *l.editorState.cursor.heldObject;
    TellTurnWhenLetGo(l, RotateHeld(s, f));
    ScaleHeld(s);
    TellScaleWhenLetGo(l, s.editorScalable && ScalingKeyHeld(), [&s] { return ScaleText(s.GetScale()); });
    if (s.HasClass(SceneObject::kClassDevModel))
        DevModelHeld(l, f, s);
    else
        OtherHeld(l, f, s);
    s.UpdateBounds();
    s.UpdateCells();
    if (In::Pressed(KeyCodes().backspace) || In::Clicked(Mouse::kRight)) {
        console.Printf("Deleted the carried object %d", l.editorState.cursor.heldObject->id);
        l.CancelPlacement();
    }
    return true;
}

bool HeldGameObjectStep(Location& l, Frame& f)
{
    const Keys& k = KeyCodes();
    ObjectsPort& services = ports::Objects();
    WorldObject& g = *l.editorState.cursor.heldGameObject;
    l.editorState.highlight = true;
    if (l.editorState.heldWalkTriangle) services.SetObjectPosition(g, l.editorState.cursorWalkPoint);
    const float scale = services.GetScale(g);
    if (In::Held(k.lbracket)) {
        services.SetScale(g, scale + 0.6f * f.in.dt);
    } else if (In::Held(k.semicolon) && scale > 0.1f) {
        services.SetScale(g, std::max(0.1f, scale - 0.6f * f.in.dt));
    }
    TellScaleWhenLetGo(l, ScalingKeyHeld(),
                       [&services, &g] { return ScaleText(Vector3(1.0f, 1.0f, 1.0f) * services.GetScale(g)); });
    const float turn = In::Held(k.k) ? 150.0f * f.in.dt : In::Held(k.j) ? -150.0f * f.in.dt : 0.0f;
    if (turn != 0.0f) services.TurnBy(g, turn);
    TellTurnWhenLetGo(l, turn);
    if (In::Clicked(Mouse::kLeft)) {
        const Vector3 p = services.GetPosition(g);
        const char* file = services.FileName(g);
        l.NotePlaced(g);
        if (l.editorState.cursor.Moving()) {
            ReportEdit(l, "Moved game object %d (%s) to %.0f, %.0f", g.id, file ? file : "no file",
                       static_cast<double>(p.x), static_cast<double>(p.z));
            EndCarry(l);
            return true;
        }
        ReportEdit(l, "Placed game object %d (%s) at %.0f, %.0f; a copy is on the cursor (right button: away)", g.id,
                   file ? file : "no file", static_cast<double>(p.x), static_cast<double>(p.z));
        CloneOntoCursor(l, g);
        l.editorState.cursor.heldGameObject = nullptr;
    } else if (In::Clicked(Mouse::kRight)) {
        console.Printf("Deleted the carried game object %d", g.id);
        l.NoteUnplaced(g);
        l.CancelPlacement();
    }
    return true;
}

bool PointedObjectStep(Location& l, Frame& f)
{
    // Say why the cursor stays empty: a file that is missing, damaged or holds no object.
    static constexpr const char* kDefaultGroup = "data\\groups\\default.gr";
    if (In::Pressed(KeyCodes().l)) {
        GroupFileFault fault;
        if (!l.BeginPlaceGroup(kDefaultGroup, &fault))
            console.Printf("No group placed: %s", fault.message.empty()
                                                      ? (std::string(kDefaultGroup) + " holds no object").c_str()
                                                      : fault.message.c_str());
    }
    Vector3 eye, far, hit;
    GetEyePosition(&eye);
    ScreenToPlane(&far, static_cast<float>(f.viewX), static_cast<float>(f.viewY), -100000.0f);
    float distance = 1.0e9f;
    l.editorState.cursor.pointedObject = l.PickEditorObject(eye, far, &hit, &distance, true, false, nullptr);
    // The game objects must be nearer than the scene object hit.
    l.editorState.cursor.pointedGameObject = l.PickObject3D(nullptr, &far, &distance);
    const int digit = f.in.shift ? -1 : In::FirstDigitPressed();
    if (digit >= 0 && (l.editorState.cursor.pointedGameObject || l.editorState.cursor.pointedObject))
        console.Printf("Ctrl + %d chooses a texture group over bare ground only: the pointer is over an object",
                       (digit + 1) % 10);
    if (WorldObject* o = l.editorState.cursor.pointedGameObject) {
        PointedGameObject(l, f, *o);
    } else if (SceneObject* s = l.editorState.cursor.pointedObject) {
        f.sceneObjectTookInput = true;
        PointedSceneObject(l, f, *s);
    } else if (digit >= 0) {
        if (!f.in.alt)
            ChooseTextureGroup(l, digit);
        else {
            l.SetBrushPage(digit);
            console.Printf("Brush codes %d to %d: g, h, j or b held + a digit choose them", l.editorState.brushPage + 1,
                           l.editorState.brushPage + 10);
        }
    }
    return true;
}

bool GameObjectKeysStep(Location& l, Frame&)
{
    WorldObject* pointed = l.editorState.cursor.pointedGameObject;
    WorldObject* target = pointed ? pointed : l.editorState.cursor.heldGameObject;
    if (!target) return true;
    if (pointed && In::Pressed(KeyCodes().backapostrophe)) {
        auto actor = [&l](std::int32_t id) -> WorldObject* {
            if (id <= 0 || !l.objects) return nullptr;
            WorldObject* o = l.objects->Find(id, 0);
            return o && (l.objects->TypeFlagsOf(o) & kTypeActor) ? o : nullptr;
        };
        if (WorldObject* old = actor(l.camera.targetId)) ports::Actors().SetAlternateGait(*old, false);
        l.camera.targetId = l.camera.targetId == pointed->id ? -1 : pointed->id;
        if (WorldObject* now = actor(l.camera.targetId))
            ports::Actors().SetAlternateGait(*now, l.editorState.lastCtrlState);
        ports::GameFlow().RecheckQuests(0);
    }
    if (In::Clicked(Mouse::kMiddle) || In::Pressed(KeyCodes().p)) CallObjectProperties(l, *target);
    return true;
}

} // namespace editor
