// The frame functions through the script host: the switches they read and set, the cut-scene
// skip key, the garbage collection on demand, and on the real render device what Flip presents
// and what a loading screen of ClearScene draws and calls.
#include "ScriptApiTestUtil.h"

#include "core/base/Keyboard.h"
#include "core/engine/Engine.h"
#include "core/engine/GameHooks.h"
#include "core/engine/ScriptDraw.h"
#include "core/script/Tasks.h"

namespace {

class FrameFunctions : public scriptapitest::ScriptApiFixture {
protected:
    void TearDown() override
    {
        rewindKey = Keyboard::kEnter;
        tasksEnabled = true;
        scriptapitest::ScriptApiFixture::TearDown();
    }
};

TEST_F(FrameFunctions, SwitchesAnswerAsTheScriptsExpect)
{
    ExpectValues({
        {"StopFrameMode()", "nil"},
        {"TasksEnabled()", "1"},
        {"EnableTasks(0) or TasksEnabled()", "nil"},
        {"EnableTasks(1) or TasksEnabled()", "1"},
        {"ASSaveDisabledObjects()", "nil"},
        {"ASRestoreDisabledObjects()", "nil"},
    });
    // Nothing comes back at all while the tasks are off, not even nil.
    ASSERT_EQ(Run("EnableTasks(0) n = getn({TasksEnabled()}) EnableTasks(1)"), 0) << LastError();
    EXPECT_EQ(Eval("n"), "0");
}

TEST_F(FrameFunctions, TheRewindKeyIsTheNamedKeyOrNone)
{
    struct Case {
        const char* code;
        int key;
    };
    const Case cases[] = {
        {"SetRewindCutsceneKey('space')", 32},
        {"SetRewindCutsceneKey('esc')", 14},
        {"SetRewindCutsceneKey('q')", 'q'},
        {"SetRewindCutsceneKey(7)", '7'}, // a number is read as its text, the digit's key
        {"SetRewindCutsceneKey('enter')", Keyboard::kEnter},
        {"SetRewindCutsceneKey('')", 256},
        {"SetRewindCutsceneKey()", 256},
        {"SetRewindCutsceneKey(nil)", 256},
        {"SetRewindCutsceneKey({})", 256},
        {"SetRewindCutsceneKey('nosuchkey')", Keyboard::KeyCode("nosuchkey")},
    };
    for (const Case& c : cases) {
        rewindKey = -5;
        ASSERT_EQ(Run(c.code), 0) << c.code << ": " << LastError();
        EXPECT_EQ(rewindKey, c.key) << c.code;
    }
    EXPECT_FALSE(keyboard.WasPressed(256)) << "no key: nothing the keyboard can report";
}

TEST_F(FrameFunctions, GcThresholdCollectsAtOnce)
{
    // A table only a weak table still holds is gone after the call, and only after it.
    ASSERT_EQ(Run("weak = setmetatable({}, {__mode = 'v'})\n"
                  "collectgarbage('stop')\n"
                  "weak[1] = {}\n"
                  "if weak[1] then before = 1 end\n"
                  "lua_setgcthreshold()\n"
                  "after = weak[1]\n"
                  "collectgarbage('restart')\n"),
              0)
        << LastError();
    EXPECT_EQ(Eval("before"), "1");
    EXPECT_EQ(Eval("after"), "nil");
}

TEST_F(FrameFunctions, WithoutADeviceFramesAreSkippedQuietly)
{
    // No device, no tick yet: the functions return quietly, whatever their arguments.
    for (const char* code : {"GameRender()", "GameRender(0)", "GameRender('x')", "Flip()", "ClearScene()",
                             "ClearScene('data\\\\bitmap\\\\none', 3, 'Count')", "ClearScene({}, {}, {})"})
        EXPECT_EQ(Run(code), 0) << code << ": " << LastError();
}

// ------------------------------------------------------------------ on the real device

class FrameDevice : public scriptapitest::ScriptDeviceFixture {
protected:
    // Red into the back buffer's lower left 20 x 20 pixels.
    void DrawRedSquare()
    {
        ASSERT_TRUE(renderDevice->BeginScene());
        renderDevice->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
        renderDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
        ASSERT_EQ(Run("HUDBegin() DrawRectangle({x=0, y=0, z=0}, 20, 20, RGBA(1, 0, 0)) HUDEnd()"), 0) << LastError();
        renderDevice->EndScene();
    }
};

TEST_F(FrameDevice, FlipPresentsTheBackBufferAsItStands)
{
    ASSERT_EQ(Run("Flip()"), 0) << LastError();
    DrawRedSquare();
    EXPECT_EQ(PixelAt(5, kHeight - 5), 0xff0000u);
    EXPECT_NE(FrontPixelAt(5, kHeight - 5), 0xff0000u) << "not presented yet";
    ASSERT_EQ(Run("Flip()"), 0) << LastError();
    EXPECT_EQ(FrontPixelAt(5, kHeight - 5), 0xff0000u);
    EXPECT_NE(FrontPixelAt(30, kHeight - 5), 0xff0000u);
}

TEST_F(FrameDevice, ClearSceneShowsBlackFramesAndCallsBackInEach)
{
    ASSERT_EQ(Run("calls = 0 function Count() calls = calls + 1 end"), 0);
    struct Case {
        const char* code;
        const char* calls;
        bool shown; // a black frame was presented over the red square
    };
    const Case cases[] = {
        {"ClearScene(nil, 3, 'Count')", "3", true},
        {"ClearScene(nil, nil, 'Count')", "2", true}, // the default
        {"ClearScene(nil, 'three', 'Count')", "2", true},
        {"ClearScene(nil, 0, 'Count')", "0", false},
        {"ClearScene(nil, -4, 'Count')", "0", false},
        {"ClearScene(nil, 1)", "0", true},
        {"ClearScene(nil, 1, {})", "0", true},
        {"ClearScene(nil, 1, 'NoSuchFunction')", "0", true},
    };
    for (const Case& c : cases) {
        DrawRedSquare();
        ASSERT_EQ(Run("Flip() calls = 0"), 0);
        ASSERT_EQ(FrontPixelAt(5, kHeight - 5), 0xff0000u);
        ASSERT_EQ(Run(c.code), 0) << c.code << ": " << LastError();
        EXPECT_EQ(Eval("calls"), c.calls) << c.code;
        EXPECT_EQ(FrontPixelAt(5, kHeight - 5), c.shown ? 0u : 0xff0000u) << c.code;
    }
}

TEST_F(FrameDevice, InsideAFrameBeingDrawnGameRenderAndClearSceneDoNothing)
{
    ASSERT_EQ(Run("calls = 0 function Count() calls = calls + 1 end"), 0);
    DrawRedSquare();
    ASSERT_EQ(Run("Flip()"), 0);
    {
        const FrameDrawScope drawing;
        ASSERT_EQ(Run("ClearScene(nil, 3, 'Count') GameRender()"), 0) << LastError();
    }
    EXPECT_EQ(Eval("calls"), "0");
    EXPECT_EQ(FrontPixelAt(5, kHeight - 5), 0xff0000u) << "nothing presented";
    ASSERT_EQ(Run("ClearScene(nil, 1, 'Count')"), 0);
    EXPECT_EQ(Eval("calls"), "1") << "outside the frame it draws again";
}

} // namespace
