// The keyboard, fed with synthetic engine events.
#include <gtest/gtest.h>

#include <SDL.h>

#include <iterator>
#include <string>
#include <vector>

#include "core/base/CodePage.h"
#include "core/base/Keyboard.h"
#include "platform/Events.h"

using platform::Event;

namespace {

// Engine scan codes used below.
constexpr std::uint16_t kScanKEnter = 0x1C;
// Extended keys carry 0x100 on top of the make code: the numpad Enter is 0x1C + 0x100 = 0x11C, and
// the separate Left key is 0x4B + 0x100 = 0x14B.
constexpr std::uint16_t kScanNEnter = 0x11C;
constexpr std::uint16_t kScanLShift = 0x2A;
constexpr std::uint16_t kScanRShift = 0x36;
constexpr std::uint16_t kScanA = 0x1E;
constexpr std::uint16_t kScanEsc = 0x01;
constexpr std::uint16_t kScanNLeft = 0x4B;
constexpr std::uint16_t kScanELeft = 0x14B;
constexpr std::uint16_t kScanWin = 0x15B; // no engine code

// GoogleTest builds a new fixture object for each test, so every test here starts with a fresh
// Keyboard. The helpers only feed events; a test must call kb.Update() before the queries show
// them. The text code page and utf8Mode live outside kb, so a test that changes them must put them
// back itself.
class KeyboardTest : public ::testing::Test {
protected:
    Keyboard kb;
    // With the default vk of 0 the key changes state but queues no character. A navigation key
    // passed with its virtual key also queues vk x 256, once for each repeat.
    void Down(std::uint16_t scan, std::uint16_t vk = 0, std::uint16_t repeat = 1)
    {
        kb.HandleMessage(Event::KeyDown(scan, vk, repeat));
    }
    void Up(std::uint16_t scan) { kb.HandleMessage(Event::KeyUp(scan)); }
    void Type(std::uint32_t c, std::uint16_t repeat = 1) { kb.HandleMessage(Event::Char(c, repeat)); }
};

} // namespace

// Letters and digits have their ASCII value as code, and a failed lookup gives 255, also for an
// empty or null name. Zero cannot stand for failure, because it is the code of anykey.
TEST(KeyboardNames, CodesAndNames)
{
    EXPECT_EQ(Keyboard::KeyCode("esc"), 14);
    EXPECT_EQ(Keyboard::KeyCode("enter"), 128);
    EXPECT_EQ(Keyboard::KeyCode("x"), 120);
    // 'X' has the ASCII value 88, which is the code of eleft, so an uppercase letter must not pass
    // as a key name.
    EXPECT_EQ(Keyboard::KeyCode("X"), 255);
    EXPECT_EQ(Keyboard::KeyCode(""), 255);
    EXPECT_EQ(Keyboard::KeyCode(nullptr), 255);
    EXPECT_EQ(Keyboard::KeyCode("5"), '5');
    EXPECT_EQ(Keyboard::KeyCode("ESC"), 255); // case-sensitive
    EXPECT_EQ(Keyboard::KeyCode("anykey"), 0);
    EXPECT_EQ(Keyboard::KeyCode("right"), 143);
    EXPECT_STREQ(Keyboard::KeyName(14), "esc");
    // 200 lies above the last derived key, 143. A code without a name yields a placeholder text
    // rather than a null pointer, so the result can be printed as it is.
    EXPECT_STREQ(Keyboard::KeyName(200), "unknownkey");
    EXPECT_STREQ(Keyboard::KeyName('q'), "q");
    EXPECT_STREQ(Keyboard::KeyName('0'), "0");
    EXPECT_STREQ(Keyboard::KeyName(0), "anykey");
    EXPECT_STREQ(Keyboard::KeyName(96), "backapostrophe");
}

// Two codes that shared a name would fail here, since KeyCode can give back just one of them. The
// placeholder is skipped because it stands for many codes.
TEST(KeyboardNames, EveryNameRoundTrips)
{
    for (int code = 0; code < 256; ++code) {
        const char* name = Keyboard::KeyName(code);
        if (std::string(name) == "unknownkey") continue;
        EXPECT_EQ(Keyboard::KeyCode(name), code) << name;
    }
}

TEST(KeyboardNames, ScanTable)
{
    EXPECT_EQ(Keyboard::ScanToCode(0x01), 14);
    EXPECT_EQ(Keyboard::ScanToCode(0x1C), 13);
    EXPECT_EQ(Keyboard::ScanToCode(0x11C), 68);
    // These two keys differ only by the extended offset: the plain 0x45 is Pause, and 0x145 is Num
    // Lock.
    EXPECT_EQ(Keyboard::ScanToCode(0x45), 35);  // pause
    EXPECT_EQ(Keyboard::ScanToCode(0x145), 63); // numlock
    EXPECT_EQ(Keyboard::ScanToCode(0x0B), '0');
    EXPECT_EQ(Keyboard::ScanToCode(0x02), '1');
    EXPECT_EQ(Keyboard::ScanToCode(0x2C), 'z');
    EXPECT_EQ(Keyboard::ScanToCode(0x15B), 255);
    EXPECT_EQ(Keyboard::ScanToCode(0x00), 255);
    // 512 is one past 0x1FF, the largest scan code that a byte plus the 0x100 offset can form. It
    // must give the no-key result instead of being used as an index.
    EXPECT_EQ(Keyboard::ScanToCode(512), 255);
}

// The whole key vocabulary: scripts and definition files name keys by these texts and compare
// the codes, so every name, code and scan code must stay exactly as listed.
namespace {

// A row ties the numbering schemes of one key together, so the tests can check name to code, code
// to name, scan code to code and SDL key to scan code from the same data. Check scan for -1 before
// using it: a derived key has no scan code to look up or send.
struct NamedKey {
    const char* name;
    int code;
    int scan;         // engine scan code (0x100 + make code for extended keys); -1 for derived keys
    SDL_Scancode sdl; // the SDL key that produces the scan code (UNKNOWN for derived keys)
};

// Of the 82 rows, 17 have no scan code: anykey and the sixteen derived keys, 128 to 143. A new row
// means raising the count in TheWholeVocabulary, and also the total of scan codes if the row has
// one. Punctuation keys keep their ASCII values, such as 44 for comma and 61 for equal; the other
// codes must fit around these, the digits and the lowercase letters.
const NamedKey kNamedKeys[] = {
    {"anykey", 0, -1, SDL_SCANCODE_UNKNOWN},
    {"f1", 1, 0x3B, SDL_SCANCODE_F1},
    {"f2", 2, 0x3C, SDL_SCANCODE_F2},
    {"f3", 3, 0x3D, SDL_SCANCODE_F3},
    {"f4", 4, 0x3E, SDL_SCANCODE_F4},
    {"f5", 5, 0x3F, SDL_SCANCODE_F5},
    {"f6", 6, 0x40, SDL_SCANCODE_F6},
    {"f7", 7, 0x41, SDL_SCANCODE_F7},
    {"f8", 8, 0x42, SDL_SCANCODE_F8},
    {"f9", 9, 0x43, SDL_SCANCODE_F9},
    {"f10", 10, 0x44, SDL_SCANCODE_F10},
    {"f11", 11, 0x57, SDL_SCANCODE_F11},
    {"f12", 12, 0x58, SDL_SCANCODE_F12},
    {"kenter", 13, 0x1C, SDL_SCANCODE_RETURN},
    {"esc", 14, 0x01, SDL_SCANCODE_ESCAPE},
    {"backspace", 15, 0x0E, SDL_SCANCODE_BACKSPACE},
    {"tab", 16, 0x0F, SDL_SCANCODE_TAB},
    {"capslock", 17, 0x3A, SDL_SCANCODE_CAPSLOCK},
    {"lalt", 18, 0x38, SDL_SCANCODE_LALT},
    {"ralt", 19, 0x138, SDL_SCANCODE_RALT},
    {"lctrl", 20, 0x1D, SDL_SCANCODE_LCTRL},
    {"rctrl", 21, 0x11D, SDL_SCANCODE_RCTRL},
    {"lshift", 22, 0x2A, SDL_SCANCODE_LSHIFT},
    {"rshift", 23, 0x36, SDL_SCANCODE_RSHIFT},
    {"backapostrophe", 96, 0x29, SDL_SCANCODE_GRAVE},
    {"kminus", 45, 0x0C, SDL_SCANCODE_MINUS},
    {"equal", 61, 0x0D, SDL_SCANCODE_EQUALS},
    {"lbracket", 91, 0x1A, SDL_SCANCODE_LEFTBRACKET},
    {"rbracket", 93, 0x1B, SDL_SCANCODE_RIGHTBRACKET},
    {"semicolon", 59, 0x27, SDL_SCANCODE_SEMICOLON},
    {"kslash", 47, 0x35, SDL_SCANCODE_SLASH},
    {"space", 32, 0x39, SDL_SCANCODE_SPACE},
    {"printscreen", 33, 0x137, SDL_SCANCODE_PRINTSCREEN},
    {"scrolllock", 34, 0x46, SDL_SCANCODE_SCROLLLOCK},
    {"pause", 35, 0x45, SDL_SCANCODE_PAUSE},
    {"numlock", 63, 0x145, SDL_SCANCODE_NUMLOCKCLEAR},
    {"nslash", 64, 0x135, SDL_SCANCODE_KP_DIVIDE},
    {"nasterisk", 65, 0x37, SDL_SCANCODE_KP_MULTIPLY},
    {"nminus", 66, 0x4A, SDL_SCANCODE_KP_MINUS},
    {"nplus", 67, 0x4E, SDL_SCANCODE_KP_PLUS},
    {"nenter", 68, 0x11C, SDL_SCANCODE_KP_ENTER},
    {"nins", 69, 0x52, SDL_SCANCODE_KP_0},
    {"ndel", 70, 0x53, SDL_SCANCODE_KP_PERIOD},
    {"nhome", 71, 0x47, SDL_SCANCODE_KP_7},
    {"nend", 72, 0x4F, SDL_SCANCODE_KP_1},
    {"npageup", 73, 0x49, SDL_SCANCODE_KP_9},
    {"npagedn", 74, 0x51, SDL_SCANCODE_KP_3},
    {"nup", 75, 0x48, SDL_SCANCODE_KP_8},
    {"ndown", 76, 0x50, SDL_SCANCODE_KP_2},
    {"apostrophe", 39, 0x28, SDL_SCANCODE_APOSTROPHE},
    {"comma", 44, 0x33, SDL_SCANCODE_COMMA},
    {"point", 46, 0x34, SDL_SCANCODE_PERIOD},
    {"backslash", 92, 0x2B, SDL_SCANCODE_BACKSLASH},
    {"nleft", 77, 0x4B, SDL_SCANCODE_KP_4},
    {"nright", 78, 0x4D, SDL_SCANCODE_KP_6},
    {"nmiddle", 79, 0x4C, SDL_SCANCODE_KP_5},
    {"eins", 80, 0x152, SDL_SCANCODE_INSERT},
    {"edel", 81, 0x153, SDL_SCANCODE_DELETE},
    {"ehome", 82, 0x147, SDL_SCANCODE_HOME},
    {"eend", 83, 0x14F, SDL_SCANCODE_END},
    {"epageup", 84, 0x149, SDL_SCANCODE_PAGEUP},
    {"epagedn", 85, 0x151, SDL_SCANCODE_PAGEDOWN},
    {"eup", 86, 0x148, SDL_SCANCODE_UP},
    {"edown", 87, 0x150, SDL_SCANCODE_DOWN},
    {"eleft", 88, 0x14B, SDL_SCANCODE_LEFT},
    {"eright", 89, 0x14D, SDL_SCANCODE_RIGHT},
    {"enter", 128, -1, SDL_SCANCODE_UNKNOWN},
    {"minus", 129, -1, SDL_SCANCODE_UNKNOWN},
    {"slash", 130, -1, SDL_SCANCODE_UNKNOWN},
    {"shift", 131, -1, SDL_SCANCODE_UNKNOWN},
    {"ctrl", 132, -1, SDL_SCANCODE_UNKNOWN},
    {"alt", 133, -1, SDL_SCANCODE_UNKNOWN},
    {"ins", 134, -1, SDL_SCANCODE_UNKNOWN},
    {"del", 135, -1, SDL_SCANCODE_UNKNOWN},
    {"home", 136, -1, SDL_SCANCODE_UNKNOWN},
    {"end", 137, -1, SDL_SCANCODE_UNKNOWN},
    {"pageup", 138, -1, SDL_SCANCODE_UNKNOWN},
    {"pagedn", 139, -1, SDL_SCANCODE_UNKNOWN},
    {"up", 140, -1, SDL_SCANCODE_UNKNOWN},
    {"down", 141, -1, SDL_SCANCODE_UNKNOWN},
    {"left", 142, -1, SDL_SCANCODE_UNKNOWN},
    {"right", 143, -1, SDL_SCANCODE_UNKNOWN},
};

// Derived key: the two keys it stands for.
struct DerivedKey {
    const char* name;
    // Both sources must match a name in kNamedKeys letter for letter, because the test finds their
    // scan codes by comparing the texts.
    const char* a;
    const char* b;
};

// The pairs join the left and right modifiers, or the numpad key and its twin elsewhere on the
// keyboard. For example, "left" is down while nleft (0x4B) or eleft (0x14B) is.
const DerivedKey kDerivedKeys[] = {
    {"enter", "kenter", "nenter"}, {"minus", "kminus", "nminus"},    {"slash", "kslash", "nslash"},
    {"shift", "lshift", "rshift"}, {"ctrl", "lctrl", "rctrl"},       {"alt", "lalt", "ralt"},
    {"ins", "nins", "eins"},       {"del", "ndel", "edel"},          {"home", "nhome", "ehome"},
    {"end", "nend", "eend"},       {"pageup", "npageup", "epageup"}, {"pagedn", "npagedn", "epagedn"},
    {"up", "nup", "eup"},          {"down", "ndown", "edown"},       {"left", "nleft", "eleft"},
    {"right", "nright", "eright"},
};

// Digit and letter keys: the character's code at its scan code.
struct CharKey {
    // The character serves as both name and code: the text "a" must give 97, and 97 must give "a".
    char c;
    int scan;
    SDL_Scancode sdl;
};

// Letters are lowercase only, since the ASCII values from 'A' (65) to 'Y' (89) are codes of numpad
// and navigation keys. SDL scancodes name positions, so these are the letters of the US layout,
// whatever the active layout types there.
const CharKey kCharKeys[] = {
    {'1', 0x02, SDL_SCANCODE_1}, {'2', 0x03, SDL_SCANCODE_2}, {'3', 0x04, SDL_SCANCODE_3}, {'4', 0x05, SDL_SCANCODE_4},
    {'5', 0x06, SDL_SCANCODE_5}, {'6', 0x07, SDL_SCANCODE_6}, {'7', 0x08, SDL_SCANCODE_7}, {'8', 0x09, SDL_SCANCODE_8},
    {'9', 0x0A, SDL_SCANCODE_9}, {'0', 0x0B, SDL_SCANCODE_0}, {'a', 0x1E, SDL_SCANCODE_A}, {'b', 0x30, SDL_SCANCODE_B},
    {'c', 0x2E, SDL_SCANCODE_C}, {'d', 0x20, SDL_SCANCODE_D}, {'e', 0x12, SDL_SCANCODE_E}, {'f', 0x21, SDL_SCANCODE_F},
    {'g', 0x22, SDL_SCANCODE_G}, {'h', 0x23, SDL_SCANCODE_H}, {'i', 0x17, SDL_SCANCODE_I}, {'j', 0x24, SDL_SCANCODE_J},
    {'k', 0x25, SDL_SCANCODE_K}, {'l', 0x26, SDL_SCANCODE_L}, {'m', 0x32, SDL_SCANCODE_M}, {'n', 0x31, SDL_SCANCODE_N},
    {'o', 0x18, SDL_SCANCODE_O}, {'p', 0x19, SDL_SCANCODE_P}, {'q', 0x10, SDL_SCANCODE_Q}, {'r', 0x13, SDL_SCANCODE_R},
    {'s', 0x1F, SDL_SCANCODE_S}, {'t', 0x14, SDL_SCANCODE_T}, {'u', 0x16, SDL_SCANCODE_U}, {'v', 0x2F, SDL_SCANCODE_V},
    {'w', 0x11, SDL_SCANCODE_W}, {'x', 0x2D, SDL_SCANCODE_X}, {'y', 0x15, SDL_SCANCODE_Y}, {'z', 0x2C, SDL_SCANCODE_Z},
};

} // namespace

// Checks the tables in both directions and then counts all mapped scan codes, so a key that was
// added, lost or moved shows up here.
TEST(KeyboardNames, TheWholeVocabulary)
{
    EXPECT_EQ(std::size(kNamedKeys), 82u);
    for (const NamedKey& k : kNamedKeys) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(Keyboard::KeyCode(k.name), k.code);
        EXPECT_STREQ(Keyboard::KeyName(k.code), k.name);
        if (k.scan >= 0) {
            EXPECT_EQ(Keyboard::ScanToCode(k.scan), k.code);
        }
    }
    for (const CharKey& k : kCharKeys) {
        // KeyCode and KeyName work on C strings, so the character needs a terminating zero to
        // serve as a name.
        const char name[2] = {k.c, '\0'};
        SCOPED_TRACE(name);
        EXPECT_EQ(Keyboard::KeyCode(name), k.c);
        EXPECT_STREQ(Keyboard::KeyName(k.c), name);
        EXPECT_EQ(Keyboard::ScanToCode(k.scan), k.c);
    }
    // Every other scan code has no key code.
    int withCode = 0;
    for (int scan = 0; scan < Keyboard::kNumScan; ++scan)
        if (Keyboard::ScanToCode(scan) != Keyboard::kNoKey) ++withCode;
    // 82 rows less the 17 without a scan code leave 65, and 10 digits plus 26 letters make 36, so
    // 101 in total. A stray extra mapping raises this count even though each listed row still
    // passes.
    EXPECT_EQ(withCode, 65 + 36); // the named keys with a scan code, the digits and the letters
}

// From the SDL key through the platform's scan code to the engine's key code: every key a
// script can name is reachable from the keyboard.
TEST(KeyboardNames, EveryNamedKeyComesFromItsSdlKey)
{
    for (const NamedKey& k : kNamedKeys) {
        if (k.scan < 0) continue;
        SCOPED_TRACE(k.name);
        EXPECT_EQ(platform::EngineScanCode(k.sdl), k.scan);
        // A new keyboard for each row makes sure that only this row's key can have caused the
        // press.
        Keyboard kb;
        kb.HandleMessage(Event::KeyDown(platform::EngineScanCode(k.sdl)));
        kb.Update();
        EXPECT_TRUE(kb.WasPressed(k.code));
    }
    // The character rows need only the step from SDL key to scan code; TheWholeVocabulary ties the
    // same scan codes to their key codes.
    for (const CharKey& k : kCharKeys) {
        SCOPED_TRACE(k.c);
        EXPECT_EQ(platform::EngineScanCode(k.sdl), k.scan);
    }
}

TEST(KeyboardNames, DerivedKeysFollowEitherSource)
{
    for (const DerivedKey& d : kDerivedKeys) {
        for (const char* source : {d.a, d.b}) {
            SCOPED_TRACE(std::string(d.name) + " from " + source);
            // Stays -1 if the source is not in the table. The assertion below then ends the test
            // before the cast could turn -1 into 65535.
            int scan = -1;
            for (const NamedKey& k : kNamedKeys)
                if (std::string(k.name) == source) scan = k.scan;
            ASSERT_GE(scan, 0);
            // Each source is pressed alone on a new keyboard, so the other source cannot be what
            // holds the derived key down.
            Keyboard kb;
            kb.HandleMessage(Event::KeyDown(static_cast<std::uint16_t>(scan)));
            kb.Update();
            EXPECT_TRUE(kb.WasPressed(Keyboard::KeyCode(d.name)));
            EXPECT_TRUE(kb.IsDown(Keyboard::KeyCode(d.name)));
            // No event arrives before this second Update, so the press is over while the key still
            // counts as held.
            kb.Update();
            EXPECT_FALSE(kb.WasPressed(Keyboard::KeyCode(d.name)));
            EXPECT_TRUE(kb.IsDown(Keyboard::KeyCode(d.name)));
        }
    }
}

// Update turns the events collected since the last call into the snapshot for one frame. A press
// lasts for one snapshot; the held state lasts until a release has gone through an Update.
TEST_F(KeyboardTest, PressIsSeenInOneFrameOnly)
{
    Down(kScanA);
    kb.Update();
    EXPECT_TRUE(kb.WasPressed('a'));
    EXPECT_TRUE(kb.IsDown('a'));
    kb.Update();
    EXPECT_FALSE(kb.WasPressed('a'));
    EXPECT_TRUE(kb.IsDown('a'));
    Up(kScanA);
    kb.Update();
    EXPECT_FALSE(kb.IsDown('a'));
}

// Events that arrive between two Updates change no answer, so everything that asks during one
// frame sees the same keys.
TEST_F(KeyboardTest, QueriesReadTheSnapshotOnly)
{
    Down(kScanA);
    EXPECT_FALSE(kb.IsDown('a')); // not until the snapshot
    kb.Update();
    Up(kScanA);
    EXPECT_TRUE(kb.IsDown('a')); // the snapshot still has it
}

TEST_F(KeyboardTest, AutoRepeatPressesOnce)
{
    Down(kScanA);
    kb.Update();
    EXPECT_TRUE(kb.WasPressed('a'));
    for (int frame = 0; frame < 5; ++frame) {
        // The last argument marks the event as an auto-repeat. Two of them in each frame must
        // neither count as a new press nor disturb the held state.
        kb.HandleMessage(Event::KeyDown(kScanA, 0, 1, true));
        kb.HandleMessage(Event::KeyDown(kScanA, 0, 1, true));
        kb.Update();
        EXPECT_FALSE(kb.WasPressed('a'));
        EXPECT_TRUE(kb.IsDown('a'));
    }
}

TEST_F(KeyboardTest, DerivedEnterHeldFromNumpad)
{
    Down(kScanNEnter);
    kb.Update();
    EXPECT_TRUE(kb.IsDown(Keyboard::kEnter));
    EXPECT_TRUE(kb.WasPressed(Keyboard::kEnter));
    kb.Update();
    EXPECT_TRUE(kb.IsDown(Keyboard::kEnter));
    EXPECT_FALSE(kb.WasPressed(Keyboard::kEnter));
}

// A snapshot that took only the final state would lose this tap, because the key is already up by
// the time of the Update. A key that went down since the last Update therefore counts as held for
// that one frame.
TEST_F(KeyboardTest, PressAndReleaseWithinFrameCountsAsHeld)
{
    Down(kScanKEnter);
    Up(kScanKEnter);
    kb.Update();
    EXPECT_TRUE(kb.WasPressed(Keyboard::kEnter));
    EXPECT_TRUE(kb.IsDown(Keyboard::kEnter));
    kb.Update();
    EXPECT_FALSE(kb.IsDown(Keyboard::kEnter));
    EXPECT_FALSE(kb.WasPressed(Keyboard::kEnter));
}

// A quick chord reaches the game over two frames: the modifier goes down in one, and the key or
// click it modifies comes in the next together with the modifier's release. The frame of the
// press still sees the modifier held; one without a press in it does not.
TEST_F(KeyboardTest, AModifierLetGoAfterAPressInTheSameFrameCountsAsHeldThere)
{
    constexpr std::uint16_t kScanLCtrl = 0x1D, kScanRAlt = 0x138, kScanTab = 0x0F;
    struct Case {
        const char* what;
        std::uint16_t modifier;
        int code;                // the modifier's derived code
        std::vector<Event> then; // the second frame, after the modifier went down in the first
        bool held;               // the modifier in the second frame's snapshot
    };
    const Event click =
        Event::MouseButton(platform::EventType::MouseDown, 5, 5, platform::kMouseLeft, platform::kMouseLeft);
    const Event doubleClick =
        Event::MouseButton(platform::EventType::MouseDoubleClick, 5, 5, platform::kMouseRight, platform::kMouseRight);
    const Event release = Event::MouseButton(platform::EventType::MouseUp, 5, 5, platform::kMouseLeft, 0);
    // clang-format off
    const Case cases[] = {
        {"ctrl+Tab", kScanLCtrl, Keyboard::kCtrl, {Event::KeyDown(kScanTab), Event::KeyUp(kScanTab), Event::KeyUp(kScanLCtrl)}, true},
        {"ctrl+click", kScanLCtrl, Keyboard::kCtrl, {click, release, Event::KeyUp(kScanLCtrl)}, true},
        {"alt+double click", kScanRAlt, Keyboard::kAlt, {doubleClick, Event::KeyUp(kScanRAlt)}, true},
        {"shift+a", kScanLShift, Keyboard::kShift, {Event::KeyDown(kScanA), Event::KeyUp(kScanLShift)}, true},
        {"let go before the press", kScanLCtrl, Keyboard::kCtrl, {Event::KeyUp(kScanLCtrl), click, release}, false},
        {"let go alone", kScanLCtrl, Keyboard::kCtrl, {Event::KeyUp(kScanLCtrl)}, false},
        {"a release is no press", kScanLCtrl, Keyboard::kCtrl, {release, Event::KeyUp(kScanLCtrl)}, false},
        {"its own repeat is no press", kScanLCtrl, Keyboard::kCtrl, {Event::KeyDown(kScanLCtrl, 0, 1, true), Event::KeyUp(kScanLCtrl)}, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The cases share one keyboard, so each starts by dropping the keys and characters of the
        // one before.
        kb.Reset();
        Down(c.modifier);
        kb.Update();
        // The modifier must be held in the first frame, or a false result in the second would
        // prove nothing.
        ASSERT_TRUE(kb.IsDown(c.code)) << c.what;
        for (const Event& e : c.then) kb.HandleMessage(e);
        kb.Update();
        // The order of events within the frame decides. For ctrl+Tab the Tab press precedes the
        // ctrl release, so ctrl still reads as held; when the release comes first and the click
        // after it, ctrl is up.
        EXPECT_EQ(kb.IsDown(c.code), c.held) << c.what;
        kb.Update();
        EXPECT_FALSE(kb.IsDown(c.code)) << c.what << ": one frame only";
    }
}

TEST_F(KeyboardTest, DerivedNavigationKeys)
{
    Down(kScanNLeft);
    kb.Update();
    EXPECT_TRUE(kb.WasPressed(Keyboard::KeyCode("left")));
    EXPECT_TRUE(kb.WasPressed(Keyboard::KeyCode("nleft")));
    EXPECT_FALSE(kb.WasPressed(Keyboard::KeyCode("eleft")));
    Up(kScanNLeft);
    Down(kScanELeft);
    kb.Update();
    // "left" was already held through nleft in the previous frame, yet it counts as pressed again.
    // Its press follows the new press of a source, not a change in its own held state.
    EXPECT_TRUE(kb.WasPressed(Keyboard::KeyCode("left")));
    EXPECT_TRUE(kb.IsDown(Keyboard::KeyCode("eleft")));
}

TEST_F(KeyboardTest, ReleasingOneShiftReleasesBoth)
{
    Down(kScanLShift);
    Down(kScanRShift);
    kb.Update();
    EXPECT_TRUE(kb.IsDown(Keyboard::kLShift));
    EXPECT_TRUE(kb.IsDown(Keyboard::kRShift));
    EXPECT_TRUE(kb.IsDown(Keyboard::kShift));
    // Only the right shift's release is sent, but the left one must read as up too. A shift that
    // is physically still held after the other is let go is thus not seen as held.
    Up(kScanRShift);
    kb.Update();
    EXPECT_FALSE(kb.IsDown(Keyboard::kLShift));
    EXPECT_FALSE(kb.IsDown(Keyboard::kRShift));
    EXPECT_FALSE(kb.IsDown(Keyboard::kShift));
}

TEST_F(KeyboardTest, AnyKey)
{
    // An Update without events comes first, to show that code 0 is not down by default.
    kb.Update();
    EXPECT_FALSE(kb.IsDown(Keyboard::kAnyKey));
    Down(kScanEsc);
    kb.Update();
    EXPECT_TRUE(kb.WasPressed(Keyboard::kAnyKey));
    EXPECT_TRUE(kb.IsDown(Keyboard::kAnyKey));
    kb.Update();
    EXPECT_FALSE(kb.WasPressed(Keyboard::kAnyKey));
    EXPECT_TRUE(kb.IsDown(Keyboard::kAnyKey));
}

TEST_F(KeyboardTest, KeysWithoutCodeAreDropped)
{
    // This key maps to 255, the value shared by all scan codes without a key. It must be dropped
    // before it sets any state, or both 255 and anykey would read as down.
    Down(kScanWin);
    kb.Update();
    EXPECT_FALSE(kb.IsDown(255));
    EXPECT_FALSE(kb.IsDown(Keyboard::kAnyKey));
    EXPECT_EQ(kb.FirstPressed(true), 0);
}

TEST_F(KeyboardTest, OutOfRangeCodes)
{
    Down(kScanA);
    kb.Update();
    // A key is held, so these queries run against a snapshot that is not empty. Codes outside 0 to
    // 255 get false and must not reach an array index.
    EXPECT_FALSE(kb.IsDown(256));
    EXPECT_FALSE(kb.WasPressed(256));
    EXPECT_FALSE(kb.IsDown(-1));
    EXPECT_FALSE(kb.WasPressed(-5));
}

TEST_F(KeyboardTest, FirstPressed)
{
    EXPECT_EQ(kb.FirstPressed(true), 0);
    Down(kScanEsc);
    Down(kScanA);
    kb.Update();
    // True searches from the highest code down, false from the lowest up: with a (97) and esc (14)
    // pressed they give 97 and 14. The code 0 of anykey is pressed too but is passed over, since 0
    // is the answer for no key.
    EXPECT_EQ(kb.FirstPressed(true), 'a');
    EXPECT_EQ(kb.FirstPressed(false), 14);
}

TEST_F(KeyboardTest, HighestKeyIsTheDerivedOne)
{
    // This press sets both kenter (13) and enter (128), and the search from the top meets 128
    // first. A caller thus gets the derived key, which the numpad Enter matches as well.
    Down(kScanKEnter);
    kb.Update();
    EXPECT_EQ(kb.FirstPressed(true), Keyboard::kEnter);
}

TEST_F(KeyboardTest, CharacterQueue)
{
    Type('h');
    Type('i');
    EXPECT_EQ(kb.GetChar(0), -1); // not before the snapshot
    kb.Update();
    EXPECT_EQ(kb.CharCount(), 2);
    EXPECT_EQ(kb.GetChar(0), 'h');
    EXPECT_EQ(kb.GetChar(1), 'i');
    EXPECT_EQ(kb.GetChar(2), -1);
    EXPECT_EQ(kb.GetChar(-1), -1);
    // Each Update replaces the queue, so characters not read during their frame are gone in the
    // next. An index outside the queue gives -1.
    kb.Update();
    EXPECT_EQ(kb.CharCount(), 0);
    EXPECT_EQ(kb.GetChar(0), -1);
}

TEST_F(KeyboardTest, SeventyCharactersQueueSixtyFour)
{
    for (int i = 0; i < 70; ++i) Type('a' + static_cast<std::uint32_t>(i % 26));
    kb.Update();
    EXPECT_EQ(kb.CharCount(), 64);
    // The first 64 characters stay and the last six are dropped. Slot 63 holds 'a' + 11, which is
    // 'l'; had the oldest been dropped instead, it would hold character 69, an 'r'.
    EXPECT_EQ(kb.GetChar(63), 'a' + 63 % 26);
    EXPECT_EQ(kb.GetChar(64), -1);
}

TEST_F(KeyboardTest, RepeatCountAppendsRepeatedly)
{
    Type('z', 3);
    // Three times 'z' and twice Left make five entries. Left is queued as 37 x 256 = 9472, above
    // the range of single-byte characters.
    Down(kScanELeft, platform::kVkLeft, 2);
    kb.Update();
    ASSERT_EQ(kb.CharCount(), 5);
    EXPECT_EQ(kb.GetChar(2), 'z');
    EXPECT_EQ(kb.GetChar(3), 37 * 256);
    EXPECT_EQ(kb.GetChar(4), 37 * 256);
}

TEST_F(KeyboardTest, NavigationKeysQueueVirtualKeyTimes256)
{
    Down(kScanELeft, platform::kVkLeft);
    // The key state ignores an auto-repeat, but the queue takes it, so a held arrow key keeps
    // moving a text cursor.
    kb.HandleMessage(Event::KeyDown(kScanELeft, platform::kVkLeft, 1, true)); // auto-repeat
    Down(0x153, platform::kVkDelete);
    Down(kScanA); // no virtual navigation key: nothing queued
    kb.Update();
    ASSERT_EQ(kb.CharCount(), 3);
    EXPECT_EQ(kb.GetChar(0), 37 * 256);
    EXPECT_EQ(kb.GetChar(1), 37 * 256);
    EXPECT_EQ(kb.GetChar(2), 46 * 256);
}

TEST_F(KeyboardTest, CodePageCharacters)
{
    Type(0xE9);   // é: Latin-1
    Type(0x20AC); // €: Windows-1252 0x80
    Type(0x4E2D); // 中: not in the code page
    Type(8);      // backspace
    kb.Update();
    // Four characters are typed and three queued. The one outside the code page leaves no gap, so
    // the backspace sits at index 2.
    ASSERT_EQ(kb.CharCount(), 3);
    EXPECT_EQ(kb.GetChar(0), 0xE9);
    EXPECT_EQ(kb.GetChar(1), 0x80);
    EXPECT_EQ(kb.GetChar(2), 8);
}

TEST_F(KeyboardTest, TypedCharactersFollowTheCodePageOfTheTexts)
{
    // The same typed characters, for Polish (1250), Russian (1251) and Western (1252) texts.
    const std::uint32_t typed[] = {0x105 /* a-ogonek */, 0x436 /* zhe */, 0xE9 /* e-acute */, 0x20AC /* euro */};
    const struct {
        int codePage;
        std::vector<int> queued;
    } cases[] = {
        {1250, {0xB9, 0xE9, 0x80}},
        {1251, {0xE6, 0x88}},
        {1252, {0xE9, 0x80}},
    };
    for (const auto& c : cases) {
        // Each page keeps only the characters it has: 1250 lacks zhe, 1251 lacks a-ogonek and
        // e-acute, and 1252 lacks a-ogonek and zhe. The euro sign is in all three, but as 0x88 in
        // 1251 and 0x80 in the others.
        SetTextCodePage(c.codePage);
        for (std::uint32_t ch : typed) Type(ch);
        kb.Update();
        std::vector<int> queued;
        for (int i = 0; i < kb.CharCount(); ++i) queued.push_back(kb.GetChar(i));
        EXPECT_EQ(queued, c.queued) << c.codePage;
    }
    // The code page outlives this fixture, and other tests count on 1252.
    SetTextCodePage(1252);
    // UTF-8 text mode queues the characters themselves.
    utf8Mode = 1;
    for (std::uint32_t ch : typed) Type(ch);
    kb.Update();
    // Put back before the assertion, because a failed ASSERT_EQ leaves the test at once and the
    // mode would carry over into later tests.
    utf8Mode = 0;
    ASSERT_EQ(kb.CharCount(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(kb.GetChar(i), static_cast<int>(typed[i]));
}

TEST_F(KeyboardTest, ACharacterEndingInAZeroByteIsNoNavigationKey)
{
    kb.SetMultibyte(true);
    // 0x2500 is 9472, the same number as 37 x 256, so the queued value alone cannot tell the two
    // apart. Code that reads the queue has to ask IsNavigationKey for the same index.
    Type(0x2500); // a box-drawing character: 37 x 256, like the Left key
    Down(kScanELeft, platform::kVkLeft);
    kb.Update();
    ASSERT_EQ(kb.CharCount(), 2);
    EXPECT_EQ(kb.GetChar(0), 0x2500);
    EXPECT_FALSE(kb.IsNavigationKey(0));
    EXPECT_EQ(kb.GetChar(1), 37 * 256);
    EXPECT_TRUE(kb.IsNavigationKey(1));
    EXPECT_FALSE(kb.IsNavigationKey(2));
    EXPECT_FALSE(kb.IsNavigationKey(-1));
}

TEST_F(KeyboardTest, MultibyteQueuesWideCharacters)
{
    kb.SetMultibyte(true);
    Type(0x4E2D);
    Type('a');
    Type(0x1F600); // outside 16 bits: dropped
    kb.Update();
    ASSERT_EQ(kb.CharCount(), 2);
    EXPECT_EQ(kb.GetChar(0), 0x4E2D);
    EXPECT_EQ(kb.GetChar(1), 'a');
    kb.Reset();
    EXPECT_TRUE(kb.Multibyte()); // Reset keeps the flag
}

TEST_F(KeyboardTest, ResetClearsBothHalves)
{
    Down(kScanA);
    Type('a');
    kb.Update();
    // At this point 'a' is in the snapshot while Esc still waits for the next Update. If Reset
    // cleared only the snapshot, that Update would bring Esc back.
    Down(kScanEsc);
    kb.Reset();
    EXPECT_FALSE(kb.IsDown('a'));
    EXPECT_EQ(kb.CharCount(), 0);
    kb.Update();
    EXPECT_FALSE(kb.IsDown('a'));
    EXPECT_FALSE(kb.IsDown(14));
}

TEST_F(KeyboardTest, OtherEventsIgnored)
{
    kb.HandleMessage(Event::MouseMove(5, 5, 1));
    kb.HandleMessage(Event::Simple(platform::EventType::Close));
    kb.Update();
    EXPECT_FALSE(kb.IsDown(Keyboard::kAnyKey));
}
