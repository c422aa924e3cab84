// The keyboard, fed with synthetic engine events.
#include <gtest/gtest.h>

#include <string>

#include "core/base/Keyboard.h"
#include "platform/Events.h"

using platform::Event;

namespace {

// Engine scan codes used below.
constexpr std::uint16_t kScanKEnter = 0x1C;
constexpr std::uint16_t kScanNEnter = 0x11C;
constexpr std::uint16_t kScanLShift = 0x2A;
constexpr std::uint16_t kScanRShift = 0x36;
constexpr std::uint16_t kScanA = 0x1E;
constexpr std::uint16_t kScanEsc = 0x01;
constexpr std::uint16_t kScanNLeft = 0x4B;
constexpr std::uint16_t kScanELeft = 0x14B;
constexpr std::uint16_t kScanWin = 0x15B; // no engine code

class KeyboardTest : public ::testing::Test {
protected:
    Keyboard kb;
    void Down(std::uint16_t scan, std::uint16_t vk = 0, std::uint16_t repeat = 1)
    {
        kb.HandleMessage(Event::KeyDown(scan, vk, repeat));
    }
    void Up(std::uint16_t scan) { kb.HandleMessage(Event::KeyUp(scan)); }
    void Type(std::uint32_t c, std::uint16_t repeat = 1) { kb.HandleMessage(Event::Char(c, repeat)); }
};

} // namespace

TEST(KeyboardNames, CodesAndNames)
{
    EXPECT_EQ(Keyboard::KeyCode("esc"), 14);
    EXPECT_EQ(Keyboard::KeyCode("enter"), 128);
    EXPECT_EQ(Keyboard::KeyCode("x"), 120);
    EXPECT_EQ(Keyboard::KeyCode("X"), 255);
    EXPECT_EQ(Keyboard::KeyCode(""), 255);
    EXPECT_EQ(Keyboard::KeyCode(nullptr), 255);
    EXPECT_EQ(Keyboard::KeyCode("5"), '5');
    EXPECT_EQ(Keyboard::KeyCode("ESC"), 255); // case-sensitive
    EXPECT_EQ(Keyboard::KeyCode("anykey"), 0);
    EXPECT_EQ(Keyboard::KeyCode("right"), 143);
    EXPECT_STREQ(Keyboard::KeyName(14), "esc");
    EXPECT_STREQ(Keyboard::KeyName(200), "unknownkey");
    EXPECT_STREQ(Keyboard::KeyName('q'), "q");
    EXPECT_STREQ(Keyboard::KeyName('0'), "0");
    EXPECT_STREQ(Keyboard::KeyName(0), "anykey");
    EXPECT_STREQ(Keyboard::KeyName(96), "backapostrophe");
}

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
    EXPECT_EQ(Keyboard::ScanToCode(0x45), 35);  // pause
    EXPECT_EQ(Keyboard::ScanToCode(0x145), 63); // numlock
    EXPECT_EQ(Keyboard::ScanToCode(0x0B), '0');
    EXPECT_EQ(Keyboard::ScanToCode(0x02), '1');
    EXPECT_EQ(Keyboard::ScanToCode(0x2C), 'z');
    EXPECT_EQ(Keyboard::ScanToCode(0x15B), 255);
    EXPECT_EQ(Keyboard::ScanToCode(0x00), 255);
    EXPECT_EQ(Keyboard::ScanToCode(512), 255);
}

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
    Up(kScanRShift);
    kb.Update();
    EXPECT_FALSE(kb.IsDown(Keyboard::kLShift));
    EXPECT_FALSE(kb.IsDown(Keyboard::kRShift));
    EXPECT_FALSE(kb.IsDown(Keyboard::kShift));
}

TEST_F(KeyboardTest, AnyKey)
{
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
    EXPECT_EQ(kb.FirstPressed(true), 'a');
    EXPECT_EQ(kb.FirstPressed(false), 14);
}

TEST_F(KeyboardTest, HighestKeyIsTheDerivedOne)
{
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
    kb.Update();
    EXPECT_EQ(kb.CharCount(), 0);
    EXPECT_EQ(kb.GetChar(0), -1);
}

TEST_F(KeyboardTest, SeventyCharactersQueueSixtyFour)
{
    for (int i = 0; i < 70; ++i) Type('a' + static_cast<std::uint32_t>(i % 26));
    kb.Update();
    EXPECT_EQ(kb.CharCount(), 64);
    EXPECT_EQ(kb.GetChar(63), 'a' + 63 % 26);
    EXPECT_EQ(kb.GetChar(64), -1);
}

TEST_F(KeyboardTest, RepeatCountAppendsRepeatedly)
{
    Type('z', 3);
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
    ASSERT_EQ(kb.CharCount(), 3);
    EXPECT_EQ(kb.GetChar(0), 0xE9);
    EXPECT_EQ(kb.GetChar(1), 0x80);
    EXPECT_EQ(kb.GetChar(2), 8);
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
