// The game camera: the eye through which a location is drawn, and its per-frame controller.
//
// The camera keeps a position, a view direction and the two angles the direction is built from
// (pitch rx, below zero looking down; yaw ry, 0 looking along -z, positive turning the view
// towards -x), a standard pitch and height it can be reset to, and the id of the game object it
// follows (the hero). It publishes its view into the Background's camera, which applies it to the
// render device with a field of view of 45 degrees. Update, once per rendered frame, reads the
// keys and the wheel, eases the angles towards their targets, orbits, follows the target from
// the standard height, keeps inside the location's playable bounds and publishes the view. With
// the location editor on it follows no one and the playable bounds are off; the keys then move the
// eye freely over the location's ground and up to maxHeight beyond its edge, never further (what
// the keys cannot do, a script's CameraPosDir may: a camera placed further out is left where it
// is, and only kept from going further).
//
// Owned by its Location (a member); `owner` is set by the location. The camera holds no resources.
//
// Failure: directions that are zero or not finite and positions that are not finite are ignored
// (the pose stays); a view that never reaches the height it is asked for (a horizontal view)
// leaves the position where it is. SaveStandard refuses paths outside the game and save
// directories; LoadStandard raises the parser's error for a missing file or value, and refuses
// such paths with an Exception.
#pragma once

#include <cstdint>

#include "core/math/Matrix.h"

class Location;
class WorldObject;

// Pitch and yaw of a view direction (need not be normalised): yaw = -atan2(x, -z), pitch =
// 1.570796325 - atan2(sqrt(x x + z z), y). A zero vector gives pitch 1.570796325, yaw 0.
struct CameraAngles {
    float rx = 0.0f;
    float ry = 0.0f;
};
CameraAngles DirToCameraAngles(const Vector3& direction);
float DirToYaw(const Vector3& direction);
// The unit view direction of a pitch and yaw: (-sin ry cos rx, sin rx, -cos ry cos rx).
Vector3 CameraAnglesToDir(float rx, float ry);

// What the controller reads of the player in one frame (ReadCameraInput takes it from the
// keyboard, the mouse, the frame time and the GUI).
struct CameraInput {
    float k = 1.0f; // the frame's time step in logic ticks, game time scale taken out
    bool modalWindowOpen = false;
    bool developer = false; // the developer zoom and pitch keys work
    bool ctrl = false;
    bool left = false, right = false, up = false, down = false;
    bool zoomIn = false;                      // z, equal, nplus: down
    bool zoomOut = false;                     // a, kminus, nminus: up
    bool pitchUp = false, pitchDown = false;  // pageup, pagedn
    bool turnLeft = false, turnRight = false; // point, comma
    bool wheelUp = false, wheelDown = false;
};
CameraInput ReadCameraInput();

class GameCamera {
public:
    static constexpr float kFieldOfView = 45.0f;
    static constexpr float kTargetEyeRaise = 55.0f; // the followed object's eye above its feet
    static constexpr float kDefaultStandardRx = -0.686425f;
    static constexpr float kDefaultStandardHeight = 250.0f;
    static constexpr float kMinPitch = -1.57f;
    // The eye keeps this much free of the ground: below it and along the line to the target.
    static constexpr float kGroundClearance = 25.0f;

    GameCamera();
    GameCamera(const GameCamera&) = delete;
    GameCamera& operator=(const GameCamera&) = delete;

    // Pitch (rx and its target) and height back to the standard pair; nothing is published.
    void ResetToStandard();
    // Rebuilds the direction from the angles and writes position and direction into the
    // Background's camera (without applying it).
    void UpdateDirection();
    // UpdateDirection, fitted to the viewport, applied; the view is marked changed.
    void Apply();
    // Writes "(standardCamRxPoxY <pitch> <height>)" with the current pitch and height, replacing
    // the file whole. False (with a console message) when the path lies outside the game and save
    // directories or the file cannot be written.
    bool SaveStandard(const char* path);
    // Reads the standard pair from such a file (the last "standardCamRxPoxY" list wins) into the
    // standard pair and the current pose, then Apply. A missing file or value is the parser's
    // error; a path outside the game and save directories, a file that cannot be read whole
    // (cut short, ended early by a stray bracket) and one without a usable "standardCamRxPoxY"
    // list are an Exception naming it; the camera then stays as it was.
    bool LoadStandard(const char* path);

    const Vector3& GetPos() const { return position; }
    // The eye moves; published with field of view and aspect. mark: the view is marked changed
    // (the map picture moves the eye for its own drawing without).
    void SetPos(const Vector3& p, bool mark);
    const Vector3& GetDir() const { return direction; }
    // The direction as given (not normalised) with the angles and their targets taken from it.
    void SetDir(const Vector3& d);
    Vector3 GetUp() const;
    void SetUp(const Vector3& up);
    void SetPosDir(const Vector3& p, const Vector3& d);

    // The followed object when it is a 3D object (type flag 1) / an actor (0x200) of the owner's
    // registry; null otherwise, and then the target is dropped (targetId -1).
    WorldObject* GetTargetObject();
    WorldObject* GetTargetActor();
    // The point positional sound is heard from: the followed object's eye, else where the view
    // meets the ground level y = 0 (the eye itself when the view is horizontal).
    Vector3 GetListenerPos();
    // Moves the eye along the view line so that it looks at the point (null: the followed
    // object's eye) from the standard height; nothing without a point or target.
    void LookAt(const Vector3* point);

    // The per-frame controller (input from ReadCameraInput).
    void Update(Location& location);
    // The same with the input given (tests, replays).
    void Update(Location& location, const CameraInput& input);

    // Writes the pose and, with fov, the field of view and aspect into the Background's camera,
    // fits it to the viewport and applies it to the device.
    void Publish(bool fov);

    float maxHeight = 500.0f;
    float minHeight = 30.0f;
    float zoomOffset = 30.0f;
    float heightBase = 0.0f;
    float pitchAtMax = 45.0f; // degrees down at maxHeight
    float pitchAtMin = 30.0f; // degrees down at minHeight
    bool userControl = true;
    std::int32_t targetId = -1;
    Vector3 position{0.0f, 250.0f, 400.0f};
    Vector3 lastPosition{0.0f, 250.0f, 400.0f};
    Vector3 direction{0.0f, 0.0f, -1.0f};
    Vector3 lastDirection{0.0f, 0.0f, -1.0f};
    Vector3 moveInput;
    float rx = kDefaultStandardRx;
    float ry = 0.0f;
    float rxTarget = kDefaultStandardRx;
    float ryTarget = 0.0f;
    float standardRx = kDefaultStandardRx;
    float standardHeight = kDefaultStandardHeight;
    // How much steeper than rx the follow view is now, so that the ground stays out of it.
    float sightLift = 0.0f;
    Location* owner = nullptr;

private:
    bool TargetEye(Vector3* eye);
    WorldObject* FindTarget(std::uint32_t typeFlag);
    void MarkCurrentViewChanged();
    // Where the eye ray through the screen centre meets y = 0 under the view applied now; the
    // eye itself when the view does not reach the ground.
    Vector3 GroundPoint() const;
    void ReadInputMoves(const Location& location, const CameraInput& in, bool hasTarget);
    void DeveloperZoom(const CameraInput& in, bool frozen);
    void EaseAngles(float k);
    void MoveOverGround();
    void Orbit(const Location& location, float yawStep, bool hasTarget, const Vector3& eye);
    // What a turn without a target goes round: the ground point ahead while it lies on the
    // location's ground (or the location has none), else the eye itself.
    Vector3 TurnPivot(const Location& location) const;
    // The eye on the view line through the target's eye at the standard height, the view taken
    // steeper by sightLift (brought up to date here).
    void Follow(Location& location, const Vector3& eye);
    // The extra pitch, in steps, at which the followed view sees the target over the ground (0
    // without ground in the way, or without a grid).
    float GroundLift(Location& location, const Vector3& eye) const;
    // Whether an eye at `at` stands clear of the ground and sees the target (its eye and its feet)
    // over it.
    bool SeesOverGround(Location& location, const Vector3& eye, const Vector3& at) const;
    void KeepInsideBounds(const Location& location, bool hasTarget, const Vector3& eye);
    // In the editor: the frame's moves never carry the eye further out than maxHeight beyond the
    // location's ground.
    void KeepOverLocation(const Location& location, const Vector3& startPosition);
    void SmoothFollow(const Vector3& inputPosition);
};
