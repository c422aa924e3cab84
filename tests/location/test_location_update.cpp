// The location's frame: the developer display keys switch the ring zones (ctrl + o) and the
// bounding boxes (ctrl + b) in the developer's run only, once per press; what stands between the
// camera and the hero fades.
#include <gtest/gtest.h>

#include "EditorInputTestUtil.h"
#include "core/engine/GameHooks.h"
#include "location/Location.h"

namespace {

class DeveloperDisplayKeysTest : public editortest::TopDownEditorFixture {
protected:
    void TearDown() override
    {
        developerMode = savedDeveloper;
        cheatMode = savedCheat;
        debugBoundsOn = false;
        ringZoneDisplayFlag = false;
        TopDownEditorFixture::TearDown();
    }
    // One frame of input and the keys' step.
    void KeysFrame(std::initializer_list<platform::Event> events)
    {
        Frame(events);
        DeveloperDisplayKeys();
    }

    bool savedDeveloper = developerMode;
    bool savedCheat = cheatMode;
};

TEST_F(DeveloperDisplayKeysTest, CtrlOAndCtrlBSwitchTheDisplaysInTheDevelopersRunOnly)
{
    struct Case {
        const char* name;
        bool developer, cheat, ctrl;
        const char* key;
        bool rings, bounds; // after one press
    };
    // clang-format off
    const Case cases[] = {
        {"a player's run",            false, false, true,  "o", false, false},
        {"the developer mode",        true,  false, true,  "o", true,  false},
        {"-cheat",                    false, true,  true,  "o", true,  false},
        {"o alone",                   false, true,  false, "o", false, false},
        {"the bounds",                false, true,  true,  "b", false, true},
        {"the bounds, a player's run", false, false, true, "b", false, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        developerMode = c.developer;
        cheatMode = c.cheat;
        ringZoneDisplayFlag = debugBoundsOn = false;
        const int key = Code(c.key);
        auto press = [&] {
            if (c.ctrl) KeysFrame({KeyDown(Keyboard::kCtrl)});
            KeysFrame({KeyDown(key)});
            KeysFrame({}); // held: no second switch
            KeysFrame({KeyUp(key)});
            if (c.ctrl) KeysFrame({KeyUp(Keyboard::kCtrl)});
        };
        press();
        EXPECT_EQ(ringZoneDisplayFlag, c.rings);
        EXPECT_EQ(debugBoundsOn, c.bounds);
        press();
        EXPECT_FALSE(ringZoneDisplayFlag) << "a second press switches it off";
        EXPECT_FALSE(debugBoundsOn);
    }
}

} // namespace

namespace {

// The camera at (0, 250, 240) follows a hero standing at the origin of a 16 x 16 location of
// 50-unit cells: a scene object fades when it stands on his cells or its box crosses a line of
// sight from the eye to his feet or his eye; one beside those lines, behind him or low in front
// of him below them stays as it is.
TEST(LocationFading, WhatStandsOnTheTargetsCellsOrInItsLineOfSightHidesIt)
{
    Location loc;
    ASSERT_TRUE(loc.CreateGrid(16, 16, 50.0f, 50.0f, 0.5f));
    Location::TargetSight sight;
    sight.hasTarget = true;
    ASSERT_TRUE(loc.grid.CellRange(-10.0f, -10.0f, 10.0f, 10.0f, &sight.cells));
    sight.eye = Vector3(0.0f, 250.0f, 240.0f);
    sight.seen[0] = Vector3(0.0f, 15.0f, 0.0f);
    sight.seen[1] = Vector3(0.0f, 55.0f, 0.0f);
    struct Case {
        const char* name;
        Vector3 boxMin, boxMax;
        bool hides;
    };
    // clang-format off
    const Case cases[] = {
        {"a tree between them",        {-20, 0, 100},  {20, 200, 140},  true},
        {"a crate on his cells",       {10, 0, 10},    {30, 40, 30},    true},
        {"a crate low in front",       {-20, 0, 150},  {20, 40, 190},   false},
        {"a tree beside the line",     {100, 0, 100},  {140, 200, 140}, false},
        {"a tree behind him",          {-20, 0, -140}, {20, 200, -100}, false},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(loc.HidesCameraTarget(c.boxMin, c.boxMax, sight), c.hides) << c.name;
    sight.hasTarget = false;
    EXPECT_FALSE(loc.HidesCameraTarget(cases[0].boxMin, cases[0].boxMax, sight)) << "no target: nothing fades";
}

} // namespace
