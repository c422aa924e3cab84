#include "location/GameCamera.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/base/Keyboard.h"
#include "core/base/Mouse.h"
#include "core/engine/Console.h"
#include "core/engine/Display.h"
#include "core/engine/Engine.h"
#include "core/engine/GameHooks.h"
#include "core/engine/GuiPort.h"
#include "core/io/AtomicFile.h"
#include "core/math/Geometry.h"
#include "core/text/Parcon.h"
#include "graphics/Background.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "location/LocationLinks.h"
#include "platform/PathResolver.h"

namespace {

// The controller's steps are measured in the single-precision pi (kPi).
constexpr float kTwoPi = 2.0f * kPi;
constexpr float kMoveSpeed = 20.0f;
// The turns by hand, by time (CameraInput::k counts logic ticks of 0.05 s): slow enough that a
// person stops a held key where he wants (at 180 degrees a second a quarter of a second swung the
// view from straight down to the horizon), a wheel notch a small step. The README gives them.
constexpr float kDegree = kPi / 180.0f;
constexpr float kTurnPerTick = 90.0f * kDegree * 0.05f; // `,` and `.`: 90 degrees a second
constexpr float kTiltPerTick = 60.0f * kDegree * 0.05f; // page up and down: 60 degrees a second
constexpr float kWheelTurn = 15.0f * kDegree;
constexpr float kViewChangeDistance = 0.01f;
constexpr float kReaimThreshold = 0.0005f;
// The ground's lift of the follow view: tried in steps of kLiftStep; given back by kLiftEase of the
// rest each frame, the last kLiftSnap at once.
constexpr float kLiftStep = 0.05f;
constexpr float kLiftEase = 0.1f;
constexpr float kLiftSnap = 0.005f;
// The low point of the target the eye must see over the ground, above its feet.
constexpr float kSightOverFeet = 15.0f;
constexpr std::uint32_t kObject3D = 0x1;
constexpr std::uint32_t kActor = 0x200;

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A direction the camera can take: finite and not zero.
bool UsableDirection(const Vector3& d) { return Finite(d) && d.LengthSquared() > 0.0f; }

// The point of the line through t along d at height h; false when the line is horizontal.
bool PointAtHeight(const Vector3& t, const Vector3& d, float h, Vector3* out)
{
    if (h == t.y) {
        *out = t;
        return true;
    }
    const Vector3 p = t + d;
    if (p.y == t.y) return false;
    const float s = (h - t.y) / (p.y - t.y);
    const Vector3 r(t.x + (p.x - t.x) * s, h, t.z + (p.z - t.z) * s);
    if (!Finite(r)) return false;
    *out = r;
    return true;
}

// The controller's keys, looked up by name once: ReadCameraInput runs every frame, and a lookup by
// name compares it with the name table's entries one by one (2 % of the demo's main thread did
// nothing else).
struct CameraKeys {
    int left, right, up, down;
    int zoomIn[3], zoomOut[3];
    int pitchUp, pitchDown, turnLeft, turnRight;
};

const CameraKeys& Keys()
{
    static const CameraKeys keys{
        Keyboard::KeyCode("left"),
        Keyboard::KeyCode("right"),
        Keyboard::KeyCode("up"),
        Keyboard::KeyCode("down"),
        {Keyboard::KeyCode("z"), Keyboard::KeyCode("equal"), Keyboard::KeyCode("nplus")},
        {Keyboard::KeyCode("a"), Keyboard::KeyCode("kminus"), Keyboard::KeyCode("nminus")},
        Keyboard::KeyCode("pageup"),
        Keyboard::KeyCode("pagedn"),
        Keyboard::KeyCode("point"),
        Keyboard::KeyCode("comma"),
    };
    return keys;
}

bool Down(int code) { return keyboard.IsDown(code); }

bool AnyDown(const int (&codes)[3]) { return Down(codes[0]) || Down(codes[1]) || Down(codes[2]); }

} // namespace

CameraAngles DirToCameraAngles(const Vector3& d)
{
    CameraAngles a;
    a.ry = static_cast<float>(-std::atan2(static_cast<double>(d.x), -static_cast<double>(d.z)));
    const double flat = std::sqrt(static_cast<double>(d.x) * d.x + static_cast<double>(d.z) * d.z);
    a.rx = static_cast<float>(1.570796325 - std::atan2(flat, static_cast<double>(d.y)));
    return a;
}

float DirToYaw(const Vector3& d) { return DirToCameraAngles(d).ry; }

Vector3 CameraAnglesToDir(float rx, float ry)
{
    return Vector3(-std::sin(ry) * std::cos(rx), std::sin(rx), -std::cos(ry) * std::cos(rx));
}

CameraInput ReadCameraInput()
{
    CameraInput in;
    // The frame time in logic ticks with the game's time scale taken out: the camera keeps its
    // speed while the game runs slowed down.
    in.k = static_cast<float>(RealFrameTime() / static_cast<double>(logicTickTime > 0.0f ? logicTickTime : 0.05f));
    if (!std::isfinite(in.k) || in.k < 0.0f) in.k = 0.0f;
    in.modalWindowOpen = ports::Gui().ModalWindowOpen();
    // Started with "-cheat" the developer keys work too.
    in.developer = developerMode || cheatMode;
    in.ctrl = keyboard.IsDown(Keyboard::kCtrl);
    const CameraKeys& keys = Keys();
    in.left = Down(keys.left);
    in.right = Down(keys.right);
    in.up = Down(keys.up);
    in.down = Down(keys.down);
    in.zoomIn = AnyDown(keys.zoomIn);
    in.zoomOut = AnyDown(keys.zoomOut);
    in.pitchUp = Down(keys.pitchUp);
    in.pitchDown = Down(keys.pitchDown);
    in.turnLeft = Down(keys.turnLeft);
    in.turnRight = Down(keys.turnRight);
    in.wheelUp = mouse.WasPressed(Mouse::kWheelUp);
    in.wheelDown = mouse.WasPressed(Mouse::kWheelDown);
    return in;
}

// ------------------------------------------------------------------ the record

GameCamera::GameCamera()
{
    // The pose starts from the angles of (0, -0.8, -1); the standard reset then takes the pitch
    // and height. The stored direction stays (0, 0, -1) until the first update.
    const CameraAngles a = DirToCameraAngles(Vector3(0.0f, -0.8f, -1.0f));
    rx = rxTarget = a.rx;
    ry = ryTarget = a.ry;
    ResetToStandard();
}

void GameCamera::ResetToStandard()
{
    rx = rxTarget = standardRx;
    position.y = standardHeight;
}

void GameCamera::UpdateDirection()
{
    direction = CameraAnglesToDir(rx, ry);
    background.cs.pos = position;
    background.cs.dir = direction;
}

void GameCamera::MarkCurrentViewChanged()
{
    if (Location* current = ActiveLocation()) current->viewChanged = true;
}

void GameCamera::Publish(bool fov)
{
    BackgroundCamera& cs = background.cs;
    cs.pos = position;
    cs.dir = direction;
    if (fov) {
        cs.fov = kFieldOfView;
        const std::int32_t w = GetScreenWidth(), h = GetScreenHeight();
        if (w > 0 && h > 0) cs.aspect = static_cast<float>(h) / static_cast<float>(w);
    }
    background.UpdateCameraAspect();
    if (renderDevice) cs.Apply(renderDevice);
}

void GameCamera::Apply()
{
    UpdateDirection();
    background.UpdateCameraAspect();
    if (renderDevice) background.cs.Apply(renderDevice);
    MarkCurrentViewChanged();
}

bool GameCamera::SaveStandard(const char* path)
{
    std::string native, why;
    if (!path || !*path || !platform::CheckWritePath(path, platform::WriteAccess::Write, native, &why)) {
        console.Printf("Standard camera not saved: %s", path && *path ? why.c_str() : "no file name");
        return false;
    }
    char line[96];
    const int n = std::snprintf(line, sizeof line, "(standardCamRxPoxY %.6f %.3f)\n", static_cast<double>(rx),
                                static_cast<double>(position.y));
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof line) return false;
    std::string error;
    if (!WriteFileAtomic(path, line, static_cast<std::size_t>(n), &error)) {
        console.Printf("Standard camera not saved: %s", error.c_str());
        return false;
    }
    return true;
}

bool GameCamera::LoadStandard(const char* path)
{
    if (!path || !platform::IsInsideRoots(platform::ResolvePath(path)))
        FatalError("Standard camera file \"%s\" lies outside the game and save directories", path ? path : "");
    Parcon parser;
    parser.ParseWhole(path, true);
    // The whole file is read before the pose changes: a list that fails leaves the camera as it was.
    const ParconNode* root = parser.Root();
    float pitch = 0.0f, height = 0.0f;
    bool found = false;
    for (std::size_t i = 1; root && i < root->Count(); ++i) {
        const ParconNode* list = root->At(i);
        const char* name = list ? list->Name() : nullptr;
        if (!name || std::strcmp(name, "standardCamRxPoxY") != 0) continue;
        ParconCursor c(list, 0);
        const float p = c.NextFloat();
        const float h = c.NextFloat();
        if (!std::isfinite(p) || !std::isfinite(h)) continue;
        pitch = p;
        height = h;
        found = true;
    }
    // A file of no pose at all (empty, or some other text) is no standard-camera file.
    if (!found) FatalError("Standard camera file \"%s\" holds no usable \"standardCamRxPoxY\" entry", path);
    standardRx = rx = rxTarget = pitch;
    standardHeight = position.y = height;
    Apply();
    return true;
}

void GameCamera::SetPos(const Vector3& p, bool mark)
{
    if (!Finite(p)) return;
    position = p;
    Publish(true);
    if (mark) MarkCurrentViewChanged();
}

void GameCamera::SetDir(const Vector3& d)
{
    if (!UsableDirection(d)) return;
    const CameraAngles a = DirToCameraAngles(d);
    rx = rxTarget = a.rx;
    ry = ryTarget = a.ry;
    direction = d;
    BackgroundCamera& cs = background.cs;
    cs.dir = direction;
    cs.fov = kFieldOfView;
    const std::int32_t w = GetScreenWidth(), h = GetScreenHeight();
    if (w > 0 && h > 0) cs.aspect = static_cast<float>(h) / static_cast<float>(w);
    if (renderDevice) cs.Apply(renderDevice);
    MarkCurrentViewChanged();
}

Vector3 GameCamera::GetUp() const { return background.cs.up; }

void GameCamera::SetUp(const Vector3& up)
{
    if (!UsableDirection(up)) return;
    background.cs.up = up;
    Publish(true);
    MarkCurrentViewChanged();
}

void GameCamera::SetPosDir(const Vector3& p, const Vector3& d)
{
    if (!Finite(p)) return;
    position = p;
    if (UsableDirection(d)) {
        direction = d;
        const CameraAngles a = DirToCameraAngles(d);
        rx = rxTarget = a.rx;
        ry = ryTarget = a.ry;
    }
    Publish(true);
    MarkCurrentViewChanged();
}

// ------------------------------------------------------------------ target and listener

WorldObject* GameCamera::FindTarget(std::uint32_t typeFlag)
{
    if (targetId < 0) return nullptr;
    LocationObjects* registry = owner ? owner->objects.get() : nullptr;
    WorldObject* object = registry ? registry->Find(targetId, 0) : nullptr;
    if (object && (registry->TypeFlagsOf(object) & typeFlag) != 0) return object;
    targetId = -1;
    return nullptr;
}

WorldObject* GameCamera::GetTargetObject() { return FindTarget(kObject3D); }

WorldObject* GameCamera::GetTargetActor() { return FindTarget(kActor); }

bool GameCamera::TargetEye(Vector3* eye)
{
    WorldObject* target = GetTargetObject();
    if (!target) return false;
    const Vector3 p = owner->objects->PositionOf(target);
    if (!Finite(p)) return false;
    *eye = p + Vector3(0.0f, kTargetEyeRaise, 0.0f);
    return true;
}

Vector3 GameCamera::GetListenerPos()
{
    Vector3 eye;
    if (TargetEye(&eye)) return eye;
    // Where the view ray meets the ground level y = 0; a horizontal view never does, and the eye
    // itself is heard from then.
    const Vector3 far = position + direction * 1000000.0f;
    if (far.y == position.y || position.y == 0.0f) return position;
    const float t = (0.0f - position.y) / (far.y - position.y);
    const Vector3 r(position.x + t * (far.x - position.x), 0.0f, position.z + t * (far.z - position.z));
    return Finite(r) ? r : position;
}

void GameCamera::LookAt(const Vector3* point)
{
    Vector3 t;
    if (point) {
        if (!Finite(*point)) return;
        t = *point;
    } else if (!TargetEye(&t)) {
        return;
    }
    Vector3 eye;
    // A horizontal view never sees the point from another height: the eye stays.
    if (!PointAtHeight(t, direction, t.y + standardHeight - kTargetEyeRaise, &eye)) return;
    SetPos(eye, true);
}

// ------------------------------------------------------------------ the controller

Vector3 GameCamera::GroundPoint() const
{
    Vector3 g;
    ScreenToPlane(&g, static_cast<float>(GetScreenWidth() / 2), static_cast<float>(GetScreenHeight() / 2), 0.0f);
    // Without a device, or for a view that misses the ground, the eye's own foot point.
    if (!renderDevice || !Finite(g)) return Vector3(position.x, 0.0f, position.z);
    return g;
}

void GameCamera::ReadInputMoves(const Location& location, const CameraInput& in, bool hasTarget)
{
    // While the editor carries a game object with ctrl held, the keys move the object instead.
    const bool frozen = in.ctrl && location.editorState.cursor.heldGameObject;
    const float step = kMoveSpeed * in.k;
    if (!hasTarget && !frozen) {
        if (in.left) moveInput.x -= step;
        if (in.right) moveInput.x += step;
        if (in.up) moveInput.z += step;
        if (in.down) moveInput.z -= step;
    }
    if (in.developer) DeveloperZoom(in, frozen);
    if (in.wheelUp) ryTarget += kWheelTurn;
    if (in.wheelDown) ryTarget -= kWheelTurn;
    if (in.turnLeft) ryTarget += kTurnPerTick * in.k;
    if (in.turnRight) ryTarget -= kTurnPerTick * in.k;
}

void GameCamera::DeveloperZoom(const CameraInput& in, bool frozen)
{
    const float hi = maxHeight + heightBase, lo = minHeight + heightBase;
    float d = 0.0f;
    if (in.zoomIn) d -= kMoveSpeed * in.k;
    if (in.zoomOut) d += kMoveSpeed * in.k;
    if (d > 0.0f) d = std::min(d, hi - position.y);
    if (d < 0.0f) d = std::max(d, lo - position.y);
    // Steps of less than a whole unit are dropped (very high frame rates, or a limit close by).
    if (std::isfinite(d) && std::fabs(d) >= 1.0f) {
        const float y0 = position.y;
        position.y += d;
        const Vector3 g = GroundPoint();
        // The camera slides towards the ground point while descending and away while climbing,
        // less so near the top. Below the zoom range the curve's base would be negative: it is
        // held at 0 there, where the slide is the fullest.
        const float a = std::pow(std::max(0.0f, y0 - lo + zoomOffset), 0.15f);
        const float b = std::pow(std::max(0.0f, hi - lo + zoomOffset), 0.15f);
        const float t = 1.0f + 0.015f * d * (1.0f - (b > 0.0f ? a / b : 0.0f));
        position.x = g.x + (position.x - g.x) * t;
        position.z = g.z + (position.z - g.z) * t;
        // The pitch follows the height (the limits without the base).
        const float range = maxHeight - minHeight;
        const float f = range != 0.0f ? (position.y - minHeight) / range : 0.0f;
        rxTarget = -(pitchAtMin + f * (pitchAtMax - pitchAtMin)) * kPi / 180.0f;
    }
    if (!frozen) {
        if (in.pitchUp) rxTarget += kTiltPerTick * in.k;
        if (in.pitchDown) rxTarget -= kTiltPerTick * in.k;
    }
}

void GameCamera::EaseAngles(float k)
{
    rxTarget = std::max(kMinPitch, std::min(rxTarget, 0.0f));
    if (!std::isfinite(rxTarget)) rxTarget = standardRx;
    if (!std::isfinite(ryTarget)) ryTarget = ry;

    const float dx = rxTarget - rx;
    if (std::fabs(0.6f * dx) <= 0.01f)
        rx = rxTarget;
    else
        rx += 0.6f * dx;

    const float dy = ryTarget - ry;
    float s = dy * std::min(0.5f * k, 1.0f);
    s = s >= 0.0f ? std::max(s, 0.005f) : std::min(s, -0.005f);
    if (std::fabs(dy) <= 0.015f)
        ry = ryTarget;
    else
        ry += s;
}

void GameCamera::MoveOverGround()
{
    const Vector3 forward(-std::sin(ry), 0.0f, -std::cos(ry));
    position.x += moveInput.z * forward.x;
    position.z += moveInput.z * forward.z;
    Vector3 right = Vector3::Cross(forward, background.cs.up);
    if (moveInput.x != 0.0f && right.NormalizeSafe()) {
        position.x += moveInput.x * right.x;
        position.z += moveInput.x * right.z;
    }
}

Vector3 GameCamera::TurnPivot(const Location& location) const
{
    // A view close to the horizon meets the ground far away: a turn round that point would swing
    // the eye by thousands of units (the first wheel notch took an editor camera off the meadow,
    // with only sky left to see). Beyond the location's edge the camera turns where it stands.
    const Vector3 g = GroundPoint();
    Vector3 lo, hi;
    location.GetBounds(&lo, &hi);
    const bool hasGround = lo.x < hi.x && lo.z < hi.z;
    if (!hasGround || (g.x >= lo.x && g.x <= hi.x && g.z >= lo.z && g.z <= hi.z)) return g;
    return position;
}

void GameCamera::Orbit(const Location& location, float yawStep, bool hasTarget, const Vector3& eye)
{
    if (yawStep != 0.0f) {
        // The pivot stays in front of the camera while it turns.
        const Vector3 pivot = hasTarget ? eye : TurnPivot(location);
        position = RotatePointY(position, yawStep * 180.0f / kPi, pivot);
    } else {
        // The turn is over: many turns one way must not grow the angle without bound.
        ryTarget = std::fmod(ryTarget, kTwoPi);
        ry = ryTarget;
    }
}

bool GameCamera::SeesOverGround(Location& location, const Vector3& eye, const Vector3& at) const
{
    if (location.GroundBlocksSegment(at, at - Vector3(0.0f, kGroundClearance, 0.0f))) return false;
    Vector3 away = at - eye;
    if (!away.NormalizeSafe()) return true;
    const Vector3 beyond = at + away * kGroundClearance;
    const Vector3 feet = eye - Vector3(0.0f, kTargetEyeRaise - kSightOverFeet, 0.0f);
    return !location.GroundBlocksSegment(eye, beyond) && !location.GroundBlocksSegment(feet, beyond);
}

float GameCamera::GroundLift(Location& location, const Vector3& eye) const
{
    if (!location.HasGround()) return 0.0f;
    const float height = eye.y + standardHeight - kTargetEyeRaise;
    for (float lift = 0.0f;; lift += kLiftStep) {
        const float pitch = std::max(kMinPitch, rx - lift);
        Vector3 at;
        if (!PointAtHeight(eye, CameraAnglesToDir(pitch, ry), height, &at) || SeesOverGround(location, eye, at))
            return lift;
        // Looking straight down the eye stands over the target: nothing steeper is left to try.
        if (pitch <= kMinPitch) return lift;
    }
}

void GameCamera::Follow(Location& location, const Vector3& eye)
{
    const float needed = GroundLift(location, eye);
    // More lift is taken at once, so the eye never sinks into a bank; less comes back gently.
    if (needed >= sightLift || sightLift - needed <= kLiftSnap)
        sightLift = needed;
    else
        sightLift += (needed - sightLift) * kLiftEase;
    if (sightLift > 0.0f) direction = CameraAnglesToDir(std::max(kMinPitch, rx - sightLift), ry);
    Vector3 wanted;
    // A horizontal view never reaches the wanted height: the camera stays where it is.
    if (PointAtHeight(eye, direction, eye.y + standardHeight - kTargetEyeRaise, &wanted)) position = wanted;
}

void GameCamera::KeepInsideBounds(const Location& location, bool hasTarget, const Vector3& eye)
{
    float dx = 0.0f, dz = 0.0f;
    if (position.x < location.mapMinX) dx = location.mapMinX - position.x;
    if (position.x > location.mapMaxX) dx = location.mapMaxX - position.x;
    if (position.z < location.mapMinZ) dz = location.mapMinZ - position.z;
    if (position.z > location.mapMaxZ) dz = location.mapMaxZ - position.z;
    if (dx == 0.0f && dz == 0.0f) return;
    position.x += dx;
    position.z += dz;
    if (!hasTarget) return;
    // Re-aimed at the target from the corrected place; the angles keep their values, so the next
    // frame starts again from them.
    const Vector3 toTarget = eye - position;
    if (!UsableDirection(toTarget)) return;
    const CameraAngles a = DirToCameraAngles(toTarget);
    if (std::fabs(a.rx - rx) > kReaimThreshold || std::fabs(a.ry - ry) > kReaimThreshold)
        direction = CameraAnglesToDir(std::max(kMinPitch, std::min(a.rx, 0.0f)), a.ry);
}

void GameCamera::KeepOverLocation(const Location& location, const Vector3& startPosition)
{
    Vector3 lo, hi;
    location.GetBounds(&lo, &hi);
    if (!(lo.x < hi.x && lo.z < hi.z)) return; // no ground: nothing to keep over
    // The eye may stand beyond the edge as far as it may rise (maxHeight): a small location is
    // seen from outside it, and from there the edge stays in view looking down at 45 degrees or
    // more (or once the camera is turned towards it).
    const Vector3 margin(maxHeight, 0.0f, maxHeight);
    lo -= margin;
    hi += margin;
    // Outside a coordinate may only come back: it stays where the frame began, or at the limit
    // when it began inside.
    auto keep = [](float& v, float start, float min, float max) {
        if (v > max && v > start) v = std::max(start, max);
        if (v < min && v < start) v = std::min(start, min);
    };
    keep(position.x, startPosition.x, lo.x, hi.x);
    keep(position.z, startPosition.z, lo.z, hi.z);
}

void GameCamera::SmoothFollow(const Vector3& inputPosition)
{
    const Vector3 v = position - inputPosition;
    const float length = v.Length();
    if (length < 1.0f) return;
    if (length * 0.1f < 1.0f)
        position = inputPosition + v * (1.0f / length);
    else
        position = inputPosition + v * 0.1f;
}

void GameCamera::Update(Location& location) { Update(location, ReadCameraInput()); }

void GameCamera::Update(Location& location, const CameraInput& in)
{
    const float k = std::isfinite(in.k) && in.k >= 0.0f ? in.k : 0.0f;
    CameraInput input = in;
    input.k = k;
    // Keys the editors take this frame are theirs alone.
    location.WithholdEditorKeys(input);

    Vector3 eye;
    const bool hasTarget = !editorEnabled && locationUpdateEnabled && TargetEye(&eye);
    const Vector3 startPosition = position;
    const float startRx = rx, startRy = ry;
    moveInput = Vector3();

    if (userControl && !input.modalWindowOpen) ReadInputMoves(location, input, hasTarget);
    EaseAngles(k);
    const float yawStep = startRy - ry;
    MoveOverGround();
    Orbit(location, yawStep, hasTarget, eye);
    if (editorEnabled) KeepOverLocation(location, startPosition);

    if (rx != startRx || ry != startRy || Vector3::Distance(position, startPosition) > kViewChangeDistance)
        MarkCurrentViewChanged();
    const Vector3 inputPosition = position;
    direction = CameraAnglesToDir(rx, ry);
    moveInput = Vector3();

    if (hasTarget)
        Follow(location, eye);
    else
        sightLift = 0.0f;
    if (!editorEnabled) {
        KeepInsideBounds(location, hasTarget, eye);
        const Vector3 settled = position;
        // Orbiting is immediate: no smoothing while the yaw changes.
        if (yawStep == 0.0f) SmoothFollow(inputPosition);
        // On its way the eye may cut through a bank the settled pose clears (the pose a location
        // was entered with, a turn behind a rise): it takes the settled pose at once instead.
        if (hasTarget && position != settled && !SeesOverGround(location, eye, position)) position = settled;
    }

    if (Vector3::Distance(position, lastPosition) > kViewChangeDistance || direction != lastDirection)
        location.viewChanged = true;
    lastPosition = position;
    lastDirection = direction;
    Publish(false);
}
