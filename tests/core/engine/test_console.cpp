// The console: the text ring, printing, the line editor with its history and scroll-back, the
// state machine, the history file and the drawing onto the render device's back buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "DisplayTestUtil.h"
#include "TestUtil.h"
#include "core/base/CodePage.h"
#include "core/base/Keyboard.h"
#include "core/engine/Console.h"
#include "core/engine/Draw.h"
#include "core/engine/FrameTiming.h"
#include "core/script/ScriptHost.h"
#include "platform/Events.h"

namespace {

// ------------------------------------------------------------------ TextRing

std::string Line(int i, int length)
{
    std::string s = "#" + std::to_string(i) + ":";
    while (static_cast<int>(s.size()) < length) s += static_cast<char>('a' + (i + s.size()) % 26);
    return s.substr(0, static_cast<std::size_t>(length));
}

// The held lines must always be exactly the newest ones added, each intact.
void ExpectNewestSuffix(const TextRing& ring, const std::deque<std::string>& added)
{
    ASSERT_LE(ring.Count(), ring.Capacity());
    ASSERT_LE(static_cast<std::size_t>(ring.Count()), added.size());
    for (int i = 0; i < ring.Count(); ++i) {
        const char* got = ring.Get(i);
        ASSERT_NE(got, nullptr) << "line " << i;
        EXPECT_EQ(std::string(got), added[added.size() - 1 - static_cast<std::size_t>(i)]) << "line " << i;
    }
    EXPECT_EQ(ring.Get(ring.Count()), nullptr);
    EXPECT_EQ(ring.Get(-1), nullptr);
}

TEST(TextRing, KeepsTheNewestLinesIntactWhateverTheirLengths)
{
    struct Case {
        int slots, bytes, maxLength;
    };
    const Case cases[] = {{8, 64, 20}, {2048, 16384, 300}, {4, 1000, 10}, {16, 100, 99}, {128, 2048, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slots << " slots, " << c.bytes << " bytes");
        TextRing ring;
        ring.Init(c.slots, c.bytes);
        std::deque<std::string> added;
        std::mt19937 rng(1234);
        for (int i = 0; i < 3000; ++i) {
            std::string text = Line(i, static_cast<int>(rng() % static_cast<unsigned>(c.maxLength + 1)));
            ring.Add(text.c_str());
            added.push_back(text.substr(0, static_cast<std::size_t>(c.bytes - 1)));
            ASSERT_NO_FATAL_FAILURE(ExpectNewestSuffix(ring, added)) << "after line " << i;
            ASSERT_GE(ring.Count(), 1);
        }
    }
}

TEST(TextRing, CutsALineLongerThanTheAreaAndSurvivesAnEmptyRing)
{
    TextRing ring;
    ring.Add("nothing happens without a block");
    EXPECT_EQ(ring.Count(), 0);
    EXPECT_EQ(ring.Get(0), nullptr);

    ring.Init(4, 8);
    ring.Add("0123456789");
    ASSERT_EQ(ring.Count(), 1);
    EXPECT_STREQ(ring.Get(0), "0123456");
    ring.Clear();
    EXPECT_EQ(ring.Count(), 0);
    ring.Add("x");
    EXPECT_STREQ(ring.Get(0), "x");
}

// ------------------------------------------------------------------ printing

TEST(ConsolePrint, SplitsAtLineFeedsAndCutsLongLines)
{
    Console c;
    c.Init(64, 4096);
    c.Print("one\ntwo\nthree\n");
    ASSERT_EQ(c.Output().Count(), 4);
    EXPECT_STREQ(c.Output().Get(0), "");
    EXPECT_STREQ(c.Output().Get(1), "three");
    EXPECT_STREQ(c.Output().Get(3), "one");

    std::string longText(3000, 'x');
    c.Printf("%s", longText.c_str());
    EXPECT_EQ(std::strlen(c.Output().Get(0)), static_cast<std::size_t>(Console::kMaxLine));

    // Text with format characters is printed as it is.
    c.Print("100% %s %n");
    EXPECT_STREQ(c.Output().Get(0), "100% %s %n");
}

TEST(ConsolePrint, OldestLinesGoWhenTheAreaIsFull)
{
    Console c;
    c.Init(2048, 16384);
    for (int i = 0; i < 5000; ++i) c.Printf("line %d of the flood", i);
    EXPECT_STREQ(c.Output().Get(0), "line 4999 of the flood");
    EXPECT_LT(c.Output().Count(), 5000);
    c.Clear();
    EXPECT_EQ(c.Output().Count(), 0);
}

// ------------------------------------------------------------------ editor and state machine

class ConsoleKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        keyboard.Reset();
        console.Init(2048, 16384);
        console.SetState(kConsoleRunning);
        console.SetCheatMode(true);
    }
    void TearDown() override
    {
        console.Free();
        console.SetState(kConsoleRunning);
        console.SetCheatMode(false);
        keyboard.Reset();
    }

    // One frame with these events, then the console's key handling.
    void Frame(const std::vector<platform::Event>& events)
    {
        for (const auto& e : events) keyboard.HandleMessage(e);
        keyboard.Update();
        console.EditKey(keyboard);
        for (const auto& e : events)
            if (e.type == platform::EventType::KeyDown)
                keyboard.HandleMessage(platform::Event::KeyUp(e.scanCode, e.virtualKey));
        keyboard.Update();
    }
    void Tab() { Frame({platform::Event::KeyDown(platform::kScanTab)}); }
    void Nav(std::uint16_t vk) { Frame({platform::Event::KeyDown(0, vk)}); }
    void Type(const char* text)
    {
        std::vector<platform::Event> events;
        for (const char* p = text; *p; ++p) events.push_back(platform::Event::Char(static_cast<unsigned char>(*p)));
        Frame(events);
    }
    // Enter as the keyboard sends it: the key (which the halted console reads) and its character
    // (which the line editor reads).
    void Enter() { Frame({platform::Event::KeyDown(platform::kScanEnter), platform::Event::Char(13)}); }
};

TEST_F(ConsoleKeys, TabOpensAndClosesOnlyInCheatModeAndNeverLeavesTheHaltedState)
{
    ASSERT_EQ(Keyboard::ScanToCode(platform::kScanTab), Console::kKeyTab);
    Tab();
    EXPECT_EQ(console.State(), kConsoleOpen);
    Tab();
    EXPECT_EQ(console.State(), kConsoleRunning);

    console.SetCheatMode(false);
    Tab();
    EXPECT_EQ(console.State(), kConsoleRunning);

    console.SetCheatMode(true);
    console.SetState(kConsoleHalted);
    Tab();
    EXPECT_EQ(console.State(), kConsoleHalted);
    Type("abc");
    EXPECT_STREQ(console.EditLine(), "") << "no editing while halted";
}

TEST_F(ConsoleKeys, EnterGoesOnAfterAScriptErrorOnlyInTheDevelopersRun)
{
    // Halting in the developer's run says how to go on; Enter empties the log and runs the
    // scripts again. A player's run stays halted.
    struct Case {
        bool cheat;
        int after;
        int lines; // after Enter
    };
    for (const Case& c : {Case{true, kConsoleRunning, 0}, Case{false, kConsoleHalted, 2}}) {
        console.Init(2048, 16384);
        console.SetCheatMode(c.cheat);
        console.SetState(kConsoleRunning);
        console.Print("script error: x is nil");
        console.SetState(kConsoleHalted);
        ASSERT_NE(console.Output().Get(0), nullptr);
        const bool hint = std::strstr(console.Output().Get(0), "Enter runs them again") != nullptr;
        EXPECT_EQ(hint, c.cheat);
        if (!c.cheat) console.Print("another line");
        Enter();
        EXPECT_EQ(console.State(), c.after) << c.cheat;
        EXPECT_EQ(console.Output().Count(), c.lines) << c.cheat;
        EXPECT_STREQ(console.EditLine(), "");
        console.SetState(kConsoleRunning);
    }
}

TEST_F(ConsoleKeys, EditingKeysMoveTheCursorAndChangeTheLine)
{
    Tab();
    Type("helo");
    Nav(platform::kVkLeft);
    Type("l");
    EXPECT_STREQ(console.EditLine(), "hello");
    Nav(platform::kVkHome);
    Frame({platform::Event::KeyDown(0, platform::kVkDelete)});
    EXPECT_STREQ(console.EditLine(), "ello");
    Nav(platform::kVkEnd);
    Frame({platform::Event::Char(8)});
    EXPECT_STREQ(console.EditLine(), "ell");
    Type("\tx");
    EXPECT_STREQ(console.EditLine(), "ell x");
    EXPECT_EQ(console.Cursor(), 5);

    std::string many(50, 'z'); // the keyboard queues 64 entries a frame
    for (int i = 0; i < 6; ++i) Type(many.c_str());
    EXPECT_EQ(std::strlen(console.EditLine()), static_cast<std::size_t>(Console::kMaxEdit));
}

TEST_F(ConsoleKeys, TypedCharactersAreTextOfTheCodePageOrUtf8)
{
    Tab();
    // 8-bit text: a Polish letter typed with Polish texts is its byte of code page 1250.
    SetTextCodePage(1250);
    Frame({platform::Event::Char(0x105), platform::Event::Char(0x436)});
    EXPECT_STREQ(console.EditLine(), "\xB9") << "a Cyrillic letter is not in the code page";
    SetTextCodePage(1252);
    Frame({platform::Event::Char(8)});
    EXPECT_STREQ(console.EditLine(), "");

    // UTF-8 text mode: characters go in as UTF-8, and the keys move and delete whole characters.
    utf8Mode = 1;
    Frame({platform::Event::Char('a'), platform::Event::Char(0x436), platform::Event::Char(0x2500),
           platform::Event::Char('b')});
    EXPECT_STREQ(console.EditLine(), "a\xD0\xB6\xE2\x94\x80"
                                     "b")
        << "U+2500 is a character, not the Left key";
    EXPECT_EQ(console.Cursor(), 7);
    Nav(platform::kVkLeft);
    Nav(platform::kVkLeft);
    EXPECT_EQ(console.Cursor(), 3);
    Frame({platform::Event::Char(8)});
    EXPECT_STREQ(console.EditLine(), "a\xE2\x94\x80"
                                     "b");
    Frame({platform::Event::KeyDown(0, platform::kVkDelete)});
    EXPECT_STREQ(console.EditLine(), "ab");
    Nav(platform::kVkRight);
    EXPECT_EQ(console.Cursor(), 2);
    utf8Mode = 0;
}

TEST_F(ConsoleKeys, EnterEchoesKeepsTheHistoryAndClosesInCheatMode)
{
    console.Print("earlier output");
    Tab();
    Type("first");
    Enter();
    EXPECT_EQ(console.State(), kConsoleRunning);
    EXPECT_EQ(console.Output().Count(), 0) << "the output is emptied after the echo";
    ASSERT_EQ(console.History().Count(), 1);
    EXPECT_STREQ(console.History().Get(0), "first");
    EXPECT_STREQ(console.EditLine(), "");
    EXPECT_EQ(console.Cursor(), 0);
}

TEST_F(ConsoleKeys, HistoryUpUpDownShowsTheNewestAgainAndAFurtherDownEmpties)
{
    Tab();
    Type("older");
    Enter();
    Tab();
    Type("newer");
    Enter();
    Tab();
    Nav(platform::kVkUp);
    EXPECT_STREQ(console.EditLine(), "newer");
    Nav(platform::kVkUp);
    EXPECT_STREQ(console.EditLine(), "older");
    Nav(platform::kVkDown);
    EXPECT_STREQ(console.EditLine(), "newer");
    Nav(platform::kVkDown);
    EXPECT_STREQ(console.EditLine(), "");
    EXPECT_EQ(console.Cursor(), 0);
}

TEST_F(ConsoleKeys, HistoryKeepsTheNewest128Entries)
{
    for (int i = 0; i < 129; ++i) {
        Tab();
        Type(("cmd" + std::to_string(i)).c_str());
        Enter();
    }
    EXPECT_EQ(console.History().Count(), Console::kHistorySlots);
    EXPECT_STREQ(console.History().Get(0), "cmd128");
    EXPECT_STREQ(console.History().Get(Console::kHistorySlots - 1), "cmd1");
}

TEST_F(ConsoleKeys, ScrollBackShowsTheMarkerAndCtrlPageDownReturns)
{
    for (int i = 0; i < 200; ++i) console.Printf("out %d", i);
    Tab();
    Nav(platform::kVkPageUp);
    Nav(platform::kVkPageUp);
    Nav(platform::kVkPageDown);
    EXPECT_EQ(console.Scroll(), 30);

    const char* rows[8];
    ASSERT_EQ(console.LayoutRows(80, 10, rows, 8), 8);
    EXPECT_STREQ(rows[6], ". . .");
    EXPECT_STREQ(rows[5], "out 168") << "row 5 shows line 7 - 2 - 5 + 30 = 30 back from the newest";
    EXPECT_STREQ(rows[7], "") << "the edit line while open";

    Frame({platform::Event::KeyDown(platform::kScanLeftCtrl), platform::Event::KeyDown(0, platform::kVkPageDown)});
    EXPECT_EQ(console.Scroll(), 0);
    ASSERT_EQ(console.LayoutRows(80, 10, rows, 8), 8);
    EXPECT_STREQ(rows[6], "out 199");
}

TEST(ConsoleLayout, RowsFillTheAreaWithTheNewestLineLowest)
{
    Console c;
    c.Init(16, 1024);
    c.Print("a\nb\nc");
    const char* rows[16];
    // 45 pixels of 10-pixel rows: 5 rows; the last one is the (closed) edit row.
    ASSERT_EQ(c.LayoutRows(45, 10, rows, 16), 5);
    EXPECT_EQ(rows[0], nullptr);
    EXPECT_STREQ(rows[1], "a");
    EXPECT_STREQ(rows[3], "c");
    EXPECT_EQ(rows[4], nullptr);
    EXPECT_EQ(c.LayoutRows(0, 10, rows, 16), 0);
}

TEST(ConsoleLayout, ThePlayersRunShowsNoLineAndTheDevelopersRunEveryLine)
{
    Console c;
    c.Init(16, 1024);
    c.SetCheatMode(false);
    c.Print("old");
    c.Print("new\nnewest");
    const struct {
        bool cheat;
        int state;
        int shown;           // lines shown
        const char* highest; // the topmost of them (null: none)
    } cases[] = {
        {false, kConsoleRunning, 0, nullptr}, // a player's run: the log stays off the screen
        {true, kConsoleRunning, 3, "old"},    // "-cheat": the whole log
        {false, kConsoleHalted, 3, "old"},    // a script error stays on the screen
        {false, kConsoleOpen, 3, "old"},
    };
    for (const auto& k : cases) {
        c.SetCheatMode(k.cheat);
        c.SetState(k.state);
        const int shown = c.ShownLines();
        EXPECT_EQ(shown, k.shown) << k.cheat << " " << k.state;
        const char* rows[16];
        // 10 rows of 10 pixels: the newest line on the second row from the bottom.
        ASSERT_EQ(c.LayoutRows(100, 10, rows, 16, shown), 10);
        EXPECT_STREQ(rows[8 - (shown > 0 ? shown - 1 : 0)], k.highest) << k.cheat << " " << k.state;
        EXPECT_EQ(c.HasSomethingToShow(), k.shown > 0 || k.state == kConsoleOpen);
    }
    c.Clear();
    c.SetCheatMode(true);
    c.SetState(kConsoleRunning);
    EXPECT_EQ(c.ShownLines(), 0);
}

// ------------------------------------------------------------------ history file

TEST(ConsoleLayout, TheLogOfRunningScriptsKeepsToABandAlongTheBottom)
{
    // 40 lines: the running log shows the newest that fit a quarter of the screen; the open line
    // editor and the halted console use the whole screen.
    Console c;
    c.Init(256, 16384);
    for (int i = 0; i < 40; ++i) c.Printf("line %d", i);
    // The running log is on the screen in the developer's run; a player's halted console (whose
    // state adds no line of how to go on) shows the whole log too.
    const struct {
        int state;
        bool cheat;
        int area;
    } cases[] = {{kConsoleRunning, true, 100}, {kConsoleOpen, false, 400}, {kConsoleHalted, false, 400}};
    for (const auto& k : cases) {
        c.SetCheatMode(k.cheat);
        c.SetState(k.state);
        EXPECT_EQ(c.AreaHeight(400), k.area) << k.state;
        const char* rows[64];
        const int n = c.LayoutRows(c.AreaHeight(400), 10, rows, 64, c.ShownLines());
        EXPECT_EQ(n, k.area / 10) << k.state;
        EXPECT_STREQ(rows[n - 2], "line 39") << "the newest line lowest";
        EXPECT_STREQ(rows[0], (std::string("line ") + std::to_string(40 - (n - 1))).c_str()) << k.state;
    }
}

TEST(ConsoleHistory, LoadsLinesWithoutTheirEnds)
{
    testutil::TempDir dir;
    testutil::ScopedCwd cwd(dir.path());
    testutil::WriteFile(dir / "History.txt", "first\r\nsecond\nlast");
    Console c;
    c.Init(16, 1024);
    c.LoadHistory("History.txt");
    ASSERT_EQ(c.History().Count(), 3);
    EXPECT_STREQ(c.History().Get(2), "first");
    EXPECT_STREQ(c.History().Get(1), "second");
    EXPECT_STREQ(c.History().Get(0), "las") << "a last line without a line end loses its last character";

    Console missing;
    missing.Init(16, 1024);
    missing.LoadHistory("nope.txt");
    EXPECT_EQ(missing.History().Count(), 0);
}

// ------------------------------------------------------------------ script host sink

TEST(ConsoleSink, ScriptErrorsHaltTheConsole)
{
    console.Init(64, 4096);
    console.SetState(kConsoleRunning);
    ports::SetScriptConsolePort(&EngineScriptConsole());
    SetScriptConsoleState(kConsoleHalted);
    EXPECT_EQ(console.State(), kConsoleHalted);
    ScriptConsolePrint("from a script");
    EXPECT_STREQ(console.Output().Get(0), "from a script");
    ports::SetScriptConsolePort(nullptr);
    console.SetState(kConsoleRunning);
    console.Free();
}

// A long log line goes on in the next row instead of being cut at the window's edge: broken
// after a space where one fits, inside a word only where the word alone is wider, never inside a
// UTF-8 character (the width here: one a byte).
TEST(ConsoleLayout, ALongLineWrapsIntoRowsOfTheWidth)
{
    struct Case {
        const char* what;
        std::string text;
        int width;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"fits", "Dropped crate", 20, {"Dropped crate"}},
        {"at the spaces", "aaa bbb ccc dd", 7, {"aaa bbb", "ccc dd"}},
        {"spaces at the cut go", "aaa   bbb", 4, {"aaa", "bbb"}},
        {"a word wider than the row", "abcdefghij xy", 4, {"abcd", "efgh", "ij", "xy"}},
        {"whole characters", "\xC3\xA9\xC3\xA9\xC3\xA9", 3, {"\xC3\xA9", "\xC3\xA9", "\xC3\xA9"}},
        {"no width", "aaa bbb", 0, {"aaa bbb"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Console::WrapRow(c.text, c.width, [](std::string_view t) { return static_cast<int>(t.size()); }),
                  c.rows);
    }
}

// ------------------------------------------------------------------ drawing

class ConsoleDraw : public displaytest::DisplayFixture {};

TEST_F(ConsoleDraw, DrawsWhiteTextAtTheBottomOverTheFrame)
{
    OpenWindowed();
    Console c;
    c.Init(64, 4096);
    c.SetState(kConsoleHalted);
    c.Print("HALTED: script error");
    renderDevice->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
    c.Draw(0, 0, kWidth, kHeight);
    const auto img = ReadBack();
    ASSERT_FALSE(img.empty());
    int whiteBottom = 0, whiteTop = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (Pixel(img, x, y) == 0xffffffu) (y >= kHeight / 2 ? whiteBottom : whiteTop)++;
    EXPECT_GT(whiteBottom, 20) << "the newest line is drawn near the bottom";
    EXPECT_EQ(whiteTop, 0) << "nothing above the only line";
    c.ReleaseDrawing();
}

// A line wider than the window is drawn whole, on two rows (it was cut at the right edge).
TEST_F(ConsoleDraw, ALineWiderThanTheWindowGoesOnInTheNextRow)
{
    OpenWindowed();
    Console c;
    c.Init(64, 4096);
    c.SetState(kConsoleHalted);
    std::string wide;
    while (wide.size() < 300) wide += "WIDE LINE ";
    c.Print(wide.c_str());
    renderDevice->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
    c.Draw(0, 0, kWidth, kHeight);
    const auto img = ReadBack();
    ASSERT_FALSE(img.empty());
    // The rows of the picture that hold white text, in runs: one run a text row.
    int runs = 0;
    bool inRun = false;
    for (int y = 0; y < kHeight; ++y) {
        bool white = false;
        for (int x = 0; x < kWidth && !white; ++x) white = Pixel(img, x, y) == 0xffffffu;
        if (white && !inRun) ++runs;
        inRun = white;
    }
    EXPECT_GE(runs, 2) << "the line goes on below";
    c.ReleaseDrawing();
}

} // namespace
