// The quest and dialog script functions: adding by pattern (bad patterns and files are script
// errors that change nothing), the lists, the state functions with their actions run once, the
// last argument as result, and wrong arguments.
#include "../ScriptApiTestUtil.h"

#include "game/quests/DialogList.h"
#include "game/quests/QuestList.h"
#include "graphics/ImageLibrary.h"
#include "tools/game/QuestGenerator.h"

namespace {

// Runs the quest and dialog functions on generated files and checks the effects in the script and
// in the C++ lists. Every quest file names the script functions OnGlory and OnFail as its actions;
// SetUp defines them as counters, so a test can tell whether an action ran, and how often. The
// quest, dialog and face lists live outside the fixture, so TearDown empties them to keep one
// test's entries out of the next.
class QuestFunctions : public scriptapitest::ScriptApiFixture {
protected:
    void SetUp() override
    {
        scriptapitest::ScriptApiFixture::SetUp();
        for (const char* stem : {"q01", "q02", "q03", "main"}) {
            std::string error;
            ASSERT_TRUE(WriteQuestFile({{"from", {"Elder"}}, {"onGlory", {"OnGlory"}}, {"onFail", {"OnFail"}}},
                                       std::string("data\\quests\\") + stem + ".qst", dir.str(), &error))
                << error;
        }
        std::string error;
        ASSERT_TRUE(WriteQuestFile(StandardDialogRows(1, "hi", "Elder", "village"), "data\\dialogs\\hi.dlg", dir.str(),
                                   &error));
        // The counters start at 0 for each test, and the function names must match those written
        // into the quest files above.
        ASSERT_EQ(Run("glories = 0 fails = 0\n"
                      "function OnGlory() glories = glories + 1 end\n"
                      "function OnFail() fails = fails + 1 end\n"),
                  0);
    }
    void TearDown() override
    {
        Quests().FreeAll();
        Dialogs().FreeAll();
        faceImages.Clear();
        scriptapitest::ScriptApiFixture::TearDown();
    }
    // Joins the names in list order, so a comparison catches a changed order as well as an added
    // or lost quest.
    std::string QuestNames() { return Eval("table.concat(ListQuests(), ',')"); }
};

TEST_F(QuestFunctions, AddQuestByPatternAllOrNothing)
{
    // The two numbers are the first and last values put into the pattern, both included: 1 to 3
    // with %02d gives q01, q02 and q03.
    ASSERT_EQ(Run("AddQuest('data\\\\quests\\\\q%02d.qst', 1, 3)"), 0) << LastError();
    EXPECT_EQ(QuestNames(), "data\\quests\\q01.qst,data\\quests\\q02.qst,data\\quests\\q03.qst");
    ASSERT_EQ(Run("AddQuest('data\\\\quests\\\\main.qst')"), 0) << LastError();
    // A range that runs backwards is empty: the call succeeds and adds nothing, so the count stays
    // at 4. No file q3.qst exists, so trying even one name would have failed.
    ASSERT_EQ(Run("AddQuest('data\\\\quests\\\\q%d.qst', 3, 1)"), 0);
    const std::string four = QuestNames();
    EXPECT_EQ(Eval("getn(ListQuests())"), "4");
    // Conversions such as %s and %n are refused as patterns before any file matters. The range 1
    // to 4 fails on its last file, q04.qst, and the error names that file.
    const struct {
        const char* code;
        const char* said; // in the error message
    } bad[] = {
        {"AddQuest('data\\\\quests\\\\q%s.qst', 1, 1)", "pattern"},
        {"AddQuest('data\\\\quests\\\\%n%d.qst', 1, 1)", "pattern"},
        {"AddQuest('data\\\\quests\\\\q%02d.qst', 1, 4)", "q04.qst"},
        {"AddQuest('data\\\\quests\\\\none.qst')", "none.qst"},
        {"AddQuest('..\\\\outside.qst')", "outside.qst"},
        {"AddDialogs('data\\\\dialogs\\\\*.none')", "none"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.code);
        // Drops the console lines of earlier calls, so that old messages are not mixed with this
        // row's.
        scriptapitest::Console().lines.clear();
        EXPECT_NE(Run(c.code), 0);
        EXPECT_NE(LastError().find(c.said), std::string::npos) << LastError();
        EXPECT_EQ(QuestNames(), four);
        EXPECT_EQ(Eval("getn(ListDialogs())"), "0");
    }
    ASSERT_EQ(Run("AddDialogs('data\\\\dialogs\\\\*.dlg')"), 0) << LastError();
    EXPECT_EQ(Eval("ListDialogs()[1]"), "data\\dialogs\\hi.dlg");
}

TEST_F(QuestFunctions, StateFunctionsRunTheirActionsOnce)
{
    ASSERT_EQ(Run("AddQuest('data\\\\quests\\\\main.qst')"), 0) << LastError();
    // The reference is used through the whole test, across the reloads, so the checks rely on a
    // reload refilling the same Quest object and not replacing it.
    Quest& q = *Quests().Find("data\\quests\\main.qst");
    // The name is matched in any letter case, but the result is the argument as it was typed, with
    // QUESTS in capitals.
    ExpectValues({
        {"GloryQuest('data\\\\QUESTS\\\\main.qst')", "data\\QUESTS\\main.qst"}, // its last argument
        {"glories", "1"},
    });
    ASSERT_EQ(Run("GloryQuest('data\\\\quests\\\\main.qst')"), 0);
    EXPECT_EQ(Eval("glories"), "1"); // glory already set: not again
    EXPECT_TRUE(q.active && q.glory);
    // Set by hand so that the failure has something to clear: FailQuest must drop both glory and
    // done.
    q.done = true;
    ASSERT_EQ(Run("FailQuest('data\\\\quests\\\\main.qst')"), 0);
    EXPECT_EQ(Eval("fails"), "1");
    EXPECT_TRUE(q.active && q.failed);
    EXPECT_FALSE(q.glory || q.done);
    // The quest has already failed, so the action is not run again and the counter stays at 1.
    ASSERT_EQ(Run("FailQuest('data\\\\quests\\\\main.qst')"), 0);
    EXPECT_EQ(Eval("fails"), "1");
    // Activating starts the quest afresh: it clears the failed flag left by the calls above.
    ASSERT_EQ(Run("ActivateQuest('data\\\\quests\\\\main.qst')"), 0);
    EXPECT_TRUE(q.active);
    EXPECT_FALSE(q.glory || q.done || q.failed);
    // A name no quest bears: returned, nothing changed.
    EXPECT_EQ(Eval("ReloadQuest('nobody')"), "nobody");
    // With several arguments the last one is the result, even when no quest was found under the
    // first.
    EXPECT_EQ(Eval("ActivateQuest('nobody', 'last')"), "last");
    EXPECT_EQ(QuestNames(), "data\\quests\\main.qst");
    // A reload reads the file again: the flags go.
    EXPECT_EQ(Eval("ReloadQuest('data\\\\quests\\\\main.qst')"), "data\\quests\\main.qst");
    EXPECT_FALSE(q.active);

    ASSERT_EQ(Run("AddDialogs('data\\\\dialogs\\\\hi.dlg')"), 0) << LastError();
    Dialog& d = Dialogs().At(0);
    // Set by hand to show that activating a dialog also marks it unread.
    d.read = true;
    EXPECT_EQ(Eval("ActivateDialog('DATA\\\\dialogs\\\\hi.dlg')"), "DATA\\dialogs\\hi.dlg");
    EXPECT_TRUE(d.active);
    EXPECT_FALSE(d.read);
    EXPECT_EQ(Eval("ReloadDialog('data\\\\dialogs\\\\hi.dlg')"), "data\\dialogs\\hi.dlg");
    EXPECT_FALSE(d.active);
    // A reload whose file went bad is a script error that keeps the quest.
    testutil::WriteFile(dir.path() / "data/quests/main.qst", "(from)\n");
    EXPECT_NE(Run("ReloadQuest('data\\\\quests\\\\main.qst')"), 0);
    // The new file has no value for from, so the old "Elder" shows that the failed reload did not
    // overwrite the quest.
    EXPECT_EQ(q.from, "Elder");
}

TEST_F(QuestFunctions, FacesOutsideTheGameDirectoryAreRefused)
{
    testutil::WriteFile(dir.path() / "data/faces/readme.txt", "not an image");
    // One pattern is absolute and the other climbs out with '..'. Both calls end without a script
    // error; the refusal shows only in the image count staying 0.
    ASSERT_EQ(Run("AddFaces('/etc/*.*') AddBalloons('..\\\\*.tga')"), 0) << LastError();
    EXPECT_EQ(faceImages.Count(), 0);
}

TEST_F(QuestFunctions, WrongArguments)
{
    // No file q.qst exists, yet the rows that name it expect an argument error: the types are
    // checked before the file is looked for.
    ExpectArgErrors({
        {"AddQuest()", "AddQuest", 1},
        {"AddQuest({})", "AddQuest", 1},
        {"AddQuest('q.qst', 'one')", "AddQuest", 2},
        {"AddQuest('q.qst', 1, {})", "AddQuest", 3},
        {"AddDialogs()", "AddDialogs", 1},
        {"AddFaces(nil)", "AddFaces", 1},
        {"AddBalloons({})", "AddBalloons", 1},
        {"ReloadQuest()", "ReloadQuest", 1},
        {"ActivateQuest({})", "ActivateQuest", 1},
        {"GloryQuest()", "GloryQuest", 1},
        {"FailQuest(nil)", "FailQuest", 1},
        {"ReloadDialog()", "ReloadDialog", 1},
        {"ActivateDialog({})", "ActivateDialog", 1},
    });
    EXPECT_EQ(Eval("getn(ListQuests())"), "0");
}

} // namespace
