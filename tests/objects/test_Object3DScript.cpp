// Object3D's script methods through go(id, method, ...) on a generated location: results,
// effects on the object, point names, handlers and the errors of wrong arguments.
#include "Object3DFixture.h"

#include <cmath>
#include <memory>
#include <string>

#include "fx/ParticleEffect.h"
#include "location/AreaPosition.h"
#include "location/WalkArea.h"
#include "models/Cal3DModel.h"
#include "scene/BaseObject.h"
#include "scene/Point.h"
#include "tests/fx/ParticleTestUtil.h"

namespace {

// Each test drives an object through script chunks and then checks both sides, the script's
// globals with Number and IsNil and the object's own fields. Globals last between the chunks of
// one test, so a handler defined in one chunk can be called by a later one.
class Object3DScriptTest : public o3dtest::Object3DFixture {
protected:
    // Runs the chunk with `id` set to the object's id.
    void RunOn(const Object3D& o, const std::string& code)
    {
        // The assignment ends with its own newline, so the chunk may begin with any statement.
        RunOk("id = " + std::to_string(o.scriptId) + "\n" + code);
    }
    // Runs the chunk and answers the error log it left (empty when it succeeded).
    std::string FailOn(const Object3D& o, const std::string& code)
    {
        EXPECT_NE(Run("id = " + std::to_string(o.scriptId) + "\n" + code), 0) << code;
        return ErrorLog();
    }
    // Copies the global's parts into vx, vy and vz, which each call overwrites. The name must hold
    // a table: indexing nil is a script error, so an unset global fails in RunOk before any number
    // is compared.
    void ExpectVectorGlobal(const char* name, const Vector3& want, float tol = 1e-3f)
    {
        RunOk(std::string("vx, vy, vz = ") + name + ".x, " + name + ".y, " + name + ".z");
        EXPECT_NEAR(Number("vx"), want.x, tol) << name;
        EXPECT_NEAR(Number("vy"), want.y, tol) << name;
        EXPECT_NEAR(Number("vz"), want.z, tol) << name;
    }
    void AddPoint(const char* name, const Vector3& at) { objtest::AddPoint(*location, name, at); }
    // Tilts the walk triangle under the object by moving its corners' heights to y = k x + c.
    void TiltTriangle(const Object3D& o, float kx, float kz)
    {
        // A failed ASSERT leaves only this helper, and the calling test goes on with the triangle
        // as it was.
        ASSERT_TRUE(o.areaPosition && o.areaPosition->triangle);
        for (int c = 0; c < 3; ++c) {
            Vector3& v = location->area.vertices[static_cast<std::size_t>(o.areaPosition->triangle->vertex[c])];
            // The height is computed from x and z alone, so a second tilt replaces the first
            // instead of adding to it. The vertices are reached by index in the location's array,
            // so any other triangle that uses the same index tilts as well.
            v.y = kx * v.x + kz * v.z;
        }
    }
};

TEST_F(Object3DScriptTest, EveryMethodIsListedForObject3D)
{
    Object3D& o = AddArm();
    // clang-format off
    const char* names[] = {
        "placePos", "rotate", "anim", "_anim", "alpha", "setPosY", "floatingOn", "floatingOff", "stopAnim",
        "isAnimating", "angle", "scale", "pointInside", "onMouseOver", "onMouseClick", "onTake",
        "evOnMouseOver", "evOnMouseClick", "evOnTake", "evOnEndThrow", "evOnUpdateThrow", "evOnEndAnim",
        "area", "timeRemove", "boxMiddle", "bonePos", "addAnimEvent", "rotateToPoint", "vUp", "vDir",
        "speed", "angUp", "throwAccelerate", "throwAccelerateX", "throwAccelerateY", "toTake", "shadow",
        "updateShadow", "areaAng", "changeAlpha", "throwAngle", "throwUp", "attachModel",
        "removeAttachedModel", "hideAttachedModel", "revealAttachedModel", "animAttachedModel",
        "removeAttachedParticle", "attachedParticle", "stop",
    };
    // clang-format on
    ASSERT_EQ(std::size(names), 50u);
    // Pins the size of the registered table, so a method added there fails here until the list
    // above names it too.
    EXPECT_EQ(Object3D::ScriptMethods()->Count(), 50);
    // The lookup through the object must end at the same entry as the lookup in Object3D's own
    // table. Two null results would also compare equal, which is why the next loop asks for
    // non-null.
    for (const char* name : names)
        EXPECT_EQ(ScriptMethodRegistry::FindMethod(Object3D::ScriptMethods(), name), o.FindScriptMethod(name)) << name;
    for (const char* name : names) EXPECT_NE(o.FindScriptMethod(name), nullptr) << name;
    // GameObject's and Object's methods stay reachable; names are found in any case.
    EXPECT_NE(o.FindScriptMethod("pos"), nullptr);
    EXPECT_NE(o.FindScriptMethod("name"), nullptr);
    EXPECT_NE(o.FindScriptMethod("FLOATINGON"), nullptr);
}

TEST_F(Object3DScriptTest, GettersAndSettersAnswerTheirValues)
{
    Object3D& o = AddArm();
    // One chunk holds all the calls in order, so each getter sees what the setter before it left:
    // a0 is read before alpha changes and a2 after.
    RunOn(o, "a0 = go(id, 'alpha'); a1 = go(id, 'alpha', 0.5); a2 = go(id, 'alpha')\n"
             "s1 = go(id, 'scale', 2); s2 = go(id, 'scale')\n"
             "u1 = go(id, 'angUp', 20); u2 = go(id, 'angUp', 120)\n"
             "t0 = go(id, 'toTake', 0); t1 = go(id, 'toTake', 5); t2 = go(id, 'toTake')\n"
             "h0 = go(id, 'shadow', 0); h2 = go(id, 'shadow', 2)\n"
             "x = go(id, 'throwAccelerate', 5); xx = go(id, 'throwAccelerateX'); xy = go(id, 'throwAccelerateY', 1)\n"
             "go(id, 'updateShadow')");
    EXPECT_DOUBLE_EQ(Number("a0"), 1.0);
    EXPECT_DOUBLE_EQ(Number("a1"), 0.5);
    EXPECT_DOUBLE_EQ(Number("a2"), 0.5);
    EXPECT_FLOAT_EQ(o.alpha, 0.5f);
    EXPECT_DOUBLE_EQ(Number("s1"), 2.0);
    EXPECT_DOUBLE_EQ(Number("s2"), 2.0);
    // The scale has to reach the model as well, not just come back to the script.
    EXPECT_FLOAT_EQ(o.Model()->Scale().x, 2.0f);
    EXPECT_DOUBLE_EQ(Number("u1"), 20.0);
    EXPECT_DOUBLE_EQ(Number("u2"), 89.0); // the up angle stays within -89..89
    EXPECT_TRUE(IsNil("t0"));
    // toTake answers as a flag: 0 gives nil and 5 gives 1. shadow also gives nil for 0 but hands
    // back 2 as 2, so the two must not be given the same return code.
    EXPECT_DOUBLE_EQ(Number("t1"), 1.0);
    EXPECT_DOUBLE_EQ(Number("t2"), 1.0);
    EXPECT_TRUE(IsNil("h0"));
    EXPECT_DOUBLE_EQ(Number("h2"), 2.0);
    // These calls answer nothing, with or without an argument, and assigning from such a call
    // leaves the global nil.
    for (const char* name : {"x", "xx", "xy"}) EXPECT_TRUE(IsNil(name)) << name;
}

TEST_F(Object3DScriptTest, OrientationMethodsTurnTheObject)
{
    Object3D& o = AddArm();
    RunOn(o, "a0 = go(id, 'angle'); go(id, 'rotate', 90); a1 = go(id, 'angle')\n"
             "d = go(id, 'vDir', {x = 1, y = 0, z = 0}); a2 = go(id, 'angle')\n"
             "go(id, 'rotateToPoint', {x = -63, y = 0, z = -30}); a3 = go(id, 'angle')\n"
             "up = go(id, 'vUp', {x = 0, y = 0, z = 1}); up2 = go(id, 'vUp')");
    // The start angle is not fixed, so only the turn is checked. Adding 720 keeps the difference
    // positive before fmod, which would otherwise keep a minus sign: -270 becomes 450 and then 90.
    EXPECT_NEAR(std::fmod(Number("a1") - Number("a0") + 720.0, 360.0), 90.0, 1e-3);
    ExpectVectorGlobal("d", Vector3(1, 0, 0));
    // remainder folds to the nearest multiple of 360, so 359.9999 counts as -0.0001. With fmod it
    // would stay 359.9999 and miss the tolerance around 0.
    EXPECT_NEAR(std::remainder(Number("a2"), 360.0), 0.0, 1e-3);
    EXPECT_NEAR(std::fmod(Number("a3") + 360.0, 360.0), 90.0, 1e-3); // toward +z
    ExpectVectorGlobal("up2", Vector3(0, 0, 1));
}

TEST_F(Object3DScriptTest, PlacementByVectorAndByPointName)
{
    Object3D& o = AddArm();
    AddPoint("gate", Vector3(-58.0f, 0.0f, -33.0f));
    // The y of 30 is given on purpose: the object must end at the walk area's height and not at
    // the one asked for.
    RunOn(o, "go(id, 'placePos', {x = -61, y = 30, z = -39})");
    EXPECT_FLOAT_EQ(o.position.x, -61.0f);
    EXPECT_NEAR(o.position.y, 0.0f, 1e-3f); // on the walk area
    RunOn(o, "go(id, 'placePos', 'gate')");
    EXPECT_FLOAT_EQ(o.position.x, -58.0f);
    EXPECT_FLOAT_EQ(o.position.z, -33.0f);
    // A name that no point has leaves the object where it is.
    RunOn(o, "go(id, 'placePos', 'nowhere', 0, 1); go(id, 'rotateToPoint', 'nowhere')");
    EXPECT_FLOAT_EQ(o.position.x, -58.0f);
    // Starts from a known angle, so that the 90 below can only come from the turn. The object
    // stands at z = -39 and the gate at z = -33 with the same x, so the direction is straight
    // along +z.
    o.SetAngle(0.0f);
    RunOn(o, "go(id, 'placePos', {x = -58, y = 0, z = -39}); go(id, 'rotateToPoint', 'gate'); a = go(id, 'angle')");
    EXPECT_NEAR(std::fmod(Number("a") + 360.0, 360.0), 90.0, 1e-3);
    RunOn(o, "go(id, 'setPosY', 3)");
    // The 3 is an offset of the model above the object's position, not an absolute height.
    EXPECT_NEAR(o.Model()->Position().y, o.position.y + 3.0f, 1e-4f);
}

TEST_F(Object3DScriptTest, SpeedBoxAndBoneQueries)
{
    Object3D& o = AddArm();
    // The step between the two positions is (0, 3, 4), so the speed is 3 along y, 4 along z and 5
    // as a length when no axis is named.
    o.previousPosition = Vector3(1, 2, 3);
    o.currentPosition = Vector3(1, 5, 7);
    // Only the corners needed for the middles are set: 0 and 2 lie diagonally across the bottom at
    // height 0, 4 and 6 across the top at height 4.
    Vector3 corners[8];
    corners[0] = Vector3(0, 0, 0);
    corners[2] = Vector3(2, 0, 2);
    corners[4] = Vector3(0, 4, 0);
    corners[6] = Vector3(2, 4, 2);
    o.SetBoxCorners(corners);
    RunOn(
        o,
        "sy = go(id, 'speed', 'y'); s = go(id, 'speed'); sq = go(id, 'speed', 'q'); sz = go(id, 'speed', 'zz')\n"
        "m = go(id, 'boxMiddle'); b = go(id, 'boxMiddle', 0); t = go(id, 'boxMiddle', 1); o2 = go(id, 'boxMiddle', 2)\n"
        "bone = go(id, 'bonePos', 'arm_1'); none = go(id, 'bonePos', 'leg')\n"
        "inside = go(id, 'pointInside', {x = 1, y = 1, z = 1}); outside = go(id, 'pointInside', {x = 9, y = 1, z = "
        "1})");
    EXPECT_NEAR(Number("sy"), 3.0, 1e-5);
    EXPECT_NEAR(Number("s"), 5.0, 1e-5);
    // A letter that is no axis gives 0 and not an error, while 'zz' below still counts as z.
    EXPECT_DOUBLE_EQ(Number("sq"), 0.0);
    EXPECT_NEAR(Number("sz"), 4.0, 1e-5);
    ExpectVectorGlobal("m", Vector3(1, 2, 1));
    ExpectVectorGlobal("b", Vector3(1, 0, 1));
    ExpectVectorGlobal("t", Vector3(1, 4, 1));
    // The argument is a share of the height, 0 for the bottom and 1 for the top, with the middle
    // as default. It is not held to that range: 2 gives 0 + 2 * 4 = 8, above the box.
    ExpectVectorGlobal("o2", Vector3(1, 8, 1));
    // The expected place is asked of the model itself, so the test does not depend on the arm's
    // pose. The call also fills a direction, which is not needed here.
    Vector3 p, d;
    o.Model()->GetBoneWorld(o.Model()->FindBone("arm_1"), p, d);
    ExpectVectorGlobal("bone", p);
    // A bone name the model lacks answers nil, and the chunk still succeeds.
    EXPECT_TRUE(IsNil("none"));
    (void)d;
}

TEST_F(Object3DScriptTest, AnimationMethods)
{
    Object3D& o = AddArm();
    // The arm has no animation called 'fly'. '_anim' passes over such a name without an error and
    // leaves 'raise' in place, while 'anim' reports it, as checked further down. The event is
    // added last because 'anim' empties the event list.
    RunOn(o, "a = go(id, 'isAnimating'); go(id, 'anim', 'raise', 0, -1, 2); go(id, '_anim', 'fly')\n"
             "go(id, 'addAnimEvent', 0.5, 'Tick')");
    // The arm is already animating when it has just been added, before the script starts anything.
    EXPECT_DOUBLE_EQ(Number("a"), 1.0);
    EXPECT_EQ(o.animName, "raise");
    EXPECT_FLOAT_EQ(o.animSpeed, 2.0f);
    ASSERT_EQ(o.scriptAnimEvents.size(), 1u);
    EXPECT_EQ(o.scriptAnimEvents[0].function, "Tick");
    RunOn(o, "go(id, 'stopAnim'); n = go(id, 'isAnimating')");
    EXPECT_TRUE(IsNil("n"));
    // An animation the model does not have is the script's error, naming it.
    const std::string log = FailOn(o, "go(id, 'anim', 'fly')");
    EXPECT_NE(log.find("Cannot find animation- fly"), std::string::npos) << log;
    // The refused start must not overwrite the name of the last good one, which also outlives
    // stopAnim.
    EXPECT_EQ(o.animName, "raise");
}

TEST_F(Object3DScriptTest, StartingANamedAnimationClearsTheScriptsAnimationEvents)
{
    Object3D& o = AddArm();
    RunOn(o, "go(id, 'addAnimEvent', 0.5, 'Tick'); go(id, 'addAnimEvent', 1, 'Tock')");
    EXPECT_EQ(o.scriptAnimEvents.size(), 2u);
    RunOn(o, "go(id, 'anim', 'raise')");
    EXPECT_TRUE(o.scriptAnimEvents.empty()) << "the list no longer grows with every animation";
    RunOn(o, "go(id, 'addAnimEvent', 0.5, 'Tick'); go(id, 'anim', 'wave', 0.2, -1); go(id, 'addAnimEvent', 1, 'Tock')");
    // Tick was added before 'wave' started and is dropped with it. Tock came after the start and
    // stays.
    ASSERT_EQ(o.scriptAnimEvents.size(), 1u);
    EXPECT_EQ(o.scriptAnimEvents[0].function, "Tock");
    // The other start, the one subclasses override, is not a named start: it keeps them.
    RunOn(o, "go(id, '_anim', 'raise')");
    EXPECT_EQ(o.scriptAnimEvents.size(), 1u);
}

TEST_F(Object3DScriptTest, EndAnimFiresWhenAnAnimationRunsOut)
{
    Object3D& o = AddArm();
    RunOk("ends = 0; function Ended(who) ends = ends + 1; endedBy = who end");
    // Cases run one after another on the same object, so each one starts its animation over
    // whatever the case before it left.
    struct Case {
        const char* name;
        const char* start;  // run before the frames
        const char* midway; // run after the fifth frame, or empty
        int ends;           // handler calls over 20 frames of 0.1 s
    };
    // clang-format off
    const Case cases[] = {
        {"a time limit runs out", "go(id, 'anim', 'raise', 0.2, 0.5)", "", 1},
        {"an animation as long as its limit", "go(id, 'anim', 'raise', 0.2, 1)", "", 1},
        {"the other start runs out alike", "go(id, '_anim', 'wave', 0.2, 0.7)", "", 1},
        {"no limit: it loops on", "go(id, 'anim', 'raise', 0.2, -1)", "", 0},
        {"stopped before its end", "go(id, 'anim', 'raise', 0.2, 1.5)", "go(id, 'stopAnim')", 0},
        {"replaced by one without a limit", "go(id, 'anim', 'raise', 0.2, 1.5)", "go(id, 'anim', 'wave', 0.2, -1)", 0},
        {"replaced by one with a limit: only that one ends", "go(id, 'anim', 'raise', 0.2, 0.8)",
         "go(id, 'anim', 'wave', 0.2, 0.8)", 1},
        {"the handler starts the next one",
         "function Ended(who) ends = ends + 1; endedBy = who; if ends < 3 then go(who, 'anim', 'raise', 0.2, 0.3) end end\n"
         "go(id, 'anim', 'raise', 0.2, 0.5)", "", 3},
    };
    // clang-format on
    actFrameTime = 0.1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the handler afresh, since a case may define its own Ended, and clears endedBy so
        // that an id from an earlier case cannot pass for a new one.
        RunOk("ends = 0; endedBy = nil; function Ended(who) ends = ends + 1; endedBy = who end");
        RunOn(o, std::string("go(id, 'evOnEndAnim', 'Ended')\n") + c.start);
        // 20 frames make 2 s, longer than every limit in the table, so an animation that is due to
        // end does so and a second, unwanted call would be counted. The midway chunk runs at 0.5
        // s, before the 0.8 s and 1.5 s limits it has to cut off. The chained case needs about 0.5
        // + 0.3 + 0.3 = 1.1 s.
        for (int frame = 1; frame <= 20; ++frame) {
            o.Animate();
            if (frame == 5 && *c.midway) RunOn(o, c.midway);
        }
        EXPECT_DOUBLE_EQ(Number("ends"), c.ends);
        // endedBy is still nil when no end was due, so it is compared only where a call is
        // expected.
        if (c.ends > 0) {
            EXPECT_DOUBLE_EQ(Number("endedBy"), o.scriptId);
        }
        // The handlers run from inside Animate and not from a chunk, so an error in one would not
        // fail RunOn. The console's state shows it instead.
        EXPECT_EQ(scripttest::Console().state, kConsoleRunning) << ErrorLog();
    }

    // A handler set with "once" fires for the first end only; without a handler nothing is called.
    RunOk("ends = 0; function Ended(who) ends = ends + 1 end");
    RunOn(o, "go(id, 'evOnEndAnim', 'Ended', 1); go(id, 'anim', 'raise', 0.2, 0.3)");
    // 10 frames cover 1 s, well past the 0.3 s limit.
    for (int frame = 0; frame < 10; ++frame) o.Animate();
    RunOn(o, "go(id, 'anim', 'raise', 0.2, 0.3)");
    for (int frame = 0; frame < 10; ++frame) o.Animate();
    // The second animation runs out as well, but the handler was dropped after its first call, so
    // the count stays at 1.
    EXPECT_DOUBLE_EQ(Number("ends"), 1.0);
    EXPECT_FALSE(o.onEndAnim.HasFunction());
}

TEST_F(Object3DScriptTest, AlphaFadeFloatingAndRemoval)
{
    Object3D& o = AddArm();
    RunOn(o, "go(id, 'changeAlpha', 0, 1); go(id, 'floatingOn', 1, 2, 0.5, 0.25); go(id, 'timeRemove', 4)");
    EXPECT_FLOAT_EQ(o.alphaFade.target, 0.0f);
    ASSERT_TRUE(o.floating.has_value());
    // Of floatingOn's four numbers the second is the amplitude and the fourth the phase. Distinct
    // values show up any mix-up in their order.
    EXPECT_FLOAT_EQ(o.floating->amplitude, 2.0f);
    EXPECT_FLOAT_EQ(o.floating->phase, 0.25f);
    // Setting a removal time also takes the persistent flag away.
    EXPECT_FALSE(o.persistent);
    EXPECT_FLOAT_EQ(o.removeTime, 4.0f);
    RunOn(o, "go(id, 'floatingOff'); go(id, 'timeRemove', 0)");
    EXPECT_FALSE(o.floating.has_value());
    EXPECT_FLOAT_EQ(o.removeTime, 0.0f);
    EXPECT_FALSE(o.persistent); // switching the timer off does not give the flag back
}

TEST_F(Object3DScriptTest, HandlersFireOnceWhenAskedAndSwitchOff)
{
    Object3D& o = AddArm();
    RunOk("clicks = 0; function Clicked(who) clicks = clicks + 1; clicked = who end");
    RunOn(o, "go(id, 'evOnMouseClick', 'Clicked', 1); go(id, 'onMouseClick'); go(id, 'onMouseClick')");
    // The second click finds no handler left and is not an error.
    EXPECT_DOUBLE_EQ(Number("clicks"), 1.0);
    EXPECT_DOUBLE_EQ(Number("clicked"), o.scriptId);
    // Without the third argument the handler stays set, so both clicks count: 1 + 2 = 3.
    RunOn(o, "go(id, 'evOnMouseClick', 'Clicked'); go(id, 'onMouseClick'); go(id, 'onMouseClick')");
    EXPECT_DOUBLE_EQ(Number("clicks"), 3.0);
    // Leaving the function name out removes the handler, and the count stays at 3.
    RunOn(o, "go(id, 'evOnMouseClick'); go(id, 'onMouseClick')");
    EXPECT_DOUBLE_EQ(Number("clicks"), 3.0);
    RunOn(o, "go(id, 'evOnMouseOver', 'Clicked'); go(id, 'onMouseOver'); go(id, 'evOnTake', 'Clicked', 1)\n"
             "go(id, 'onTake'); go(id, 'onTake'); go(id, 'evOnEndThrow', 'A'); go(id, 'evOnUpdateThrow', 'B')\n"
             "go(id, 'evOnEndAnim', 'C', 1)");
    // One call for the mouse over and one for the first take make 3 + 2 = 5. The second take finds
    // its one-shot handler gone.
    EXPECT_DOUBLE_EQ(Number("clicks"), 5.0);
    // No chunk defines A, B or C: setting a handler stores the name without looking the function
    // up.
    EXPECT_STREQ(o.onEndThrow.Function(), "A");
    EXPECT_STREQ(o.onUpdateThrow.Function(), "B");
    EXPECT_TRUE(o.onEndAnim.oneShot);
}

TEST_F(Object3DScriptTest, WalkAreaNumberAndSlope)
{
    Object3D& o = AddArm();
    Object3D loose;
    loose.Load(o3dtest::kArm, false);
    RunOn(o, "area = go(id, 'area'); flat = go(id, 'areaAng')");
    ASSERT_TRUE(o.areaPosition && o.areaPosition->triangle);
    // The script's area is the triangle's ground type, not its index in the walk area.
    EXPECT_DOUBLE_EQ(Number("area"), o.areaPosition->triangle->groundType);
    EXPECT_DOUBLE_EQ(Number("flat"), 0.0);
    // The object that was loaded but not added to the location answers -1 and a slope of 0 instead
    // of failing.
    EXPECT_EQ(loose.GetWalkAreaIndex(), -1);
    EXPECT_FLOAT_EQ(loose.GetAreaSlope(), 0.0f);

    struct Case {
        // The expected slopes follow acos(|n.x| + |n.z|) - 90 for the unit normal n. A 30 degree
        // tilt along x has |n.x| = 0.5, acos gives 60 and the slope is -30. For 3 and 3 the parts
        // are 0.688 each, together 1.376.
        float kx, kz, slope;
    } cases[] = {
        {std::tan(30.0f * static_cast<float>(M_PI) / 180.0f), 0.0f, -30.0f},
        {0.0f, std::tan(45.0f * static_cast<float>(M_PI) / 180.0f), -45.0f},
        // Steep along both axes: |n.x| + |n.z| exceeds 1, acos of it would be NaN; held at -90.
        {3.0f, 3.0f, -90.0f},
    };
    for (const Case& c : cases) {
        TiltTriangle(o, c.kx, c.kz);
        RunOn(o, "slope = go(id, 'areaAng')");
        EXPECT_NEAR(Number("slope"), c.slope, 1e-2) << c.kx << " " << c.kz;
    }
}

TEST_F(Object3DScriptTest, AttachedModelMethods)
{
    GeneratedStick stick;
    stick.descriptionPath = "data\\models\\stick\\stick.mdf";
    stick.hostBone = "arm_1";
    std::string error;
    ASSERT_TRUE(WriteGeneratedModelBinary(StickModel(stick), ".", stick.descriptionPath, &error)) << error;
    Object3D& o = AddArm();
    // The path is unescaped twice, by C++ and then by the script: four backslashes here become two
    // in the chunk and one in the file name, which matches descriptionPath.
    RunOn(o, "file = 'data\\\\models\\\\stick\\\\stick.mdf'\n"
             "go(id, 'attachModel', file, 'stick_0', 'arm_1', 'one'); go(id, 'attachModel', file, 'stick_0', 'arm_1')");
    ASSERT_EQ(o.attachedModels.size(), 2u);
    AttachedModel* one = o.FindAttachedModel("one");
    AttachedModel* unnamed = o.FindAttachedModel("");
    ASSERT_TRUE(one && unnamed);
    EXPECT_NE(one, unnamed);
    EXPECT_EQ(one->hostBone, o.Model()->FindBone("arm_1"));
    // An empty name is still a name and picks just the model attached without one. Leaving the
    // argument out, as in the next call, means all of them.
    RunOn(o, "go(id, 'hideAttachedModel', '')");
    EXPECT_TRUE(unnamed->hidden);
    EXPECT_FALSE(one->hidden);
    RunOn(o, "go(id, 'hideAttachedModel')");
    EXPECT_TRUE(one->hidden);
    RunOn(o, "go(id, 'revealAttachedModel', 'one')");
    EXPECT_FALSE(one->hidden);
    EXPECT_TRUE(unnamed->hidden);
    RunOn(o, "go(id, 'revealAttachedModel'); go(id, 'animAttachedModel', 'one', 'idle', 0, -1, 1)");
    EXPECT_FALSE(unnamed->hidden);
    EXPECT_EQ(one->animName, std::optional<std::string>("idle"));
    // Ends the life of the entry that `one` points to, so the checks from here on look it up again
    // or count the list.
    RunOn(o, "go(id, 'removeAttachedModel', 'one')");
    ASSERT_EQ(o.attachedModels.size(), 1u);
    EXPECT_EQ(o.FindAttachedModel("one"), nullptr);
    RunOn(o, "go(id, 'removeAttachedModel')");
    EXPECT_TRUE(o.attachedModels.empty());
}

TEST_F(Object3DScriptTest, AttachedParticleMethods)
{
    testutil::WriteFile(dir / "fx/spray.par", particletest::StillGenerator(20, 1, "FFFFFF", 255));
    Object3D& o = AddArm();
    // Makes a new effect on each call, so the two bones do not share one.
    auto spray = [] {
        return MakeParticleEffect("fx\\spray.par", Vector3(), -1, -1, Vector3(0, 1, 0), "none", 0, false);
    };
    // The answer is the particle's index, and the script calls below may use that number in place
    // of the name.
    ASSERT_EQ(o.AddBoneParticle(spray(), "sparks", "arm_1"), 0);
    ASSERT_EQ(o.AddBoneParticle(spray(), "smoke", "arm_0"), 1);
    // Stopped first, so the script call has to switch on a particle that is off.
    o.StopBoneParticle(0);
    RunOn(o, "s = go(id, 'attachedParticle', 'sparks', 1, 2.5); n = go(id, 'attachedParticle', 3)\n"
             "none = go(id, 'attachedParticle', 'fog', 1); off = go(id, 'attachedParticle', 1, 0)");
    EXPECT_DOUBLE_EQ(Number("s"), 0.0);
    // A number comes back as it was given, even 3, where only indices 0 and 1 exist. Only a name
    // is searched for, and an unknown one answers -1.
    EXPECT_DOUBLE_EQ(Number("n"), 3.0);
    EXPECT_DOUBLE_EQ(Number("none"), -1.0);
    EXPECT_DOUBLE_EQ(Number("off"), 1.0);
    EXPECT_DOUBLE_EQ(o.boneParticles[0].effect->emissionTime, 2.5);
    RunOn(o, "go(id, 'removeAttachedParticle', 'smoke'); go(id, 'removeAttachedParticle', 'fog')");
    // Removal empties the slot and keeps it in the list, so the indices of the other particles
    // stay valid. The unknown name 'fog' changes nothing.
    EXPECT_EQ(o.boneParticles[1].effect, nullptr);
    EXPECT_NE(o.boneParticles[0].effect, nullptr);
}

TEST_F(Object3DScriptTest, ThrowMethodsFlyAndLand)
{
    Object3D& o = AddArm();
    AddPoint("target", Vector3(-58.0f, 0.0f, -33.0f));
    RunOk("ends = 0; function Landed(who) ends = ends + 1 end");
    const float startY = o.position.y;
    RunOn(o, "go(id, 'evOnEndThrow', 'Landed'); up = go(id, 'throwUp', 10, 30); zero = go(id, 'throwUp', 0)");
    EXPECT_TRUE(IsNil("zero")); // no height: no flight
    // The flight begun by the first throwUp in the chunk is over too: a throw with no height ends
    // the one under way.
    EXPECT_FALSE(o.IsFlying());
    RunOn(o, "up = go(id, 'throwUp', 10, 30)");
    EXPECT_DOUBLE_EQ(Number("up"), 1.0);
    EXPECT_TRUE(o.IsFlying());
    float highest = startY;
    // The frame limit keeps the test from hanging should the object never land.
    for (int i = 0; i < 100 && o.IsFlying(); ++i) {
        o.Update();
        highest = std::max(highest, o.position.y);
    }
    EXPECT_FALSE(o.IsFlying());
    // Only the landing counts. The flight cut short earlier by throwUp 0 did not call the handler.
    EXPECT_DOUBLE_EQ(Number("ends"), 1.0);
    // The height is sampled once a frame and the true peak may fall between two frames, hence the
    // wide tolerance.
    EXPECT_NEAR(highest, startY + 10.0f, 0.5f);
    EXPECT_NEAR(o.position.y, startY, 0.01f);

    RunOn(o, "a = go(id, 'throwAngle', 'target', 45); b = go(id, 'throwAngle', 'nowhere', 45)");
    EXPECT_DOUBLE_EQ(Number("a"), 1.0);
    EXPECT_TRUE(IsNil("b"));
    // The throw at an unknown point answers nil but leaves the flight toward 'target' running,
    // unlike a throwUp with no height.
    EXPECT_TRUE(o.IsFlying());
    RunOn(o, "go(id, 'stop')");
    EXPECT_FALSE(o.IsFlying());
    EXPECT_DOUBLE_EQ(Number("ends"), 1.0); // stopping fires no end handler
}

TEST_F(Object3DScriptTest, WrongArgumentsAreClearScriptErrors)
{
    Object3D& o = AddArm();
    struct Case {
        const char* call;
        const char* message;
    } cases[] = {
        {"go(id, 'rotate', 'left')", "number expected"}, {"go(id, 'rotate')", "number expected"},
        {"go(id, 'bonePos', {})", "string expected"},    {"go(id, 'pointInside', 3)", "vector expected"},
        {"go(id, 'placePos')", "vector expected"},       {"go(id, 'floatingOn', 1, 2, 3)", "number expected"},
        {"go(id, 'changeAlpha', 1)", "number expected"},
    };
    const Vector3 before = o.position;
    for (const Case& c : cases) {
        const std::string log = FailOn(o, c.call);
        EXPECT_NE(log.find(c.message), std::string::npos) << c.call << "\n" << log;
        // The log must also carry the prefix of go, so the script's author sees which call refused
        // the argument.
        EXPECT_NE(log.find("go -> "), std::string::npos) << c.call << "\n" << log;
    }
    // floatingOn got three of its four numbers, and nothing may be set from them: a refused call
    // leaves the object as it was.
    EXPECT_FALSE(o.floating.has_value());
    EXPECT_FLOAT_EQ(o.position.x, before.x);
}

} // namespace
