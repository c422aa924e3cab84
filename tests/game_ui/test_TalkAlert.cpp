// The talk alert: its lines' hints name the characters with new quests and new dialogs (at most
// five, cut at a whole name), the visible lines stack from the top, only they take the mouse, and
// a hidden window refreshes when it opens; the manager's flag refreshes an open one.
#include "TalkTestUtil.h"

#include "game/ui/TalkAlert.h"

namespace talktest {
namespace {

TEST(TalkAlertNames, TheHintEndsAtTheLastWholeName)
{
    const std::string a400(400, 'a'), b400(400, 'b'), c400(400, 'c'), long1100(1100, 'x');
    struct Row {
        std::vector<std::string> names;
        std::string expected;
    };
    const Row rows[] = {
        {{}, ""},
        {{"Ann"}, "Ann"},
        {{"a", "b", "c", "d", "e", "f", "g"}, "a|b|c|d|e"}, // the first five
        {{a400, b400, c400}, a400 + "|" + b400},            // the third would pass 1023
        {{a400, b400, std::string(221, 'c')}, a400 + "|" + b400 + "|" + std::string(221, 'c')}, // exactly 1023
        {{a400, b400, std::string(222, 'c')}, a400 + "|" + b400},
        {{long1100, "Ann"}, std::string(1023, 'x')}, // a first name alone too long is cut
    };
    for (const Row& r : rows) {
        const std::string joined = JoinTalkNames(r.names);
        EXPECT_EQ(joined, r.expected) << r.names.size();
        EXPECT_LE(joined.size(), TalkAlert::kMaxHint);
    }
}

class TalkAlertTest : public TalkActorFixture {
protected:
    // The alert at the top left (reference 320 x 240), lines 100 wide: the quest line 20 high,
    // the dialog line 30 high, each with an image of its own colour; described for the window
    // generator, whose window parts write the alert's line keys.
    TalkAlert* AddAlert()
    {
        const std::string description = R"D(
            (window "data\gui\talk.TalkAlert"
                (name "talk") (screenSize 320 240) (screenPos 0 160) (size 120 80)
                (part quest LABEL "questLine" 10 60 100 20
                    (img "line" "data\gui\quest_line" 208 160 32 10 60 100 20))
                (part dialog LABEL "dialogLine" 10 60 100 30
                    (img "line" "data\gui\dialog_line" 32 160 208 10 60 100 30))))D";
        std::vector<GuiWindowDescription> windows;
        std::string error;
        EXPECT_TRUE(ParseGuiWindowDescriptions(description, "talk.guigen", &windows, &error)) << error;
        if (windows.size() != 1) return nullptr;
        WriteWindow(windows[0].window, windows[0].path);
        return dynamic_cast<TalkAlert*>(guiManager.AddGUI("data\\gui\\talk.TalkAlert", nullptr, false));
    }
    void GiveNewQuest(const std::string& giver)
    {
        AddQuest("q_" + giver + std::to_string(++made_), "(title \"t\")\n(from \"" + giver + "\")\n(active 1)\n");
    }
    void GiveNewDialog(const std::string& speaker)
    {
        AddDialog("d_" + speaker + std::to_string(++made_),
                  "(from \"" + speaker + "\")\n(txt \"x.txt\")\n(active 1)\n");
    }
    int made_ = 0;
};

TEST_F(TalkAlertTest, SevenGiversShowTheFirstFiveAndTheLinesStackFromTheTop)
{
    TalkAlert* alert = AddAlert();
    ASSERT_NE(alert, nullptr);
    ASSERT_NE(alert->questLine, nullptr);
    ASSERT_NE(alert->dialogLine, nullptr);
    EXPECT_TRUE(alert->Is(kWindowTalkAlert));
    for (int i = 1; i <= 7; ++i) {
        Spawn<Actor>("giver" + std::to_string(i));
        GiveNewQuest("giver" + std::to_string(i));
    }
    Spawn<Actor>("speaker");
    GiveNewDialog("speaker");
    ASSERT_TRUE(guiManager.ShowWindow(alert, true));
    EXPECT_EQ(alert->questLine->hint, "giver1|giver2|giver3|giver4|giver5");
    EXPECT_EQ(alert->dialogLine->hint, "speaker");
    EXPECT_TRUE(alert->questLine->visible && alert->dialogLine->visible);
    EXPECT_EQ(alert->questLine->y, 20.0f);
    EXPECT_EQ(alert->dialogLine->y, 20.0f + 5 + 30);
    const auto img = Draw();
    EXPECT_EQ(Pixel(img, 50, 10), 0xd0a020u) << "the quest line flush with the window's top";
    EXPECT_EQ(Pixel(img, 50, 40), 0x20a0d0u) << "the dialog line 5 below it";
    EXPECT_NE(Pixel(img, 50, 22), 0x20a0d0u);
}

TEST_F(TalkAlertTest, OnlyDialogsPutTheDialogLineOnTopAndOnlyVisibleLinesTakeTheMouse)
{
    TalkAlert* alert = AddAlert();
    ASSERT_NE(alert, nullptr);
    Spawn<Actor>("ann");
    ASSERT_TRUE(guiManager.ShowWindow(alert, true));
    EXPECT_FALSE(alert->questLine->visible);
    EXPECT_FALSE(alert->dialogLine->visible);
    for (const auto& [x, y] : {std::pair{50, 10}, std::pair{5, 5}, std::pair{100, 70}}) {
        MoveTo(x, y);
        EXPECT_FALSE(alert->IsMouseOver()) << x << "," << y << ": no line shown, whatever the outline";
        EXPECT_TRUE(guiManager.InputFree());
    }

    GiveNewDialog("ann");
    guiManager.talkAlertRefresh = true; // as when an actor's new topics change
    MoveTo(50, 10);
    EXPECT_FALSE(guiManager.talkAlertRefresh);
    EXPECT_FALSE(alert->questLine->visible);
    ASSERT_TRUE(alert->dialogLine->visible);
    EXPECT_EQ(alert->dialogLine->hint, "ann");
    EXPECT_EQ(alert->dialogLine->y, 30.0f) << "at the top";
    EXPECT_TRUE(alert->IsMouseOver());
    MoveTo(50, 10);
    EXPECT_FALSE(guiManager.InputFree()) << "the line takes the mouse";
    MoveTo(50, 60);
    EXPECT_FALSE(alert->IsMouseOver()) << "below the line, inside the window";
}

TEST_F(TalkAlertTest, AHiddenAlertIsNotRefreshedAndRefreshesWhenItOpens)
{
    TalkAlert* alert = AddAlert();
    ASSERT_NE(alert, nullptr);
    Spawn<Actor>("bob");
    GiveNewQuest("bob");
    alert->Refresh();
    EXPECT_EQ(alert->questLine->hint, "") << "hidden: nothing rebuilt";
    ASSERT_TRUE(guiManager.ShowWindow(alert, true));
    EXPECT_EQ(alert->questLine->hint, "bob");

    // The quest taken: no longer new. Closing all windows marks the alert stale.
    Quests().At(0).taken = true;
    guiManager.CloseAll();
    EXPECT_TRUE(guiManager.talkAlertRefresh);
    ASSERT_TRUE(guiManager.ShowWindow(alert, true));
    EXPECT_FALSE(alert->questLine->visible);
}

} // namespace
} // namespace talktest
