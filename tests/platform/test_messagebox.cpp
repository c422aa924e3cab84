// Message boxes: headless fallback to a sink (stderr by default).
#include <gtest/gtest.h>

#include <string>

#include "platform/MessageBox.h"

namespace {
// Sink is given no context argument, so it records its last call in these globals for the test to
// read.
std::string lastCaption, lastText;
unsigned lastStyle = 0;
int sinkCalls = 0;
void Sink(const char* caption, const char* text, unsigned style)
{
    // Assigning to std::string copies the characters, so the test can compare them after the call
    // returns. A null pointer here would be undefined behaviour.
    lastCaption = caption;
    lastText = text;
    lastStyle = style;
    ++sinkCalls;
}
} // namespace

TEST(MessageBox, OffscreenDriverHasNoDisplay)
{
    // The test main sets SDL_VIDEODRIVER=offscreen (unless the caller set another driver).
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // Under another driver only the forced headless setting below is checked.
    if (driver && std::string(driver) == "offscreen") {
        EXPECT_FALSE(platform::HasDisplay());
    }
    platform::SetMessageBoxHeadless(true);
    EXPECT_FALSE(platform::HasDisplay());
    platform::SetMessageBoxHeadless(false);
}

TEST(MessageBox, HeadlessGoesToSinkAndReturnsZero)
{
    platform::SetMessageBoxHeadless(true);
    platform::SetMessageBoxSink(&Sink);
    // The counter outlives a test run, so a repeated run in the same process needs it back at
    // zero.
    sinkCalls = 0;
    int r = platform::ShowMessageBox(nullptr, "Not enough memory!", nullptr,
                                     platform::kMbOkCancel | platform::kMbIconError);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(sinkCalls, 1);
    // The null caption passed above arrives as "Message".
    EXPECT_EQ(lastCaption, "Message");
    EXPECT_EQ(lastText, "Not enough memory!");
    EXPECT_EQ(lastStyle, platform::kMbOkCancel | platform::kMbIconError);
    platform::ShowMessageBox(nullptr, nullptr, "LUA Message", platform::kMbOk);
    EXPECT_EQ(lastCaption, "LUA Message");
    // Null text reaches the sink as an empty string.
    EXPECT_EQ(lastText, "");
    // The setting is process-wide; DefaultSinkIsStderr installs no sink and needs the default
    // back.
    platform::SetMessageBoxSink(nullptr);
    platform::SetMessageBoxHeadless(false);
}

TEST(MessageBox, DefaultSinkIsStderr)
{
    platform::SetMessageBoxHeadless(true);
    testing::internal::CaptureStderr();
    platform::ShowMessageBox(nullptr, "exit text", "Message", platform::kMbOk);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("exit text"), std::string::npos);
    platform::SetMessageBoxHeadless(false);
}
