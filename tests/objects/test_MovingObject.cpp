// MovingObject: turning toward a target heading, straight moves through the registry's pass with
// their start, update and stop events, the stop handler keeping a movement, moves that have no
// direction or no walk-area record, and the script methods.
#include <gtest/gtest.h>

#include "LocationTestUtil.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "core/engine/FrameTiming.h"
#include "core/engine/ObjectsPort.h"
#include "core/script/ScriptArgs.h"
#include "location/Location.h"
#include "objects/MovingObject.h"
#include "objects/ObjectRegistry.h"
#include "objects/ObjectsSubsystem.h"
#include "tests/TestUtil.h"
#include "tests/core/script/HostTestUtil.h"

namespace {

MovingObject* movingTarget = nullptr;

int GoOnMover(lua_State* L)
{
    const ScriptArgs args(L, "go");
    if (args.Type(1) != LUA_TSTRING) args.Error(1);
    ScriptMethod* m = movingTarget->FindScriptMethod(lua_tostring(L, 1));
    if (!m) ScriptRaiseError(L, "no method %s", lua_tostring(L, 1));
    return CallScriptMethod(L, movingTarget, m, 2);
}

class MovingObjectTest : public scripttest::ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        ports::SetObjectsPort(&subsystem);
        Object::InstallScriptMethods();
        scriptMethods.RegisterAll();
        RegisterScriptFunction(L, "go", GoOnMover);
        cwd = std::make_unique<testutil::ScopedCwd>(dir.path());
        std::string error;
        ASSERT_TRUE(objtest::WriteSmallLocation(&error)) << error;
        location = std::make_unique<Location>();
        location->Load(objtest::kSmallLocation);
        registry = dynamic_cast<ObjectRegistry*>(location->objects.get());
        ASSERT_NE(registry, nullptr);
        auto owned = std::make_unique<MovingObject>();
        mover = owned.get();
        registry->Add(std::move(owned));
        mover->SetPosition(Vector3(100, 0, 100));
        movingTarget = mover;
        actFrameTime = 0.05;
        ASSERT_EQ(Run("starts, updates, stops = 0, 0, 0\n"
                      "function Started(id, state) starts = starts + 1; startState = state end\n"
                      "function Updated(id, state) updates = updates + 1 end\n"
                      "function Stopped(id, state) stops = stops + 1; stopState = state; stopId = id end\n"
                      "go('evOnStartMoving', 'Started'); go('evOnUpdateMoving', 'Updated');"
                      "go('evOnStopMoving', 'Stopped')"),
                  0);
    }
    void TearDown() override
    {
        location.reset();
        cwd.reset();
        movingTarget = nullptr;
        scriptMethods.Clear();
        ports::SetObjectsPort(nullptr);
        ScriptFixture::TearDown();
    }
    std::string Text(const char* global)
    {
        lua_getglobal(L, global);
        std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : "nil";
        lua_pop(L, 1);
        return s;
    }

    ObjectsSubsystem subsystem;
    testutil::TempDir dir;
    std::unique_ptr<testutil::ScopedCwd> cwd;
    std::unique_ptr<Location> location;
    ObjectRegistry* registry = nullptr;
    MovingObject* mover = nullptr;
};

} // namespace

TEST_F(MovingObjectTest, TurningSlowsWithinTheLastQuarterButNotBelowThirtyPercent)
{
    mover->rotateSpeed = 180.0f; // 9 degrees per frame of 0.05 s
    struct Case {
        float away, firstStep;
    } cases[] = {{100.0f, 9.0f}, {45.0f, 4.5f}, {10.0f, 2.7f}, {-100.0f, -9.0f}};
    for (const Case& c : cases) {
        mover->currentHeading = 0.0f;
        mover->targetHeading = c.away;
        mover->UpdateTurning();
        EXPECT_NEAR(mover->currentHeading, c.firstStep, 1e-4f) << c.away;
        int frames = 0;
        while (mover->currentHeading != mover->targetHeading && frames < 100) {
            mover->UpdateTurning();
            ++frames;
        }
        EXPECT_EQ(mover->currentHeading, c.away) << c.away; // snaps onto the target at the end
        EXPECT_LT(frames, 100);
    }
    mover->rotateSpeed = 0.0f;
    mover->targetHeading = 30.0f;
    for (int i = 0; i < 10; ++i) registry->UpdateAll(false);
    ASSERT_EQ(Run("rotating = go('isRotating')"), 0);
    EXPECT_EQ(Number("rotating"), 1);
    ASSERT_EQ(Run("go('rotate', 0, 1); rotating = go('isRotating'); a = go('angle')"), 0);
    EXPECT_TRUE(Text("rotating") == "nil");
    EXPECT_EQ(Number("a"), 30.0);
}

TEST_F(MovingObjectTest, TurningWrapsHeadingsBeyondAFullCircleOnly)
{
    struct Case {
        float current, target, speed, expected;
    } cases[] = {{715.0f, 0.0f, 180.0f, 357.7f},
                 {-700.0f, 0.0f, 180.0f, -342.7f},
                 {400.0f, 30.0f, 0.0f, 40.0f},
                 {-20.0f, -100.0f, 180.0f, -28.0f},
                 {90.0f, 89.9999924f, 0.0f, 90.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        mover->rotateSpeed = c.speed;
        mover->currentHeading = c.current;
        mover->targetHeading = c.target;
        mover->UpdateTurning();
        EXPECT_NEAR(mover->currentHeading, c.expected, 1e-3f);
        EXPECT_NEAR(mover->angle, c.expected, 1e-3f);
    }
}

TEST_F(MovingObjectTest, TargetDirectionsGiveTheirAnglesInAnyOrder)
{
    struct Case {
        Vector3 direction;
        float angle;
    } cases[] = {{Vector3(1, 0, 0), 0.0f}, {Vector3(0, 0, 1), 90.0f},   {Vector3(1, 0, 0), 0.0f},
                 {Vector3(1, 0, 0), 0.0f}, {Vector3(-1, 0, 0), 180.0f}, {Vector3(0, 0, -2), -90.0f},
                 {Vector3(0, 0, 1), 90.0f}};
    for (const Case& c : cases) {
        mover->targetHeading = 12345.0f;
        mover->SetTargetDirection(c.direction);
        const float a = std::fmod(mover->targetHeading - c.angle + 720.0f, 360.0f);
        EXPECT_NEAR(std::min(a, 360.0f - a), 0.0f, 1e-3f) << c.angle;
    }
}

TEST_F(MovingObjectTest, StraightMoveArrivesOnItsThirdFrameWithOneStop)
{
    ASSERT_TRUE(mover->MoveTo(Vector3(112, 0, 100), 100.0f, 0.2f, true));
    EXPECT_EQ(Number("starts"), 1);
    EXPECT_EQ(Text("startState"), "MOVE");
    const float expected[] = {105.0f, 110.0f, 112.0f};
    for (float x : expected) {
        registry->UpdateAll(false);
        EXPECT_NEAR(mover->position.x, x, 1e-3f);
    }
    EXPECT_EQ(mover->movingState, MovingObject::kIdle);
    EXPECT_EQ(Number("stops"), 1);
    EXPECT_EQ(Text("stopState"), "MOVE");
    EXPECT_EQ(Number("stopId"), mover->scriptId);
    EXPECT_EQ(Number("updates"), 3);
    registry->UpdateAll(false);
    EXPECT_EQ(Number("stops"), 1);
}

TEST_F(MovingObjectTest, StopHandlerKeepingTheMoveIsAskedEveryFrame)
{
    ASSERT_EQ(Run("function Stopped(id, state) stops = stops + 1; go('stopMovingOnEnd', 0) end"), 0);
    ASSERT_TRUE(mover->MoveTo(Vector3(103, 0, 100), 100.0f, 0.2f, true));
    for (int i = 0; i < 4; ++i) registry->UpdateAll(false);
    EXPECT_EQ(mover->movingState, MovingObject::kMove);
    EXPECT_EQ(Number("stops"), 4);
    // The answer stays what the handler last set until it lets the move end.
    ASSERT_EQ(Run("function Stopped(id, state) stops = stops + 1; go('stopMovingOnEnd', 1) end"), 0);
    registry->UpdateAll(false);
    EXPECT_EQ(mover->movingState, MovingObject::kIdle);
}

TEST_F(MovingObjectTest, MovesWithoutADirectionOrARecord)
{
    // To the point it stands on: it arrives at once, stops once and keeps a finite heading.
    const float heading = mover->targetHeading;
    ASSERT_TRUE(mover->MoveTo(mover->position, 100.0f, 0.2f, true));
    EXPECT_EQ(mover->movingState, MovingObject::kIdle);
    EXPECT_EQ(Number("starts"), 1);
    EXPECT_EQ(Number("stops"), 1);
    EXPECT_EQ(mover->targetHeading, heading);
    mover->TurnToPoint(mover->position);
    EXPECT_EQ(mover->targetHeading, heading);

    // Without a location there is no walk-area record: the move and the walk are refused, and a
    // turn aims from the object's own position.
    MovingObject loose;
    loose.SetPosition(Vector3(0, 0, 0));
    EXPECT_FALSE(loose.MoveTo(Vector3(10, 0, 0), 100.0f, 0.2f, true));
    EXPECT_FALSE(loose.WalkTo(Vector3(10, 0, 0), 100.0f, 0.2f, true));
    EXPECT_EQ(loose.movingState, MovingObject::kIdle);
    loose.TurnToPoint(Vector3(0, 0, 10));
    EXPECT_TRUE(std::isfinite(loose.targetHeading));
    EXPECT_NEAR(std::fmod(loose.targetHeading + 360.0f, 360.0f), 90.0f, 1e-3f);
}

// The walk-area place lies in the object; the location's area lists it while the object stands on
// the area and never keeps it once the object leaves the area, another location or the world.
TEST_F(MovingObjectTest, TheWalkPlaceIsHeldInTheObjectAndListedByTheArea)
{
    const auto listed = [](const Area& area, const AreaPosition* p) {
        for (const AreaPosition* q = area.Positions(); q; q = q->next)
            if (q == p) return true;
        return false;
    };
    const auto inside = [](const MovingObject& o, const AreaPosition* p) {
        const auto* begin = reinterpret_cast<const char*>(&o);
        const auto* at = reinterpret_cast<const char*>(p);
        return at >= begin && at < begin + sizeof(MovingObject);
    };
    // Points off the cells' edges and diagonals, so the ground probes find one triangle.
    mover->SetPosition(Vector3(-63, 0, -37));
    AreaPosition* place = mover->areaPosition;
    ASSERT_NE(place, nullptr);
    EXPECT_TRUE(inside(*mover, place));
    EXPECT_TRUE(listed(location->area, place));
    ASSERT_TRUE(mover->WalkTo(Vector3(58, 0, 41), 100.0f, 0.2f, true));
    registry->UpdateAll(false);
    EXPECT_EQ(mover->areaPosition, place);
    EXPECT_EQ(place->path, &mover->Path());

    mover->Unlink(); // off the location's grids and walk area
    EXPECT_EQ(mover->areaPosition, nullptr);
    EXPECT_FALSE(listed(location->area, place));
    mover->SetPosition(Vector3(-63, 0, -37)); // back: the same place, listed once, no path
    EXPECT_EQ(mover->areaPosition, place);
    EXPECT_EQ(place->listedIn, &location->area);
    EXPECT_EQ(place->path, nullptr);
    location->area.UnlistPosition(*place);
    location->area.ListPosition(*place);
    EXPECT_EQ(location->area.Positions(), place);

    // A mover that goes while it walks, and one whose location goes first.
    auto walker = std::make_unique<MovingObject>();
    walker->SetLocation(location.get());
    walker->SetPosition(Vector3(-37, 0, 63));
    ASSERT_TRUE(walker->WalkTo(Vector3(58, 0, 41), 100.0f, 0.2f, true));
    const AreaPosition* gone = walker->areaPosition;
    EXPECT_TRUE(listed(location->area, gone));
    walker.reset();
    EXPECT_FALSE(listed(location->area, gone));
    EXPECT_TRUE(listed(location->area, place));
    location->area.ResnapPositions(); // walks the list: nothing in it points into freed objects

    MovingObject survivor;
    {
        Location other;
        other.Load(objtest::kSmallLocation);
        survivor.SetLocation(&other);
        survivor.SetPosition(Vector3(-63, 0, -37));
        ASSERT_NE(survivor.areaPosition, nullptr);
        EXPECT_TRUE(listed(other.area, survivor.areaPosition));
        survivor.SetLocation(nullptr);
    }
    EXPECT_EQ(survivor.areaPosition->listedIn, nullptr);
}

TEST_F(MovingObjectTest, ScriptMethods)
{
    struct Case {
        float from, by, to;
    } rotations[] = {{350.0f, 30.0f, 20.0f}, {10.0f, -400.0f, -30.0f}};
    for (const Case& c : rotations) {
        mover->targetHeading = c.from;
        ASSERT_EQ(Run("go('rotate', " + std::to_string(c.by) + ")"), 0);
        EXPECT_NEAR(mover->targetHeading, c.to, 1e-3f);
    }
    struct State {
        int value;
        const char* name;
    } states[] = {{0, "idle"}, {1, "move"}, {2, "walk"}, {3, "unknow"}};
    for (const State& s : states) {
        mover->movingState = s.value;
        ASSERT_EQ(Run("state = go('movingState')"), 0);
        EXPECT_EQ(Text("state"), s.name);
    }
    mover->movingState = MovingObject::kIdle;
    ASSERT_EQ(Run("go('stopMoving'); moving = go('isMoving'); speed = go('movingSpeed', 7.5)"), 0);
    EXPECT_EQ(Number("stops"), 1); // fired on an idle object too
    EXPECT_EQ(Text("moving"), "nil");
    EXPECT_EQ(Number("speed"), 7.5);
    ASSERT_EQ(Run("go('evOnStopMoving', 'Stopped', 1); go('stopMoving'); go('stopMoving')"), 0);
    EXPECT_EQ(Number("stops"), 2); // a once handler fires once
    // place: a position goes through the walk area; an unknown point name moves nothing.
    ASSERT_EQ(Run("go('place', {x = 12, y = 0, z = 31})"), 0);
    EXPECT_NEAR(mover->position.x, 12.0f, 1e-4f);
    EXPECT_NEAR(mover->position.z, 31.0f, 1e-4f);
    ASSERT_NE(mover->areaPosition, nullptr);
    EXPECT_EQ(mover->areaPosition->walkFilter & 0x121, 0x121);
    ASSERT_EQ(Run("go('place', 'nowhere')"), 0);
    EXPECT_NEAR(mover->position.x, 12.0f, 1e-4f);
    ASSERT_EQ(Run("go('rotateToPoint', {x = 12, y = 0, z = 41}, 1); a = go('angle')"), 0);
    EXPECT_NEAR(std::fmod(Number("a") + 360.0, 360.0), 90.0, 1e-3);
}

TEST_F(MovingObjectTest, RotateToPointTakesAPointNameAsPlaceDoes)
{
    objtest::AddPoint(*location, "gate", Vector3(100, 0, 150));
    SceneLocation* const before = mover->owner;
    mover->owner = location.get(); // the location whose points the names are
    struct Case {
        const char* target;
        float heading; // after the turn; unchanged for a name no point has
    };
    // clang-format off
    const Case cases[] = {
        {"{x = 150, y = 0, z = 100}", 0.0f}, {"'gate'", 90.0f}, {"{x = 50, y = 0, z = 100}", 180.0f},
        {"'GATE'", 90.0f}, {"'nowhere'", 90.0f}, {"'gate'", 90.0f},
    };
    // clang-format on
    for (const Case& c : cases) {
        ASSERT_EQ(Run(std::string("go('rotateToPoint', ") + c.target + ", 1); a = go('angle')"), 0)
            << c.target << ": " << ErrorLog();
        EXPECT_NEAR(std::remainder(Number("a") - c.heading, 360.0), 0.0, 1e-3) << c.target << ": " << Number("a");
    }
    // Without "now" the target heading is set and the turn follows in the updates.
    mover->targetHeading = mover->currentHeading = 0.0f;
    ASSERT_EQ(Run("go('rotateToPoint', 'gate')"), 0) << ErrorLog();
    EXPECT_NEAR(mover->targetHeading, 90.0f, 1e-3f);
    EXPECT_NEAR(mover->currentHeading, 0.0f, 1e-3f);
    // Anything but a vector or a text is the dispatcher's argument error.
    EXPECT_NE(Run("go('rotateToPoint', print)"), 0);
    std::string all;
    for (const std::string& line : scripttest::Console().lines) all += line + "\n";
    EXPECT_NE(all.find("rotateToPoint"), std::string::npos) << all;
    mover->owner = before;
}

TEST_F(MovingObjectTest, CopiesAndSavedStates)
{
    mover->rotateSpeed = 45.0f;
    mover->movingSpeed = 3.0f;
    mover->targetHeading = 12.0f;
    ASSERT_TRUE(mover->MoveTo(Vector3(150, 0, 100), 10.0f, 0.2f, true));
    auto copy = mover->Clone();
    auto* c = dynamic_cast<MovingObject*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->rotateSpeed, 45.0f);
    EXPECT_EQ(c->movingState, MovingObject::kIdle);
    EXPECT_FALSE(c->onStopMoving.HasFunction());

    auto record = mover->CreateStateRecord();
    mover->SaveState(*record);
    MovingObject restored;
    restored.RestoreState(*record);
    EXPECT_EQ(restored.movingState, MovingObject::kMove);
    EXPECT_EQ(restored.destination.x, 150.0f);
    EXPECT_EQ(restored.movingSpeed, 10.0f);
    EXPECT_EQ(restored.targetHeading, mover->targetHeading);
}

TEST_F(MovingObjectTest, WalkFollowsThePlannedPathToItsGoal)
{
    ASSERT_TRUE(location->WalkAreaReady());
    // Points off the cells' edges and diagonals, so the ground probes find one triangle.
    mover->SetPosition(Vector3(-63, 0, -37));
    ASSERT_NE(mover->areaPosition, nullptr);
    ASSERT_NE(mover->areaPosition->triangle, nullptr);
    ASSERT_TRUE(mover->WalkTo(Vector3(58, 0, 41), 100.0f, 0.2f, true));
    EXPECT_EQ(mover->movingState, MovingObject::kWalk);
    EXPECT_GE(mover->Path().count, 2);
    EXPECT_EQ(Text("startState"), "WALK");
    for (int i = 0; i < 100 && mover->movingState != MovingObject::kIdle; ++i) registry->UpdateAll(false);
    EXPECT_EQ(mover->movingState, MovingObject::kIdle);
    EXPECT_NEAR(mover->position.x, 58.0f, 0.1f);
    EXPECT_NEAR(mover->position.z, 41.0f, 0.1f);
    EXPECT_EQ(Number("stops"), 1);
    EXPECT_EQ(Text("stopState"), "WALK");
    EXPECT_GT(Number("updates"), 1);

    // Off the walk area there is no ground to walk to: refused, the state unchanged.
    EXPECT_FALSE(mover->WalkTo(Vector3(5000, 0, 5000), 100.0f, 0.2f, true));
    EXPECT_EQ(mover->movingState, MovingObject::kIdle);
}
