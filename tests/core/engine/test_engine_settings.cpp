// The video settings: reading and writing them in the settings file, and how the options
// override them.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "core/base/CommandLine.h"
#include "core/engine/KeshMain.h"
#include "platform/Settings.h"

namespace {

// Checks how the video settings travel from a settings file through DecideVideoSettings, which
// starts from defaults, takes the stored values if they are usable and then applies the command
// line options. Each test has its own settings file in a temporary directory. The command line is
// shared by the whole process, so SetArguments replaces it behind a dummy program name and the
// fixture empties it after each test. Tests that read the file directly use ReadVideoSettings,
// which reports by its result whether a size and depth were found.
void SetArguments(std::initializer_list<const char*> args)
{
    std::vector<const char*> argv{"game"};
    argv.insert(argv.end(), args.begin(), args.end());
    SetCommandLine(static_cast<int>(argv.size()), argv.data());
}

class VideoSettingsFile : public ::testing::Test {
protected:
    void TearDown() override { SetArguments({}); }
    testutil::TempDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in order of
    // declaration.
    platform::Settings settings{(dir / "settings.ini").string()};
};

TEST_F(VideoSettingsFile, MissingKeyIsCreatedAndLeavesTheCallersValues)
{
    // Four different values show whether a failed read touches one of the caller's variables or
    // mixes them up.
    std::int32_t w = 11, h = 22, b = 33, f = 44;
    EXPECT_FALSE(ReadVideoSettings(settings, &w, &h, &b, &f));
    EXPECT_EQ(w, 11);
    EXPECT_EQ(f, 44);
    EXPECT_TRUE(settings.HasKey(kVideoSettingsKey)) << "the key exists (empty) afterwards";
}

TEST_F(VideoSettingsFile, WrittenValuesReadBackAndAMissingFsaaKeepsTheCallersValue)
{
    ASSERT_TRUE(WriteVideoSettings(settings, 800, 600, 16, true));
    std::int32_t w = 0, h = 0, b = 0, f = 0;
    ASSERT_TRUE(ReadVideoSettings(settings, &w, &h, &b, &f));
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(b, 16);
    EXPECT_EQ(f, 1);

    // The antialiasing value is optional: without it the read still succeeds and the 7 set below
    // survives.
    ASSERT_TRUE(settings.DeleteValue(kVideoSettingsKey, "fsaa"));
    f = 7;
    ASSERT_TRUE(ReadVideoSettings(settings, &w, &h, &b, &f));
    EXPECT_EQ(f, 7);

    ASSERT_TRUE(settings.DeleteValue(kVideoSettingsKey, "ScrBitDepth"));
    // The width is still stored as 800, so keeping 1 proves that nothing is handed over until the
    // size and depth are all found.
    w = 1;
    EXPECT_FALSE(ReadVideoSettings(settings, &w, &h, &b, &f)) << "a size value missing: nothing is taken";
    EXPECT_EQ(w, 1);
}

TEST_F(VideoSettingsFile, AValueOfTheWrongTypeCountsAsMissing)
{
    ASSERT_TRUE(WriteVideoSettings(settings, 640, 480, 32, false));
    ASSERT_TRUE(settings.WriteString(kVideoSettingsKey, "ScrHeight", "tall"));
    std::int32_t w = 5, h = 6, b = 7, f = 8;
    EXPECT_FALSE(ReadVideoSettings(settings, &w, &h, &b, &f));
    // The stored width of 640 is valid, yet 1024 is expected: one unreadable value discards the
    // whole stored set.
    const VideoSettings v = DecideVideoSettings(settings, 1920, 1080);
    EXPECT_EQ(v.width, 1024) << "the defaults stay";
    EXPECT_EQ(v.height, 768);
}

TEST_F(VideoSettingsFile, OptionsOverrideTheFileInTheirOrder)
{
    // Every row starts from this stored set, so a result of 800, 600, 16 and 1 means the row's
    // options changed nothing. Option names match in any case, and a size is taken only as a pair:
    // "12x" with 7 drops both. For "-bit", 288 is 256 + 32, which leaves 32 in the low byte.
    // "-defaultVideoMode" takes the desktop's size over "-size" and turns fsaa off, but keeps the
    // stored depth.
    ASSERT_TRUE(WriteVideoSettings(settings, 800, 600, 16, true));
    struct Case {
        std::vector<const char*> args;
        std::int32_t width, height;
        int bits, fsaa;
    };
    const Case cases[] = {
        {{}, 800, 600, 16, 1},
        {{"-size", "640", "480"}, 640, 480, 16, 1},
        {{"-SIZE", "640", "480", "-bit", "32", "-fsaa", "0"}, 640, 480, 32, 0},
        {{"-size", "640"}, 800, 600, 16, 1},                               // a value missing at the end: ignored
        {{"-bit"}, 800, 600, 16, 1},                                       // the same
        {{"-fsaa", "3"}, 800, 600, 16, 1},                                 // non-zero is on
        {{"-bit", "288"}, 800, 600, 32, 1},                                // the low byte of the number
        {{"-defaultVideoMode", "-size", "640", "480"}, 1920, 1080, 16, 0}, // the desktop wins
        // A size that is no window's: the size decided before it stays.
        {{"-window", "-size", "12x", "7"}, 800, 600, 16, 1},
        {{"-size", "99999999999", "480"}, 800, 600, 16, 1},
        {{"-size", "0", "0"}, 800, 600, 16, 1},
        {{"-size", "-5", "-7"}, 800, 600, 16, 1},
        {{"-size", "abc", "def"}, 800, 600, 16, 1},
        {{"-size", "640", ""}, 800, 600, 16, 1},
    };
    for (const Case& c : cases) {
        // Built by hand because SetArguments takes an initializer list, which cannot be made from
        // a vector at run time.
        std::vector<const char*> argv{"game"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SetCommandLine(static_cast<int>(argv.size()), argv.data());
        const VideoSettings v = DecideVideoSettings(settings, 1920, 1080);
        std::string label;
        for (const char* a : c.args) label += std::string(a) + " ";
        SCOPED_TRACE(label);
        EXPECT_EQ(v.width, c.width);
        EXPECT_EQ(v.height, c.height);
        EXPECT_EQ(v.bitDepth, c.bits);
        EXPECT_EQ(v.fsaa, c.fsaa);
    }
}

// A stored size the desktop cannot show would fail the window at every start: the default
// size is used instead (no larger than the desktop), and the stored depth and fsaa still count.
TEST_F(VideoSettingsFile, StoredSizesAreHeldToTheDesktop)
{
    SetArguments({});
    struct Case {
        // Unsigned because the file stores Dwords; 0xffffffff comes back as -1 in the signed
        // settings and is refused as not positive.
        std::uint32_t width, height;
        std::int32_t desktopW, desktopH;
        std::int32_t wantW, wantH;
    } cases[] = {
        {1920, 1080, 1920, 1080, 1920, 1080}, // exactly the desktop
        {640, 480, 0, 0, 640, 480},           // desktop unknown: positive sizes pass
        {1921, 1080, 1920, 1080, 1024, 768},
        {1920, 1081, 1920, 1080, 1024, 768},
        {0x7fffffff, 768, 1920, 1080, 1024, 768},
        {0, 0, 1920, 1080, 1024, 768},
        {0xffffffff, 0xffffffff, 0, 0, 1024, 768}, // -1 x -1
        {2000, 2000, 800, 600, 800, 600},          // the default held to a small desktop
    };
    // A size one pixel too large is not trimmed to the desktop: 1921 x 1080 gives 1024 x 768. Only
    // that default is then trimmed, so 2000 x 2000 on an 800 x 600 desktop ends as 800 x 600.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // All four values are rewritten for each case, so none inherits a size from the case
        // before.
        ASSERT_TRUE(settings.WriteValues(kVideoSettingsKey, {{"ScrWidth", platform::SettingValue::Dword(c.width)},
                                                             {"ScrHeight", platform::SettingValue::Dword(c.height)},
                                                             {"ScrBitDepth", platform::SettingValue::Dword(16)},
                                                             {"fsaa", platform::SettingValue::Dword(1)}}));
        const VideoSettings v = DecideVideoSettings(settings, c.desktopW, c.desktopH);
        EXPECT_EQ(v.width, c.wantW);
        EXPECT_EQ(v.height, c.wantH);
        // Differs from the default depth of 32, so it shows that refusing the size does not
        // discard the rest.
        EXPECT_EQ(v.bitDepth, 16);
        EXPECT_EQ(v.fsaa, 1);
    }
}

TEST_F(VideoSettingsFile, NoFileAndNoOptionsGiveTheDefaults)
{
    SetArguments({});
    const VideoSettings v = DecideVideoSettings(settings, 1920, 1080);
    EXPECT_EQ(v.width, 1024);
    EXPECT_EQ(v.height, 768);
    EXPECT_EQ(v.bitDepth, 32);
    EXPECT_EQ(v.fsaa, 0);
}

TEST_F(VideoSettingsFile, AnUnwritableFileReportsFailure)
{
    // The path runs through "file", which the next line creates as a plain file, so no settings
    // file can be made beneath it.
    platform::Settings blocked((dir / "file" / "settings.ini").string());
    testutil::WriteFile(dir / "file", "a file where the directory should be");
    EXPECT_FALSE(WriteVideoSettings(blocked, 800, 600, 32, false));
}

} // namespace
