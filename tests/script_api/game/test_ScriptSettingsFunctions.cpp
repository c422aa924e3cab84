// The display and quality settings through the script host: the shadow type held to its five
// filters, the dynamic lights of the game's light manager, and on the real render device the
// display modes listed, opened and reopened with antialiasing; wrong arguments are named errors
// that change nothing, and without a device the functions answer nothing.
#include "../ScriptApiTestUtil.h"

#include "core/engine/GameFlowPort.h"
#include "game/Game.h"
#include "graphics/LightManager.h"
#include "objects/Object3D.h"

namespace {

using scriptapitest::ScriptApiFixture;
using scriptapitest::ScriptDeviceFixture;

// The settings restored after each test: they are program-wide.
void ResetSettings()
{
    shadowType = 3;
    videoSettings.fsaa = 0;
}

// A script host with the game installed as the game-flow port (DynamicLights asks it for the
// light manager), on the fixture Base; the settings are restored after each test.
template <class Base>
class WithGame : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        ports::SetGameFlowPort(&game);
    }
    void TearDown() override
    {
        ResetSettings();
        game.Free();
        ports::SetGameFlowPort(nullptr);
        Base::TearDown();
    }
    Game game;
};

using SettingsNoDevice = WithGame<ScriptApiFixture>;

class SettingsDevice : public WithGame<ScriptDeviceFixture> {
protected:
    int ModeCount() const { return renderDevice->adapter->modeCount; }
    const DisplayMode& Mode(int i) const { return renderDevice->adapter->modes[i]; }
    // The first mode of the device other than the one open, at least 200 x 150.
    int OtherMode() const
    {
        for (int i = 0; i < ModeCount(); ++i)
            if (i != renderDevice->modeIndex && Mode(i).width >= 200 && Mode(i).height >= 150) return i;
        return -1;
    }
};

TEST_F(SettingsNoDevice, ShadowsTypeIsTruncatedAndHeldToTheFiveFilters)
{
    ExpectValues({
        {"ShadowsType()", "3"},
        {"ShadowsType(7)", "4"},
        {"ShadowsType(-1)", "0"},
        {"ShadowsType(2.9)", "2"},
        {"ShadowsType(-0.5)", "0"},
        {"ShadowsType(1)", "1"},
        {"ShadowsType('3')", "1"}, // a text is no number: read only
        {"ShadowsType({})", "1"},
        {"ShadowsType(nil)", "1"},
    });
    EXPECT_EQ(shadowType, 1);
}

TEST_F(SettingsNoDevice, WithoutADeviceTheDisplayFunctionsAnswerNothing)
{
    ExpectValues({
        {"GetDisplayModes()", "nil"},
        {"GetDisplayMode()", "nil"},
        {"Fsaa(1)", "nil"},
        {"DynamicLights(0)", "nil"}, // no device, no light manager
    });
    ASSERT_EQ(Run("n = getn({GetDisplayModes(0, 0)}) + getn({SetDisplayMode(0)})"), 0) << LastError();
    EXPECT_EQ(Eval("n"), "0");
    EXPECT_EQ(videoSettings.fsaa, 0);
    // The argument is checked all the same.
    ExpectArgErrors({{"SetDisplayMode()", "SetDisplayMode", 1}, {"SetDisplayMode('x')", "SetDisplayMode", 1}});
}

TEST_F(SettingsDevice, DynamicLightsSwitchTheGameLightManagerOnlyOnAChange)
{
    LightManager* lights = game.Lights();
    ASSERT_NE(lights, nullptr);
    D3DLIGHT7 light{};
    MakePointLight(&light, Vector3(0, 0, 0), 0xffff0000u, 100.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_NE(lights->AddLight(&light, kLightDynamic), nullptr);
    ASSERT_EQ(lights->CollectLocalLights(Vector3(0, 0, 0), 10.0f, 3), 1);

    ExpectValues({{"DynamicLights()", "1"}, {"DynamicLights(1)", "1"}, {"DynamicLights('0')", "1"}});
    EXPECT_EQ(lights->LocalCount(), 1) << "switching on while on changes nothing";
    ExpectValues({{"DynamicLights(0)", "nil"}, {"DynamicLights()", "nil"}});
    EXPECT_FALSE(lights->DynamicLightsOn());
    EXPECT_EQ(lights->LocalCount(), 0);
    EXPECT_EQ(lights->CollectLocalLights(Vector3(0, 0, 0), 10.0f, 3), 0) << "off: no local light shades";
    ExpectValues({{"DynamicLights(2)", "1"}});
    EXPECT_EQ(lights->CollectLocalLights(Vector3(0, 0, 0), 10.0f, 3), 1);
    lights->RemoveLight(&light);
}

TEST_F(SettingsDevice, DisplayModesAreListedInTheDevicesOrder)
{
    ASSERT_GT(ModeCount(), 1);
    ASSERT_EQ(Run("modes, current = GetDisplayModes()"), 0) << LastError();
    EXPECT_EQ(Eval("getn(modes)"), std::to_string(ModeCount()));
    EXPECT_EQ(Eval("current"), "nil") << "a window is no mode of the list";
    EXPECT_EQ(Eval("GetDisplayMode()"), "nil");
    for (int i = 0; i < ModeCount(); ++i) {
        const std::string m = "modes[" + std::to_string(i + 1) + "].";
        EXPECT_EQ(Eval(m + "w"), std::to_string(Mode(i).width));
        EXPECT_EQ(Eval(m + "h"), std::to_string(Mode(i).height));
        EXPECT_EQ(Eval(m + "b"), std::to_string(Mode(i).bitDepth));
        EXPECT_EQ(Eval(m + "id"), std::to_string(i));
    }
    // Only the modes at least that wide and high, still numbered by the device.
    const DisplayMode& last = Mode(ModeCount() - 1);
    ASSERT_EQ(Run("big = GetDisplayModes(" + std::to_string(last.width) + ", " + std::to_string(last.height) + ")"), 0);
    int wide = 0;
    for (int i = 0; i < ModeCount(); ++i) wide += Mode(i).width >= last.width && Mode(i).height >= last.height;
    EXPECT_EQ(Eval("getn(big)"), std::to_string(wide));
    EXPECT_EQ(Eval("big[getn(big)].id"), std::to_string(ModeCount() - 1));
    ExpectValues({{"getn(GetDisplayModes(100000))", "0"},
                  {"getn(GetDisplayModes('800', {}))", std::to_string(ModeCount()).c_str()}});
}

TEST_F(SettingsDevice, SetDisplayModeOpensTheModeAndTheWindowAgain)
{
    const int id = OtherMode();
    ASSERT_GE(id, 0);
    ASSERT_EQ(Run("SetDisplayMode(" + std::to_string(id) + ")"), 0) << LastError();
    ASSERT_NE(renderDevice->adapter, nullptr);
    EXPECT_EQ(renderDevice->modeIndex, id);
    EXPECT_EQ(Eval("ScreenWidth()"), std::to_string(Mode(id).width));
    EXPECT_EQ(Eval("ScreenHeight()"), std::to_string(Mode(id).height));
    EXPECT_EQ(Eval("GetDisplayMode()"), std::to_string(id));
    ASSERT_EQ(Run("modes, current = GetDisplayModes()"), 0);
    EXPECT_EQ(Eval("current"), std::to_string(id + 1));
    EXPECT_EQ(videoSettings.width, static_cast<std::int32_t>(Mode(id).width));
    // A floor above the mode in use leaves it out of the list.
    ASSERT_EQ(Run("modes, current = GetDisplayModes(" + std::to_string(Mode(id).width + 1) + ")"), 0);
    EXPECT_EQ(Eval("current"), "nil");

    ASSERT_EQ(Run("SetDisplayMode(-1)"), 0) << LastError();
    EXPECT_LT(renderDevice->modeIndex, 0);
    EXPECT_EQ(Eval("ScreenWidth()"), std::to_string(kWidth));
    EXPECT_EQ(Eval("GetDisplayMode()"), "nil");
}

TEST_F(SettingsDevice, WrongModeArgumentsAreErrorsAndKeepTheMode)
{
    const std::string past = std::to_string(ModeCount());
    const std::string cases[] = {"SetDisplayMode()",   "SetDisplayMode(nil)",          "SetDisplayMode('0')",
                                 "SetDisplayMode({})", "SetDisplayMode(" + past + ")", "SetDisplayMode(1e12)"};
    for (const std::string& code : cases) {
        scriptapitest::Console().lines.clear();
        EXPECT_NE(Run(code), 0) << code;
        EXPECT_NE(LastError().find("bad argument #1 to \"SetDisplayMode\""), std::string::npos) << code;
        ASSERT_NE(renderDevice->adapter, nullptr) << code;
        EXPECT_LT(renderDevice->modeIndex, 0) << code;
        EXPECT_EQ(renderDevice->width, static_cast<std::uint32_t>(kWidth)) << code;
    }
}

TEST_F(SettingsDevice, FsaaReopensTheModeInUseWithTheSetting)
{
    const int id = OtherMode();
    ASSERT_GE(id, 0);
    ASSERT_EQ(Run("SetDisplayMode(" + std::to_string(id) + ")"), 0) << LastError();
    ExpectValues({{"Fsaa()", "nil"}, {"Fsaa(1)", "1"}});
    EXPECT_EQ(videoSettings.fsaa, 1);
    EXPECT_EQ(renderDevice->modeIndex, id) << "the same mode again";
    ExpectValues({{"Fsaa('0')", "1"}, {"Fsaa()", "1"}});
    // The mode changes, the setting stays.
    ASSERT_EQ(Run("SetDisplayMode(-1)"), 0) << LastError();
    ExpectValues({{"Fsaa()", "1"}, {"Fsaa(0)", "nil"}});
    EXPECT_EQ(videoSettings.fsaa, 0);
    EXPECT_LT(renderDevice->modeIndex, 0);
}

} // namespace
