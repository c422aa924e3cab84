// `MovingObject`: the destroyable object that moves by itself (type string "MovingObject", class
// bit 0x100): straight to a point (MOVE) or along a path the location plans over its walk area
// (WALK), turning its heading toward a target heading at its turning speed. It fires script
// events when a movement starts, at every movement step and when it stops; the stop handler may
// keep the movement going (stopMovingOnEnd 0), and is then fired again every frame.
//
// Headings are degrees; heading a looks along (cos a, 0, sin a).
//
// Failures: a walk without a location, walk area or walk triangle, a failed ground probe or a
// failed path plan answers false and leaves the state as it was; a straight move without a
// walk-area record (no location) is refused. A move to the point the object stands on arrives at
// once and runs the stop handling, since it has no direction. Turning toward a point uses the
// object's own position when it has no walk-area record.
#pragma once

#include <cstdint>
#include <memory>

#include "location/AreaPosition.h"
#include "objects/ToDestroy.h"

struct AreaTriangle;

// The saved movement of a moving object (its destroyable part before it). A walk is kept by its
// destination and speed: the path is planned again when the object comes back.
struct MovingObjectState : ToDestroyState {
    static constexpr std::uint32_t kMovingFlag = 0x400;
    MovingObjectState() { flags |= kMovingFlag; }
    // After the destroyable lines: movState and ang always; movSpeed, movDest, movDir while the
    // object moves, and stopOnEnd 0 when it moves and will not stop at the end.
    void Write(std::string& out, int indent) const override;
    bool ReadKey(ParconCursor& key) override;
    std::int32_t movingState = 0;
    float currentHeading = 90.0f;
    float targetHeading = 90.0f;
    bool stopMovingOnEnd = true;
    float movingSpeed = 0.0f;
    Vector3 destination;
    Vector3 moveDirection{0.0f, 0.0f, 1.0f};
};

class MovingObject : public ToDestroy {
public:
    static constexpr std::uint32_t kClassBit = 0x100;
    static constexpr std::uint32_t kSaveFlag = 0x400;
    static constexpr int kPathCapacity = 1024;
    enum State { kIdle = 0, kMove = 1, kWalk = 2 };

    MovingObject();
    ~MovingObject() override;

    // ---------------------------------------------------------------- life cycle
    std::unique_ptr<WorldObject> Clone() const override;
    void CopyFrom(const WorldObject& other) override;
    const char* GetClassName() const override { return "MovingObject"; }
    bool ReadKeyword(ParconCursor& record) override;
    ScriptMethod* FindScriptMethod(const char* name) override;
    std::uint32_t GetClassBit() const override { return kClassBit; }
    void Unlink() override;
    void Update() override;

    std::unique_ptr<GameObjectState> CreateStateRecord() const override;
    void SaveState(GameObjectState& record) const override;
    void RestoreState(const GameObjectState& record) override;

    // ---------------------------------------------------------------- movement
    virtual void PlayMoveAnim() {}
    // The actors' hook when a walk begins (nothing here).
    virtual void BeginWalk() {}
    // Fires onStopMoving; true when the movement is to end.
    virtual bool OnStopMoving();
    virtual void OnStartMoving();
    virtual bool IsInMotion() const { return movingState != kIdle; }
    virtual int GetMovingState() const { return movingState; }

    void SetTargetAngle(float degrees) { targetHeading = degrees; }
    void SetTargetDirection(const Vector3& vector);
    void TurnToPoint(const Vector3& point);
    void TurnNow();
    void UpdateTurning();
    // Starts a straight move; false when the object has no walk-area record.
    bool MoveTo(const Vector3& point, float speed, float blend, bool noAnim);
    bool WalkPath(const Vector3& groundPoint, AreaTriangle* triangle, float speed, float blend, bool noAnim);
    bool WalkTo(const Vector3& point, float speed, float blend, bool noAnim);
    // Calls the handler with the id and the state's name; the answer is stopMovingOnEnd after
    // the call, or true when nothing was called.
    bool FireMovingEvent(ScriptEventHandler& handler);
    // "IDLE", "MOVE", "WALK" or "UNKNOW".
    static const char* StateName(int state);
    const PathBuffer& Path() const { return pathBuffer; }

    static void RegisterScriptMethods(ScriptMethodRegistry& registry);
    static void InstallScriptMethods();

    // ---------------------------------------------------------------- fields
    // The fields a frame of a movement reads follow the destroyable part's state on its cache
    // line, and fill three more with the update handler last (asked every frame whether it has a
    // function); the start and stop handlers come after them.
    float movingSpeed = 0.0f;
    // Held in the object: a walk step reads its count and points every frame.
    PathBuffer pathBuffer{kPathCapacity};
    // The walk-area place (areaPosition points here while the object is on a walk area): held
    // beside the path it follows, so that a step reads no allocation of the area's.
    AreaPosition walkPlace;
    std::int32_t movingState = kIdle;
    Vector3 destination;
    Vector3 moveDirection{0.0f, 0.0f, 1.0f};
    bool noMoveAnim = false;
    float rotateSpeed = 0.0f;
    float currentHeading = 90.0f;
    float targetHeading = 90.0f;
    // The last direction SetTargetDirection turned into an angle, and that angle: a walk sets the
    // direction of its path segment every frame, and the segment changes far less often.
    Vector3 targetDirectionSeen;
    float targetDirectionAngle = 0.0f;
    bool targetDirectionValid = false;
    // Half the side, in cells, of the square a path search may cover; kWholeLocation covers any
    // location (no grid side is longer).
    static constexpr std::int32_t kWholeLocation = 1024;
    std::int32_t pathSearchRadius = 12;
    ScriptEventHandler onUpdateMoving;
    ScriptEventHandler onStartMoving, onStopMoving;
    bool stopMovingOnEnd = true;

protected:
    AreaPosition* HeldAreaPosition() override { return &walkPlace; }

private:
    void StopIfAllowed();
    void StepMove(float step);
};
