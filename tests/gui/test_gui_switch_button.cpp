// BUTTON_EX and BUTTON_SOUND: state images chosen by hover, press, switch state and suffix; the
// cursor mode and the watched window a switch drives; sound buttons playing through the 2D sound
// manager and returning to their plain look.
#include <SDL_scancode.h>

#include <functional>

#include "GuiTestUtil.h"
#include "gui/GuiGamePort.h"
#include "gui/GuiSwitchButton.h"
#include "sound/SoundTestUtil.h"

namespace guitest {
namespace {

// The state images of a button at (100, 60) of 40 x 20 units, one colour each, all hidden until
// the button shows one.
struct StateImage {
    // The text after the control's state and suffix rules have been applied: "off" or "on", then
    // "_over" while the mouse is there, then "_" and the suffix, as in "off_over_play".
    const char* name;
    // Must be distinct and not 0: a drawn pixel is turned back into a name by its colour, and 0 is
    // read as no image at all.
    std::uint32_t colour;
};
// The order matters to one test, which takes the long name as entry 7.
const StateImage kStateImages[] = {
    {"off", 0x200000},
    {"off_over", 0x400000},
    {"on", 0x002000},
    {"on_over", 0x004000},
    {"off_play", 0x000020},
    {"off_over_play", 0x000040},
    {"on_over_play", 0x000080},
    // Longer than 31 characters: the whole name is compared.
    {"off_over_a_suffix_of_some_length_here", 0x808000},
};

// Turns a pixel back into a state name, so that a failed comparison reads as "on_over" against
// "off" and not as two numbers.
std::string ImageOfColour(std::uint32_t colour)
{
    if (colour == 0) return "(none)";
    for (const StateImage& s : kStateImages)
        if (s.colour == colour) return s.name;
    // A colour outside the table, such as a blend of two images, is returned as a decimal number
    // and so fails the comparison with its value visible.
    return "(colour " + std::to_string(colour) + ")";
}

// Drives real windows by mouse and keyboard frames and judges a button by two things: the colour
// of one pixel inside it and the log its Lua hooks write.
class GuiSwitchButtonTest : public GuiFixture {
protected:
    // The image's y is its bottom edge, so 60 with a height of 20 covers rows 40 to 59, and
    // columns 100 to 139; this pixel is in the middle.
    static constexpr int kX = 120, kY = 50; // a pixel inside the button

    void SetUp() override
    {
        GuiFixture::SetUp();
        // Each hook appends its name and the control's, closed by a semicolon, so one string
        // comparison checks which hooks ran, how often and in what order.
        Lua(R"(
            log = ""
            function Rec(s) log = log .. s .. ";" end
            function OnClick(n) Rec("click " .. n) end
            function OnDown(n) Rec("down " .. n) end
        )");
    }

    // Describes a button of the given kind with every state image and both logging hooks. The
    // caller's keys come first in the definition, the hooks after them.
    GeneratedGuiControl Button(const std::string& kind, const std::string& name, std::vector<std::string> keys)
    {
        GeneratedGuiControl b;
        b.kind = kind;
        b.name = name;
        b.x = 100, b.y = 60, b.w = 40, b.h = 20;
        b.keys = std::move(keys);
        b.keys.push_back("(onClick \"OnClick\")");
        b.keys.push_back("(onDown \"OnDown\")");
        // All images cover the same rectangle, so the one pixel tells which of them is showing.
        // The colour is also in the path, which gives each image a file of its own.
        for (const StateImage& s : kStateImages) {
            GeneratedGuiImage im =
                Solid("data\\gui\\st_" + std::to_string(s.colour), s.colour, 100, 60, 40, 20, s.name);
            im.alpha = std::nullopt;
            b.images.push_back(im);
        }
        return b;
    }

    // Adds the window but leaves it closed; the test shows it when ready. The name also makes the
    // file path, so windows of one test need different names.
    GuiWindow* ButtonWindow(const std::string& name, const std::vector<GeneratedGuiControl>& controls)
    {
        GeneratedGuiWindow w = FullScreenWindow(name);
        w.controls = controls;
        return Add(w, "data\\gui\\" + name + ".gui");
    }

    // The name of the state image drawn at the button.
    std::string Shown() { return ImageOfColour(Pixel(Draw(), kX, kY)); }

    // Press and release are separate frames, so a test can look at the button while it is held.
    // Neither is preceded by a move: call MoveTo first.
    void Press() { Frame({Down(kX, kY)}); }
    void Release() { Frame({Up(kX, kY)}); }
    void Click()
    {
        Press();
        Release();
    }
};

TEST_F(GuiSwitchButtonTest, PlainButtonShowsItsStateByMouseAndSuffix)
{
    GuiWindow* w = ButtonWindow("plain", {Button("BUTTON_EX", "b", {})});
    auto* b = dynamic_cast<GuiButtonEx*>(w->FindControl("b", kGuiButtonEx));
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->Is(kGuiButton)) << "a BUTTON_EX is a button";
    ASSERT_TRUE(guiManager.ShowWindow(w, true));
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* shown;
    };
    // The steps build on each other and can't be reordered. The moves with kMouseLeft are drags:
    // the button stays held, so it looks "off_over" away from the mouse position and "on_over"
    // once back. A suffix that matches no image leaves the last one showing, which is why the long
    // name is expected twice.
    const Step steps[] = {
        {"opened", [] {}, "off"},
        {"hovered", [&] { MoveTo(kX, kY); }, "off_over"},
        {"held over it", [&] { Press(); }, "on_over"},
        {"held, mouse gone", [&] { Frame({Event::MouseMove(10, 10, platform::kMouseLeft)}); }, "off_over"},
        {"back over it", [&] { Frame({Event::MouseMove(kX, kY, platform::kMouseLeft)}); }, "on_over"},
        {"released", [&] { Release(); }, "off_over"},
        {"a long suffix", [&] { b->SetSuffix("a_suffix_of_some_length_here", true); }, kStateImages[7].name},
        {"suffix without image", [&] { b->SetSuffix("nothing", true); }, kStateImages[7].name},
        {"suffix removed", [&] { b->SetSuffixIfChanged(nullptr, true); }, "off_over"},
        {"left", [&] { MoveTo(10, 10); }, "off"},
    };
    // The action runs before the drawing, so each row's image is the one that follows its own
    // step.
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(Shown(), s.shown) << s.what;
    }
    EXPECT_FALSE(b->IsOn()) << "a plain button is no switch";
    // One press and one release gave one entry each: dragging away and back in between neither
    // repeats the press hook nor cancels the click.
    EXPECT_EQ(LuaString("log"), "down b;click b;") << "its hooks run as a button's";
}

TEST_F(GuiSwitchButtonTest, SuffixChangesOnlyWhenItDiffersIgnoringCase)
{
    // A button in no window, so the suffix rule is tested without images or drawing.
    GuiButtonEx b;
    struct Row {
        const char* before;
        const char* next;
        const char* after;
    };
    // The row from "play" to "PLAY" tells whether an assignment took place: the old spelling must
    // survive. A null suffix reads back as an empty one, and null after null changes nothing.
    const Row rows[] = {
        {nullptr, nullptr, ""}, {nullptr, "play", "play"}, {"play", "PLAY", "play"},
        {"play", nullptr, ""},  {"play", "stop", "stop"},
    };
    for (const Row& r : rows) {
        // SetSuffix puts the starting value in place whatever the row before left, so the rows are
        // independent.
        b.SetSuffix(r.before, false);
        b.SetSuffixIfChanged(r.next, false);
        EXPECT_EQ(b.Suffix(), r.after) << (r.before ? r.before : "null") << " -> " << (r.next ? r.next : "null");
    }
}

// Covers a switch that is clicked, one that is replaced by another mode, and one whose window
// closes; the manager's mode and the switches must agree after each.
TEST_F(GuiSwitchButtonTest, SwitchesDriveTheCursorModeAndClosingEndsIt)
{
    GuiWindow* w = ButtonWindow("tools", {Button("BUTTON_EX", "repair", {"(switch 1)", "(cursorMode \"Repair\")"})});
    GeneratedGuiWindow other = FullScreenWindow("tools2");
    // Small enough to stay clear of the test pixel at column 120, so that clicks and colours there
    // still belong to the repair button when both windows are open.
    other.size = std::array<int, 2>{40, 40};
    GeneratedGuiControl charge = Button("BUTTON_EX", "charge", {"(switch 1)", "(cursorMode \"charge\")"});
    charge.x = 0, charge.y = 40;
    // The images carry positions of their own and don't follow the control, so both must be moved.
    for (auto& im : charge.images) im.x = 0, im.y = 40;
    other.controls = {charge};
    GuiWindow* w2 = Add(other, "data\\gui\\tools2.gui");
    auto* repair = dynamic_cast<GuiButtonEx*>(w->FindControl("repair", kGuiButtonEx));
    auto* chargeButton = dynamic_cast<GuiButtonEx*>(w2->FindControl("charge", kGuiButtonEx));
    ASSERT_NE(repair, nullptr);
    ASSERT_NE(chargeButton, nullptr);
    ASSERT_TRUE(guiManager.ShowWindow(w, true));
    ASSERT_TRUE(guiManager.ShowWindow(w2, true));
    MoveTo(kX, kY);

    Click();
    EXPECT_TRUE(repair->IsOn());
    EXPECT_EQ(guiManager.CursorMode(), GuiButtonEx::kModeRepair);
    EXPECT_EQ(Shown(), "on_over") << "a switch shows on while on";
    Click();
    EXPECT_FALSE(repair->IsOn());
    EXPECT_EQ(guiManager.CursorMode(), 0u);
    EXPECT_EQ(Shown(), "off_over");

    // Turns repair on again, since the mode change below proves nothing unless there is an active
    // switch to push out.
    Click();
    ASSERT_EQ(guiManager.CursorMode(), GuiButtonEx::kModeRepair);
    chargeButton->SwitchOn(); // another mode: the windows tell their switches
    EXPECT_EQ(guiManager.CursorMode(), GuiButtonEx::kModeCharge);
    EXPECT_FALSE(repair->IsOn()) << "the repair switch follows the new mode";
    EXPECT_EQ(Shown(), "off_over");

    ASSERT_TRUE(guiManager.ShowWindow(w2, false));
    EXPECT_FALSE(chargeButton->IsOn()) << "closing its window turns the switch off";
    EXPECT_EQ(guiManager.CursorMode(), 0u) << "and ends its cursor mode";
    // Three clicks, three pairs. Nothing is logged for "charge": SwitchOn, called from code, and
    // the turning off by the manager run no mouse hooks.
    EXPECT_EQ(LuaString("log"), "down repair;click repair;down repair;click repair;down repair;click repair;");
}

TEST_F(GuiSwitchButtonTest, SwitchFollowsTheWindowItControls)
{
    // The key says "Inventory" while the window is named "inventory", so the match must ignore
    // case. The window is also added after this one and doesn't exist yet when the button is
    // loaded.
    GuiWindow* w = ButtonWindow("bar", {Button("BUTTON_EX", "inv", {"(switch 1)", "(controlGUI \"Inventory\")"})});
    GeneratedGuiWindow inv = FullScreenWindow("inventory");
    // Keeps the opened window off the test pixel, which would otherwise show the window's content
    // or lose its clicks.
    inv.size = std::array<int, 2>{20, 20};
    GuiWindow* invWindow = Add(inv, "data\\gui\\inventory.gui");
    auto* b = dynamic_cast<GuiButtonEx*>(w->FindControl("inv", kGuiButtonEx));
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(guiManager.ShowWindow(w, true));
    MoveTo(kX, kY);
    Click();
    EXPECT_TRUE(invWindow->visible) << "pressing the switch opens the window";
    EXPECT_EQ(Shown(), "on_over");
    // Moving away separates the switch state from the hover: "on" without "_over" can come from
    // the switch alone.
    MoveTo(10, 10);
    EXPECT_EQ(Shown(), "on");

    ASSERT_TRUE(guiManager.ShowWindowByName("inventory", false));
    EXPECT_FALSE(b->IsOn()) << "closed elsewhere, the switch turns off";
    EXPECT_EQ(Shown(), "off");
    ASSERT_TRUE(guiManager.ShowWindowByName("inventory", true));
    EXPECT_TRUE(b->IsOn()) << "opened elsewhere, on again";
    EXPECT_EQ(Shown(), "on");
    // The switch was last turned on by the window opening elsewhere, so this click must close the
    // window just as if the button had opened it.
    MoveTo(kX, kY);
    Click();
    EXPECT_FALSE(invWindow->visible);
}

TEST_F(GuiSwitchButtonTest, ShortcutKeyTogglesASwitchBeforeItsHook)
{
    Lua("function OnKey(n) Rec('key ' .. n) end");
    // The button has an "ok" modal kind as well. The window must stay open through both key
    // presses, or Shown() would give "(none)".
    GuiWindow* w = ButtonWindow(
        "keys", {Button("BUTTON_EX", "sw",
                        {"(switch 1)", "(shortcutKey \"k\")", "(onShortcutKey \"OnKey\")", "(kindModal \"ok\")"})});
    auto* b = dynamic_cast<GuiButtonEx*>(w->FindControl("sw", kGuiButtonEx));
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(guiManager.ShowWindow(w, true));
    // The engine has key codes of its own, so the SDL code is converted before an event is made
    // from it.
    const auto key = [](bool down) {
        const auto scan = platform::EngineScanCode(SDL_SCANCODE_K);
        return down ? Event::KeyDown(scan) : Event::KeyUp(scan);
    };
    // Each round is a full press and release. If the release toggled too, the switch would be off
    // again after the first round.
    for (bool expected : {true, false}) {
        Frame({key(true)});
        Frame({key(false)});
        EXPECT_EQ(b->IsOn(), expected);
        EXPECT_EQ(Shown(), expected ? "on" : "off");
    }
    EXPECT_EQ(LuaString("log"), "key sw;key sw;") << "its hook, not onClick";
}

// Stands in for the game's item table with one known name; other names get the base class's
// answer.
class ItemNames final : public GuiGamePort {
public:
    std::uint32_t ItemTypeFromName(const char* name, bool placeForm) override
    {
        // The null test must come first, because building a std::string from a null pointer is
        // undefined.
        if (name && std::string(name) == "MEDKIT") return 0x4000000u;
        return GuiGamePort::ItemTypeFromName(name, placeForm);
    }
};

TEST_F(GuiSwitchButtonTest, CursorModeKeysComposeTheMask)
{
    ItemNames names;
    // Set before a window is added, because the item names are turned into bits while the button's
    // keys are read.
    ports::SetGuiGamePort(&names);
    struct Row {
        std::vector<std::string> keys;
        std::uint32_t mode;
    };
    // Modes are the low bits and items the high 16. Keys work in file order: identify (4), plus
    // ALL, minus MEDKIT gives 0xfbff0004. In the last row cursorMode comes after the item key and
    // replaces the whole mask, leaving 2. Unknown modes and items add no bits.
    const Row rows[] = {
        {{"(cursorMode \"REPAIR\")"}, 1},
        {{"(cursorMode \"identify\")"}, 4},
        {{"(cursorMode \"fly\")"}, 0},
        {{"(cursorModeItem+ \"ALL\")"}, 0xffff0000u},
        {{"(cursorMode \"identify\")", "(cursorModeItem+ \"ALL\")", "(cursorModeItem- \"MEDKIT\")"},
         4u | (0xffff0000u & ~0x4000000u)},
        {{"(cursorModeItem+ \"MEDKIT\" \"nosuch\")"}, 0x4000000u},
        {{"(cursorModeItem+ \"MEDKIT\")", "(cursorMode \"charge\")"}, 2},
    };
    int n = 0;
    for (const Row& r : rows) {
        GuiWindow* w = ButtonWindow("modes" + std::to_string(n++), {Button("BUTTON_EX", "b", r.keys)});
        auto* b = dynamic_cast<GuiButtonEx*>(w->FindControl("b", kGuiButtonEx));
        ASSERT_NE(b, nullptr);
        // Read straight after loading, with the window still closed: the mask is complete without
        // showing the button.
        EXPECT_EQ(b->cursorMode, r.mode) << r.keys.front();
    }
    // The port was handed over by address and names is a local, so it must be unset before the
    // test returns.
    ports::SetGuiGamePort(nullptr);
}

TEST_F(GuiSwitchButtonTest, NewLevelIndicatorsJoinTheManagersList)
{
    GuiWindow* w = ButtonWindow("lvl", {Button("BUTTON_EX", "b", {"(newLevelObject)"})});
    GuiControl* b = w->FindControl("b", kGuiButtonEx);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(guiManager.StatusControls(kStatusNewLevel).size(), 1u);
    EXPECT_EQ(guiManager.StatusControls(kStatusNewLevel).front(), b);
    // Destroys the window with its controls, so w and b must not be used after this. The manager's
    // list holds plain pointers and has to drop its entry at the same time.
    guiManager.RemoveWindow(w);
    EXPECT_TRUE(guiManager.StatusControls(kStatusNewLevel).empty()) << "a deleted window leaves no entry";
}

TEST_F(GuiSwitchButtonTest, CopiesAreOfTheirOwnKind)
{
    GuiWindow* w = ButtonWindow(
        "cp", {Button("BUTTON_EX", "x", {"(switch 1)", "(cursorMode \"charge\")"}), Button("BUTTON_SOUND", "s", {})});
    for (const char* name : {"x", "s"}) {
        // Asking for kGuiButtonEx finds the sound button too, since it counts as a BUTTON_EX.
        GuiControl* source = w->FindControl(name, kGuiButtonEx);
        ASSERT_NE(source, nullptr);
        std::unique_ptr<GuiControl> copy = source->Clone();
        // Released so that the unique_ptr does not delete a control that the window will delete as
        // well.
        GuiControl* raw = copy.release(); // the window owns the copy
        EXPECT_EQ(raw->kind, source->kind) << name;
        // Compares the real classes, not just the kind bits: a sound button copied as a plain
        // BUTTON_EX would fail here for "s", and the reverse for "x".
        EXPECT_EQ(dynamic_cast<GuiButtonSound*>(raw) != nullptr, dynamic_cast<GuiButtonSound*>(source) != nullptr);
        auto* ex = dynamic_cast<GuiButtonEx*>(raw);
        ASSERT_NE(ex, nullptr) << name;
        EXPECT_EQ(ex->cursorMode, dynamic_cast<GuiButtonEx*>(source)->cursorMode);
    }
}

// The sound buttons with the 2D sound manager mixing into memory, a step at a time.
class GuiSoundButtonTest : public GuiSwitchButtonTest {
protected:
    void SetUp() override
    {
        GuiSwitchButtonTest::SetUp();
        console.Init(256, 65536);
        gameTime = 100.0;
        // Given before SndInit, so that the manager starts on the capture output and needs no
        // sound device.
        SndSetOptions(SndOptions{false, &capture});
        ASSERT_TRUE(SndInit(nullptr, nullptr, false, 3));
    }
    void TearDown() override
    {
        // The order matters: the windows go while the sound manager is still running, then the
        // manager stops, and then the default options replace those that point at capture, a
        // member that ends with the fixture.
        guiManager.Clear();
        SndShutdown();
        SndSetOptions(SndOptions{});
        GuiSwitchButtonTest::TearDown();
    }
    // Mixes about the given time of sound.
    void Mix(double seconds)
    {
        // The count is rounded down and one is added, so at least the time asked for is mixed, and
        // one step even for 0 seconds.
        for (int i = 0; i < static_cast<int>(seconds * soundtest::kRate / soundtest::kStep) + 1; ++i) {
            capture.allowed = soundtest::kStep;
            SndPump();
            // The game clock advances by exactly the sound mixed, so both agree on when a sound
            // has ended.
            gameTime += static_cast<double>(soundtest::kStep) / soundtest::kRate;
            SndUpdate();
        }
    }
    void WriteTone(const std::string& path, double seconds)
    {
        testutil::WriteFile(
            dir.path() / path,
            media::MakeWav16(1, soundtest::kRate, media::ToPcm16(media::Sine(440, seconds, soundtest::kRate, 0.5))));
    }
    // Unlike ButtonWindow this opens the window at once. It returns null if the control is not a
    // sound button.
    GuiButtonSound* SoundButton(const std::string& windowName)
    {
        GuiWindow* w = ButtonWindow(windowName, {Button("BUTTON_SOUND", "snd", {"(kindModal \"ok\")"})});
        EXPECT_TRUE(guiManager.ShowWindow(w, true));
        return dynamic_cast<GuiButtonSound*>(w->FindControl("snd", kGuiButtonSound));
    }
    soundtest::CaptureOutput capture;
};

TEST_F(GuiSoundButtonTest, PressesToggleTheSoundAndItsEndRestoresTheLook)
{
    WriteTone("data/speech/speech.wav", 0.3);
    GuiButtonSound* b = SoundButton("msg");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->Is(kGuiButtonEx)) << "a sound button is a BUTTON_EX";
    ASSERT_TRUE(b->SetFileIfExists("data\\speech\\SPEECH.WAV")) << "found as the resolver finds any data file";
    MoveTo(kX, kY);

    Press();
    // Kept apart because the button's own key goes to 0 when it stops, and the test must still ask
    // the manager about this sound.
    const std::int32_t key = b->Sound();
    EXPECT_GT(key, 0);
    EXPECT_TRUE(SndIsPlaying(key));
    EXPECT_EQ(Shown(), "on_over_play");
    Release();
    EXPECT_EQ(Shown(), "off_over_play");
    EXPECT_EQ(LuaString("log"), "down snd;") << "no onClick";
    EXPECT_EQ(b->window->modalResult, 0) << "and no modal result";

    Click();
    EXPECT_EQ(b->Sound(), 0) << "the second press stops it";
    EXPECT_FALSE(SndIsPlaying(key));
    EXPECT_EQ(Shown(), "off_over");

    Click();
    ASSERT_GT(b->Sound(), 0);
    // Longer than the tone's 0.3 seconds, so it has run out; up to here no time was mixed and the
    // sound could not end by itself.
    Mix(0.5);
    MoveTo(kX, kY); // a frame: the button sees its sound has ended
    EXPECT_EQ(b->Sound(), 0);
    EXPECT_TRUE(b->Suffix().empty());
    EXPECT_EQ(Shown(), "off_over") << "the plain images again, without a press";

    Click();
    ASSERT_GT(b->Sound(), 0);
    const std::int32_t playing = b->Sound();
    ASSERT_TRUE(guiManager.ShowWindow(b->window, false));
    EXPECT_EQ(b->Sound(), 0) << "closing the window stops the sound";
    EXPECT_FALSE(SndIsPlaying(playing));
}

TEST_F(GuiSoundButtonTest, AFailedPlayKeepsNoKeyAndStopsNothingElse)
{
    WriteTone("data/sounds/other.wav", 2.0);
    // The length is given because the text holds zero bytes; without it the string would end after
    // five characters. The result is a RIFF header of 12 bytes with no chunks, a file that exists
    // but can't be played.
    testutil::WriteFile(dir.path() / "data/speech/broken.wav", std::string("RIFF\x04\0\0\0WAVE", 12));
    const std::int32_t other = SndPlay2D("other.wav", false, 0, 0, 0, 0, 0);
    ASSERT_GT(other, 0);
    struct Row {
        const char* file;
        // Whether the file is found, not whether it plays: the broken file is true here and still
        // fails on the press.
        bool exists;
    };
    const Row rows[] = {{"data\\speech\\missing.wav", false}, {"data\\speech\\broken.wav", true}, {"", false}};
    int n = 0;
    for (const Row& r : rows) {
        GuiButtonSound* b = SoundButton("fail" + std::to_string(n++));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->SetFileIfExists(r.file), r.exists) << r.file;
        EXPECT_EQ(b->HasFile(), r.exists) << r.file;
        MoveTo(kX, kY);
        // Two clicks, because a button that wrongly believed it was playing would treat the second
        // as a stop and might end the other sound.
        for (int i = 0; i < 2; ++i) {
            Click();
            EXPECT_EQ(b->Sound(), 0) << r.file << ": nothing of its own plays";
            EXPECT_TRUE(b->Suffix().empty()) << r.file;
            EXPECT_TRUE(SndIsPlaying(other)) << r.file << ": the other sound is not stopped";
        }
        ASSERT_TRUE(guiManager.ShowWindow(b->window, false));
    }
}

} // namespace
} // namespace guitest
