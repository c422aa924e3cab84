// The location's frame: the developer display keys switch the ring zones (ctrl + o) and the
// bounding boxes (ctrl + b) in the developer's run only, once per press.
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
