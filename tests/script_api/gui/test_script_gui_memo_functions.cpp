// The active memo's script functions: choosing the memo, replacing, adding to and clearing its
// text with colours, its font kept alive for it, nothing without an active memo, wrong arguments.
#include "ScriptGuiTestUtil.h"
#include "graphics/BitmapFont.h"
#include "graphics/FontFixtures.h"
#include "gui/GuiMemo.h"
#include "gui/GuiWindow.h"
#include "script_api/ScriptApi.h"

namespace scriptguitest {
namespace {

class ScriptGuiMemoTest : public ScriptGuiFixture {
protected:
    void SetUp() override
    {
        ScriptGuiFixture::SetUp();
        if (HasFatalFailure()) return;
        RegisterColourScriptFunctions(L);
        RegisterFontScriptFunctions(L);
        testutil::WriteFile(dir.path() / "font.tga", fontfix::FontTga(128, 20, 16, {{10, 10, 10, 10}}));
        activeMemo = nullptr;
        ScriptWindow("w", 0, 0, 320, 240, 0x000000,
                     {Filling("MEMO", "m", 200, 100), Filling("LABEL", "label", 10, 10)});
        memo = static_cast<GuiMemo*>(guiManager.FindControl("w", "m", kGuiMemo));
        ASSERT_NE(memo, nullptr);
    }
    std::string Texts() const
    {
        std::string out;
        for (const GuiMemoParagraph& p : memo->Paragraphs()) out += p.text + "/";
        return out;
    }
    GuiMemo* memo = nullptr;
};

TEST_F(ScriptGuiMemoTest, ActiveMemoIsChosenByWindowAndName)
{
    struct Row {
        const char* code;
        bool active;
    };
    const Row rows[] = {
        {"GUISetActMemo('w', 'M')", true},        // names without regard to case
        {"GUISetActMemo('nowhere', 'm')", true},  // no such window: kept
        {"GUISetActMemo('w', 'label')", false},   // not a memo: none
        {"GUISetActMemo('w', 'm')", true},        //
        {"GUISetActMemo('w', 'nothing')", false}, // no such control: none
    };
    for (const Row& r : rows) {
        Lua(r.code);
        EXPECT_EQ(activeMemo, r.active ? memo : nullptr) << r.code;
    }
    ExpectArgErrors({{"GUISetActMemo()", "GUISetActMemo", 1}, {"GUISetActMemo('w')", "GUISetActMemo", 2}});
}

TEST_F(ScriptGuiMemoTest, TextIsReplacedAddedAndClearedWithColours)
{
    // Without an active memo nothing happens.
    Lua("GUIActMemoSetText('x') GUIActMemoAddText('y') GUIActMemoSetFont(CreateFont('font.tga', 'ab%s'))");
    EXPECT_EQ(Texts(), "");
    Lua("GUISetActMemo('w', 'm')");
    struct Row {
        const char* code;
        const char* texts;
    };
    const Row rows[] = {
        {"GUIActMemoSetText('ab|ba %s')", "ab/ba %s/"},     // "|" separates paragraphs; data, not a format
        {"GUIActMemoAddText('b')", "ab/ba %s/b/"},          //
        {"GUIActMemoAddText(12)", "ab/ba %s/b/12/"},        // a number's text
        {"GUIActMemoAddText(nil)", "ab/ba %s/b/12/"},       // nothing
        {"GUIActMemoAddText({})", "ab/ba %s/b/12/"},        //
        {"GUIActMemoSetText('a', RGBA(1, 0, 0, 1))", "a/"}, //
        {"GUIActMemoSetText()", ""},                        // clears
    };
    for (const Row& r : rows) {
        Lua(r.code);
        EXPECT_EQ(Texts(), r.texts) << r.code;
    }
    Lua("GUIActMemoSetText('a', RGBA(1, 0, 0, 1)) GUIActMemoAddText('b') GUIActMemoAddText('c', 'not a colour')");
    ASSERT_EQ(memo->Paragraphs().size(), 3u);
    EXPECT_EQ(memo->Paragraphs()[0].colour, 0xffff0000u);
    EXPECT_EQ(memo->Paragraphs()[1].colour, 0u) << "no colour: the previous one continues";
    EXPECT_EQ(memo->Paragraphs()[2].colour, 0u);
}

TEST_F(ScriptGuiMemoTest, FontIsSetAndKeptAliveForTheMemo)
{
    Lua("GUISetActMemo('w', 'm')");
    Lua("local f = CreateFont('font.tga', 'ab%s') GUIActMemoSetFont(f, 2, 3, RGBA(0, 1, 0, 1))");
    EXPECT_FLOAT_EQ(memo->fontSize, 2.0f);
    EXPECT_FLOAT_EQ(memo->fontOffset, 3.0f);
    EXPECT_EQ(memo->fontColor, 0xff00ff00u);
    Lua("GUIActMemoSetFont(CreateFont('font.tga', 'ab%s'))");
    EXPECT_FLOAT_EQ(memo->fontSize, 1.0f);
    EXPECT_FLOAT_EQ(memo->fontOffset, 0.0f);
    EXPECT_EQ(memo->fontColor, 0xffffffffu) << "without a colour: -1";
    // The script holds no font any more: the memo still draws with its own.
    Lua("collectgarbage('collect') collectgarbage('collect') GUIActMemoSetText('abab') GUIVisible('w', 1)");
    const auto img = Draw();
    int lit = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) lit += Pixel(img, x, y) != 0;
    EXPECT_GT(lit, 0) << "the text is drawn with the memo's font";
    ExpectArgErrors(
        {{"GUIActMemoSetFont()", "GUIActMemoSetFont", 1}, {"GUIActMemoSetFont('font.tga')", "GUIActMemoSetFont", 1}});
}

// Deleting the memo lets go of its font: the script's weak reference to it clears at the next
// collection, while a memo that still lives keeps its own.
TEST_F(ScriptGuiMemoTest, ADeletedMemoLetsGoOfItsFont)
{
    ScriptApiFunctions scriptApi;
    ports::SetScriptApiPort(&scriptApi);
    ScriptWindow("v", 0, 0, 320, 240, 0x000000, {Filling("MEMO", "m", 200, 100)});
    Lua("seen = setmetatable({}, {__mode = 'v'})\n"
        "GUISetActMemo('w', 'm') seen.w = CreateFont('font.tga', 'ab%s') GUIActMemoSetFont(seen.w)\n"
        "GUISetActMemo('v', 'm') seen.v = CreateFont('font.tga', 'ab%s') GUIActMemoSetFont(seen.v)\n"
        "collectgarbage('collect') collectgarbage('collect')");
    EXPECT_EQ(LuaString("tostring(seen.w ~= nil) .. tostring(seen.v ~= nil)"), "truetrue");
    guiManager.TakeWindow(guiManager.FindWindow("v")).reset();
    Lua("collectgarbage('collect') collectgarbage('collect')");
    EXPECT_EQ(LuaString("tostring(seen.w ~= nil) .. tostring(seen.v ~= nil)"), "truefalse");
    ports::SetScriptApiPort(nullptr);
}

} // namespace
} // namespace scriptguitest
