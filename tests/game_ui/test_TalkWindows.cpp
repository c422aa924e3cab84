// The talk windows: the speaker caption built from a localised format with hostile names, the
// message box filling its named controls (table: controls missing, no picture, no voice), a box
// already open, the speaker list captions, and the actor talk menu opened through the GUI port.
#include "TalkTestUtil.h"

#include "actors/Npc.h"
#include "core/engine/GuiPort.h"
#include "gui/GuiGamePort.h"
#include "gui/GuiSubsystem.h"
#include "gui/GuiSwitchButton.h"
#include "tools/media/MediaWriters.h"

namespace talktest {
namespace {

// Checks the talk windows from the text they show to the effect of activating a row. Caption
// formatting is tested on its own first. The window tests then write text and voice files into the
// fixture's directory, add generated windows to the shared guiManager, open them by name through
// the show functions and read the controls back. The menu tests add spawned actors, whose script
// keys decide which rows the menu offers. Windows stay in the manager until removed, so a test
// that needs a second window under the same name must first remove the earlier one.
TEST(TalkCaption, TheNameReplacesTheFirstPercentSAsData)
{
    // Longer than the caption can hold: "Quests of " takes 10 bytes, so 249 of the 300 letters fit
    // and the result is 259 bytes.
    const std::string longName(300, 'n');
    // The 259-byte limit falls after the first byte of the first accented letter (bytes 258 and
    // 259, counted from 0). That half letter must go too, so 258 bytes remain.
    const std::string accents = std::string(258, 'a') + "\xc3\xa9\xc3\xa9"; // a two-byte letter at the cut
    struct Row {
        const char* format;
        std::string name;
        std::string expected;
    };
    const Row rows[] = {
        {"Dialogs with %s", "Bob", "Dialogs with Bob"},
        {"Dialogs with %s", "%n", "Dialogs with %n"},                            // a name is never a format
        {"Dialogs with %s", "%s%s", "Dialogs with %s%s"},                        //
        {"%s and %s", "Bob", "Bob and %s"},                                      // only the first
        {"100%% of %s", "Bob", "100% of Bob"},                                   // "%%" is a percent sign
        {"%d %s %x", "Bob", "%d Bob %x"},                                        // other conversions stay text
        {"no name", "Bob", "no name"},                                           //
        {"%s", "", ""},                                                          //
        {"Quests of %s", longName, "Quests of " + longName.substr(0, 259 - 10)}, // the buffer
        {"%s", accents, std::string(258, 'a')},                                  // cut before a split letter
    };
    for (const Row& r : rows) EXPECT_EQ(FormatSpeakerCaption(r.format, r.name.c_str()), r.expected) << r.format;
    EXPECT_EQ(FormatSpeakerCaption(nullptr, "Bob"), "");
    // A null name counts as an empty one: the text around the "%s" stays, trailing space included.
    EXPECT_EQ(FormatSpeakerCaption("with %s", nullptr), "with ");
}

class TalkWindowsTest : public TalkFixture {
protected:
    // Paths are written here with forward slashes, while the tests hand the same files to the
    // windows with backslashes.
    void WriteText(const std::string& path, const std::string& text) { testutil::WriteFile(dir.path() / path, text); }
    void WriteVoice(const std::string& path)
    {
        // 2205 zero samples at 22050 per second make a tenth of a second of silence. The tests
        // look only at the button's visibility and file name, so the sound itself does not matter.
        testutil::WriteFile(dir.path() / path, media::MakeWav16(1, 22050, std::vector<std::int16_t>(2205, 0)));
    }
};

TEST_F(TalkWindowsTest, TheMessageBoxFillsTheControlsItFinds)
{
    WriteText("data/local/intro.txt", "First line|Second line\n");
    WriteVoice("data/local/intro.wav");
    WriteText("data/local/quiet.txt", "No voice here\n");
    const GuiImage* none = nullptr;
    // The picture belongs to a separate window, which stays in the manager for the whole test so
    // that the image pointer remains usable in each row.
    GeneratedGuiWindow faceWindow = FullScreenWindow("faces");
    faceWindow.images = {Solid("data\\gui\\face", 0x40c080u, 0, 40, 32, 32, "face")};
    GuiWindow* faces = Add(faceWindow, "data\\gui\\faces.gui");
    ASSERT_NE(faces, nullptr);
    const GuiImage* face = faces->images.Find("face");
    ASSERT_NE(face, nullptr);

    struct Row {
        // Which controls the window is built with; a missing one must be skipped without stopping
        // the others from being filled.
        bool caption, memo, sound;
        const char* textFile;
        // What the call asks for, as opposed to what the window can show.
        bool picture, voice;
        // True only where the window has the button, a voice is asked for and a .wav with the text
        // file's base name exists.
        bool voiceShown;
        // Compared only when the window has a memo, so its value has no effect in the rows without
        // one. The newline that ends the file is not part of it.
        const char* text;
    };
    const Row rows[] = {
        {true, true, true, "data\\local\\intro.txt", true, true, true, "First line|Second line"}, // everything
        {true, true, true, "data\\local\\intro.txt", false, false, false,
         "First line|Second line"},                                                        // no picture, no voice asked
        {true, true, true, "data\\local\\quiet.txt", false, true, false, "No voice here"}, // asked, no voice file
        {true, true, true, nullptr, true, true, false, ""},                                // no text file: cleared memo
        {false, true, true, "data\\local\\intro.txt", true, true, true, "First line|Second line"}, // no caption control
        {true, false, false, "data\\local\\intro.txt", true, true, false,
         "First line|Second line"},                              // no memo, no button
        {false, false, false, nullptr, false, false, false, ""}, // a bare window still opens
    };
    int n = 0;
    for (const Row& r : rows) {
        // The windows of earlier rows are closed but not removed, so each row needs its own name
        // for the lookup to find its window.
        const std::string name = "box" + std::to_string(n++);
        std::vector<GeneratedGuiControl> controls;
        if (r.caption) controls.push_back(Memo("caption", 10, 40, 300, 30));
        if (r.memo) controls.push_back(Memo("memo", 10, 200, 300, 150));
        if (r.sound) controls.push_back(SoundButton());
        GuiWindow* window = AddWindow(name, controls);
        ASSERT_NE(window, nullptr);
        // Old text is put in first, so the row without a text file proves that opening clears the
        // memo and not just that it began empty.
        if (auto* memo = ListOf<GuiMemo>(window, "memo", kGuiMemo)) memo->SetText("stale", 0, true);

        GuiWindow* shown =
            ShowMessageBox(guiManager, name.c_str(), r.textFile, "The caption", r.picture ? face : none, r.voice);
        ASSERT_EQ(shown, window) << name;
        EXPECT_TRUE(window->visible && window->modal) << name;
        EXPECT_EQ(guiManager.ModalHead(), window) << name;
        // A control left out of this row is not found, and its checks are skipped.
        if (auto* caption = ListOf<GuiMemo>(window, "caption", kGuiMemo)) {
            EXPECT_EQ(TextOf(caption), "The caption") << name;
            EXPECT_EQ(caption->innerImage != nullptr, r.picture) << name;
            if (caption->innerImage) {
                EXPECT_EQ(caption->innerImage->margin, 10.0f) << name;
            }
        }
        if (auto* memo = ListOf<GuiMemo>(window, "memo", kGuiMemo)) {
            EXPECT_EQ(TextOf(memo), r.text) << name;
        }
        if (auto* sound = ListOf<GuiButtonSound>(window, "bSound", kGuiButtonSound)) {
            EXPECT_EQ(sound->visible, r.voiceShown) << name;
            if (r.voiceShown) {
                // The voice path is the text path with its extension replaced: intro.txt gives
                // intro.wav.
                EXPECT_EQ(sound->File(), "data\\local\\intro.wav") << name;
            }
        }

        // Closing clears the text, so the next opening never shows it.
        ASSERT_TRUE(guiManager.ShowWindow(window, false));
        if (auto* memo = ListOf<GuiMemo>(window, "memo", kGuiMemo)) {
            EXPECT_EQ(TextOf(memo), "") << name;
        }
    }
}

TEST_F(TalkWindowsTest, ASecondMessageBoxWhileOpenChangesNothing)
{
    WriteText("data/local/a.txt", "text A\n");
    WriteText("data/local/b.txt", "text B\n");
    GuiWindow* window = AddWindow("text_view", {Memo("caption", 10, 40, 300, 30), Memo("memo", 10, 200, 300, 150)});
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(ShowMessageBox(guiManager, "text_view", "data\\local\\a.txt", "A", nullptr, false), window);
    // The window is still visible from the first call, so this one returns null and must leave
    // both the memo and the caption as they were.
    EXPECT_EQ(ShowMessageBox(guiManager, "text_view", "data\\local\\b.txt", "B", nullptr, false), nullptr);
    EXPECT_EQ(TextOf(window->FindControl("memo", kGuiMemo)), "text A");
    EXPECT_EQ(TextOf(window->FindControl("caption", kGuiMemo)), "A");
    EXPECT_EQ(ShowMessageBox(guiManager, "no_such_window", "data\\local\\a.txt", "A", nullptr, false), nullptr);
}

TEST_F(TalkWindowsTest, TheCaptionPictureIsDrawnBesideTheCaption)
{
    GeneratedGuiWindow faceWindow = FullScreenWindow("faces");
    faceWindow.images = {Solid("data\\gui\\face", 0x40c080u, 0, 40, 32, 32, "face")};
    GuiWindow* faces = Add(faceWindow, "data\\gui\\faces.gui");
    ASSERT_NE(faces, nullptr);
    // In picture rows y = 60 is the caption's lower edge and its height of 50 reaches up to row
    // 10, so its middle is row 35.
    GuiWindow* window = AddWindow("text_view", {Memo("caption", 10, 60, 300, 50)});
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(ShowMessageBox(guiManager, "text_view", nullptr, "Bob", faces->images.Find("face"), false), window);
    const auto img = Draw();
    // The picture (32 x 32) stands against the caption's left edge, centred on its height.
    EXPECT_EQ(Pixel(img, 10 + 16, 60 - 25), 0x40c080u);
    // The picture covers columns 10 to 41, so column 26 is inside it and column 50 lies just past
    // its right edge.
    EXPECT_NE(Pixel(img, 10 + 40, 60 - 25), 0x40c080u);
}

TEST_F(TalkWindowsTest, SpeakerListCaptionsUseTheDisplayNameOrThePlainTitle)
{
    SetString("c.dialogs", "Dialogs");
    SetString("c.dialogsFrom", "Dialogs with %s");
    SetString("c.questsFrom", "Quests of %s (%%)");
    // The display name is looked up under "obDyn." plus the speaker's name. Its own "%s" and "%n"
    // must come through unchanged, while the "%%" in the quests format becomes one percent sign.
    SetString("obDyn.bob", "Bob %s%n");
    struct Row {
        const char* speaker;
        bool quests;
        const char* expected;
    };
    const Row rows[] = {
        {"bob", false, "Dialogs with Bob %s%n"}, // the display name as data
        {"bob", true, "Quests of Bob %s%n (%)"}, //
        {"ann", false, "Dialogs"},               // no display name: the plain title
        {"ann", true, ""},                       // and no plain "c.quests": empty
        {nullptr, false, "Dialogs"},             //
    };
    for (const Row& r : rows)
        EXPECT_EQ(SpeakerListCaption(r.speaker, r.quests), r.expected) << (r.speaker ? r.speaker : "null") << r.quests;

    // The lists open even with nothing to show, their selection left as it was.
    GuiWindow* window = AddWindow("dialogs_list", {Memo("caption", 10, 40, 300, 30), TalkList("DIALOG_LIST", "list")});
    ASSERT_NE(window, nullptr);
    auto* list = ListOf<GuiDialogList>(window, "list", kGuiDialogList);
    ASSERT_NE(list, nullptr);
    // A selection that fits no row of the empty list, so a reset or a clamp on opening would show.
    list->selected = 4;
    // With no title given, the caption is built from the speaker's display name.
    ASSERT_EQ(ShowDialogsWindow(guiManager, "dialogs_list", "bob", nullptr, nullptr), window);
    EXPECT_EQ(TextOf(window->FindControl("caption", kGuiMemo)), "Dialogs with Bob %s%n");
    EXPECT_EQ(list->RowCount(), 0);
    EXPECT_EQ(list->selected, 4);
    ASSERT_TRUE(guiManager.ShowWindow(window, false));
    // A given title is used as it stands, even though the speaker has a display name.
    ASSERT_EQ(ShowDialogsWindow(guiManager, "dialogs_list", "bob", "Given", nullptr), window);
    EXPECT_EQ(TextOf(window->FindControl("caption", kGuiMemo)), "Given");
}

// ---------------------------------------------------------------- the actor talk menu

class TalkMenuTest : public TalkActorFixture {
protected:
    // Builds the menu window, without its list control when withList is false. The name is fixed,
    // so a test that builds another must remove the former one first.
    GuiWindow* MenuWindow(bool withList = true)
    {
        std::vector<GeneratedGuiControl> controls = {Memo("caption", 10, 40, 300, 30)};
        if (withList) controls.push_back(TalkList("ACTOR_LIST", "list"));
        return AddWindow("actor_list", controls);
    }
};

TEST_F(TalkMenuTest, TalkingToAHealerOpensItsMenuAndTheRowHeals)
{
    SetString("c.heal", "Heal me");
    Npc& healer = Spawn<Npc>("healer", {"(heal 1)"});
    Actor& hero = Spawn<Actor>("hero");
    GuiWindow* window = MenuWindow();
    ASSERT_NE(window, nullptr);
    // Health, stamina and the exhausted flag all start away from their healed values, so each
    // effect of the row can be seen.
    hero.lifeMax = 50;
    hero.SetHp(10);
    hero.stamina = 1;
    hero.exhausted = true;

    // The character's talk reaches the window through the GUI port, as in the game.
    ports::SetGuiPort(&GuiSubsystem());
    // The leading :: is needed because the unqualified name would find this member and not the
    // free function. The casts turn the port's general objects into actors, giving null for an
    // object that is not one.
    struct TalkHooks : GuiGamePort {
        void ShowActorList(GuiManager& m, const char* w, Object* a, Object* u) override
        {
            ::ShowActorList(m, w, dynamic_cast<Actor*>(a), dynamic_cast<Actor*>(u));
        }
    } hooks;
    ports::SetGuiGamePort(&hooks);
    ports::Gui().ShowActorList("actor_list", &healer, &hero);
    // Both ports are reset before the first assertion that can leave the test, so no pointer to
    // the local hooks outlives it.
    ports::SetGuiGamePort(nullptr);
    ports::SetGuiPort(nullptr);

    ASSERT_TRUE(window->visible);
    // No display name is set for this actor, so the caption shows its plain name.
    EXPECT_EQ(TextOf(window->FindControl("caption", kGuiMemo)), "healer");
    auto* list = ListOf<GuiActorList>(window, "list", kGuiActorList);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(RowTexts(*list), std::vector<std::string>{"Heal me"});
    EXPECT_EQ(list->selected, 0);
    list->OnRowActivated(0);
    EXPECT_EQ(hero.hp, 50.0f);
    EXPECT_EQ(hero.stamina, hero.staminaMax);
    EXPECT_FALSE(hero.exhausted);
}

TEST_F(TalkMenuTest, NothingToOfferOrNoListOpensNoMenu)
{
    Actor& plain = Spawn<Actor>("plain");
    Actor& hero = Spawn<Actor>("hero");
    GuiWindow* window = MenuWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ShowActorList(guiManager, "actor_list", &plain, &hero), nullptr);
    EXPECT_FALSE(window->visible);
    EXPECT_EQ(ListOf<GuiActorList>(window, "list", kGuiActorList)->RowCount(), 0);
    EXPECT_EQ(ShowActorList(guiManager, "actor_list", nullptr, &hero), nullptr);

    // Frees the name "actor_list" for the window without a list; the old pointer is not used after
    // this.
    guiManager.RemoveWindow(window);
    Npc& healer = Spawn<Npc>("healer", {"(heal 1)"});
    GuiWindow* bare = MenuWindow(false);
    ASSERT_NE(bare, nullptr);
    // The healer does have a row to offer, so the missing list is what makes the call return null.
    EXPECT_EQ(ShowActorList(guiManager, "actor_list", &healer, &hero), nullptr) << "the list is required";
    EXPECT_FALSE(bare->visible);
}

TEST_F(TalkMenuTest, OpeningTheMenuClosesWindowsDockedLeftAndRight)
{
    Npc& healer = Spawn<Npc>("healer", {"(heal 1)"});
    Actor& hero = Spawn<Actor>("hero");
    ASSERT_NE(MenuWindow(), nullptr);
    GeneratedGuiWindow right = FullScreenWindow("right");
    // The letter names the side the window is docked to. A window at the right makes way for the
    // menu, one at the top stays.
    right.margin = "R 50";
    GeneratedGuiWindow top = FullScreenWindow("top");
    top.margin = "T 50";
    GuiWindow* r = Add(right, "data\\gui\\right.gui");
    GuiWindow* t = Add(top, "data\\gui\\top.gui");
    ASSERT_TRUE(guiManager.ShowWindow(r, true));
    ASSERT_TRUE(guiManager.ShowWindow(t, true));
    ASSERT_NE(ShowActorList(guiManager, "actor_list", &healer, &hero), nullptr);
    EXPECT_FALSE(r->visible);
    EXPECT_TRUE(t->visible);
}

// What the docked window's close script does to the talk menu's window.
int meddling = 0; // 1: opens it, 2: removes it from the manager
// Lua takes a plain function pointer that can carry no state, so the mode comes from the variable
// above; at 0 the call does nothing. The menu is looked up by name on each call because an earlier
// call may have removed it.
int Meddle(lua_State*)
{
    if (GuiWindow* menu = guiManager.FindWindow("actor_list")) {
        if (meddling == 1) guiManager.ShowWindow(menu, true);
        if (meddling == 2) guiManager.RemoveWindow(menu);
    }
    return 0;
}

// Opening the menu first closes the docked windows, and their scripts may change the menu's window
// in the meantime. In mode 1 it is already open when control returns, in mode 2 it is gone, and
// both must give null.
TEST_F(TalkMenuTest, ADockedWindowsCloseScriptThatTakesTheMenuOpensNothing)
{
    Npc& healer = Spawn<Npc>("healer", {"(heal 1)"});
    Actor& hero = Spawn<Actor>("hero");
    lua_register(L, "Meddle", Meddle);
    for (int mode : {1, 2}) {
        meddling = mode;
        ASSERT_NE(MenuWindow(), nullptr);
        GeneratedGuiWindow left = FullScreenWindow("left" + std::to_string(mode));
        left.margin = "L 50";
        left.keys = {"(onChangeVis \"Meddle\")"};
        GuiWindow* docked = Add(left, "data\\gui\\left" + std::to_string(mode) + ".gui");
        ASSERT_NE(docked, nullptr);
        // Showing the docked window also changes its visibility, so the script is disarmed here
        // and armed again only for the call under test.
        meddling = 0;
        ASSERT_TRUE(guiManager.ShowWindow(docked, true));
        meddling = mode;
        EXPECT_EQ(ShowActorList(guiManager, "actor_list", &healer, &hero), nullptr) << mode;
        EXPECT_FALSE(docked->visible) << mode;
        // Disarmed before the cleanup. Mode 1 leaves the menu in the manager and mode 2 does not,
        // hence the lookup; the name must be free for the next round.
        meddling = 0;
        if (GuiWindow* menu = guiManager.FindWindow("actor_list")) guiManager.RemoveWindow(menu);
    }
}

TEST_F(TalkMenuTest, ACharacterDeletedWhileTheMenuIsOpenIsNotTouched)
{
    Npc& healer = Spawn<Npc>("healer", {"(heal 1)"});
    Actor& hero = Spawn<Actor>("hero");
    GuiWindow* window = MenuWindow();
    ASSERT_NE(ShowActorList(guiManager, "actor_list", &healer, &hero), nullptr);
    auto* list = ListOf<GuiActorList>(window, "list", kGuiActorList);
    // The list keeps script ids and not pointers, so a row can find out at activation that a
    // character no longer exists.
    EXPECT_EQ(list->actorId, healer.scriptId);
    EXPECT_EQ(list->customerId, hero.scriptId);
    // With 10 of 50 health, a heal that ran by mistake would show.
    hero.lifeMax = 50;
    hero.SetHp(10);

    registry->Remove(&healer, true); // the healer is gone: its heal row does nothing
    list->OnRowActivated(0);
    EXPECT_EQ(hero.hp, 10.0f);

    // The id is copied first because hero must not be read once it has been removed.
    const std::int32_t heroId = hero.scriptId;
    registry->Remove(&hero, true); // and without the customer nothing runs either
    list->OnRowActivated(0);
    EXPECT_EQ(FindTalkActor(heroId), nullptr);
}

// The key is "c.trade" with the names of the offered services appended, used only if a string
// exists for that exact combination; otherwise plain "c.trade" is used. Repair with identify finds
// its string, while repair, charge and identify together do not.
TEST_F(TalkMenuTest, TheTradeRowNamesTheShopsServices)
{
    SetString("c.trade", "Trade");
    SetString("c.tradeRepairIdent", "Trade, repair, identify");
    struct Row {
        std::uint32_t modes;
        const char* key;
    };
    const Row rows[] = {
        {GuiButtonEx::kModeRepair | GuiButtonEx::kModeIdentify, "c.tradeRepairIdent"},
        {GuiButtonEx::kModeRepair | GuiButtonEx::kModeIdentify | 0x40000u, "c.tradeRepairIdent"}, // item bits
        {GuiButtonEx::kModeRepair, "c.trade"}, // c.tradeRepair is missing
        {GuiButtonEx::kModeRepair | GuiButtonEx::kModeCharge | GuiButtonEx::kModeIdentify, "c.trade"},
        {0, "c.trade"},
    };
    for (const Row& r : rows) EXPECT_EQ(TradeTextKey(r.modes), r.key) << r.modes;
}

} // namespace
} // namespace talktest
