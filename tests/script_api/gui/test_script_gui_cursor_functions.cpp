// The cursor script functions: the cursor window loaded from a file, the image shown, the default
// cursor name kept to the engine's buffer, and refused cursor files that keep the old cursors.
#include "ScriptGuiTestUtil.h"
#include "core/engine/Engine.h"
#include "gui/GuiWindow.h"

namespace scriptguitest {
namespace {

class ScriptGuiCursorTest : public ScriptGuiFixture {
protected:
    void SetUp() override
    {
        ScriptGuiFixture::SetUp();
        if (HasFatalFailure()) return;
        std::string error;
        ASSERT_TRUE(WriteGeneratedCursorWindow({guitest::Solid("data\\gui\\c_normal", 0xffffff, 0, 0, 0, 0, "normal"),
                                                guitest::Solid("data\\gui\\c_talk", 0x00ffff, 0, 0, 0, 0, "talk")},
                                               dir.path().string(), "data\\gui\\cursors.gui", &error))
            << error;
        std::snprintf(saved_, sizeof saved_, "%s", cursorName);
    }
    void TearDown() override
    {
        std::snprintf(cursorName, sizeof cursorName, "%s", saved_);
        ScriptGuiFixture::TearDown();
    }
    int CursorAlpha(const char* name)
    {
        const GuiImage* image = guiManager.CursorWindow().images.Find(name);
        return image ? image->alpha : -1;
    }
    char saved_[kCursorNameSize] = {};
};

TEST_F(ScriptGuiCursorTest, LoadedCursorsAreShownByName)
{
    Lua("LoadCursors('data\\\\gui\\\\cursors.gui')");
    ASSERT_EQ(guiManager.CursorWindow().images.Count(), 2);
    Lua("SetCursor('talk')");
    EXPECT_EQ(CursorAlpha("talk"), 255);
    EXPECT_EQ(CursorAlpha("normal"), 0);
    Lua("SetCursor('no such cursor')");
    EXPECT_EQ(CursorAlpha("talk"), 255) << "an unknown name changes nothing";
    Lua("SetCursor('normal')");
    EXPECT_EQ(CursorAlpha("normal"), 255);
    EXPECT_EQ(CursorAlpha("talk"), 0);

    // Loading again replaces the cursors rather than adding to them.
    Lua("LoadCursors('data\\\\gui\\\\cursors.gui')");
    EXPECT_EQ(guiManager.CursorWindow().images.Count(), 2);
}

// A cursor file that cannot be used is LoadCursors' script error naming the file, and the cursors
// stay as they were.
TEST_F(ScriptGuiCursorTest, RefusedCursorFilesAreErrorsAndKeepTheCursors)
{
    Lua("LoadCursors('data\\\\gui\\\\cursors.gui')");
    testutil::TempDir outside;
    for (const RefusedWindowFile& f : WriteRefusedWindowFiles(outside)) {
        SCOPED_TRACE(f.literal);
        const std::string message = ErrorOf("LoadCursors('" + f.literal + "')");
        EXPECT_NE(message.find("LoadCursors: "), std::string::npos) << message;
        EXPECT_NE(message.find(f.message), std::string::npos) << message;
        EXPECT_FALSE(ScriptHasPendingException());
        EXPECT_EQ(guiManager.CursorWindow().images.Count(), 2);
    }
}

TEST_F(ScriptGuiCursorTest, DefaultCursorNameIsCutToTheEnginesBuffer)
{
    struct Row {
        const char* code;
        const char* name;
    };
    const Row rows[] = {
        {"SetDefCursor('talk')", "talk"},
        {"SetDefCursor(string.rep('x', 40))", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"}, // 31 characters
        {"SetDefCursor()", ""},
        {"SetDefCursor('hand')", "hand"},
        {"SetDefCursor(12)", ""}, // not a string
    };
    for (const Row& r : rows) {
        Lua(r.code);
        EXPECT_STREQ(cursorName, r.name) << r.code;
    }
}

TEST_F(ScriptGuiCursorTest, WrongArgumentsRaiseTheArgumentError)
{
    ExpectArgErrors({
        {"LoadCursors()", "LoadCursors", 1},
        {"LoadCursors({})", "LoadCursors", 1},
        {"SetCursor()", "SetCursor", 1},
    });
    EXPECT_EQ(guiManager.CursorWindow().images.Count(), 0);
}

} // namespace
} // namespace scriptguitest
