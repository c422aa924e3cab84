// The main window, the desktop mode and the cursor, on the offscreen video driver.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>

#include "platform/Window.h"

namespace {

TEST(DesktopDepth, CountsTheBytesAPixelTakesAsTheDisplayDoes)
{
    // What counts is the storage of a pixel, not its colour bits: RGB888 carries 24 bits of colour
    // in a 32-bit word and gives 32, RGB24 packs three bytes and gives 24, and RGB555 uses 15 bits
    // of a 16-bit word and gives 16.
    const struct {
        std::uint32_t format;
        int bits;
    } cases[] = {
        {SDL_PIXELFORMAT_RGB888, 32}, // 24 bits of colour in four bytes: the usual desktop
        {SDL_PIXELFORMAT_ARGB8888, 32}, {SDL_PIXELFORMAT_RGB24, 24}, {SDL_PIXELFORMAT_RGB565, 16},
        {SDL_PIXELFORMAT_RGB555, 16},   {SDL_PIXELFORMAT_INDEX8, 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::DesktopBitDepth(c.format), c.bits) << SDL_GetPixelFormatName(c.format);
}

TEST(MainWindow, WithoutVideoThereIsNoWindowAndTheReasonIsGiven)
{
    // The test needs video to be off when it starts; VideoFixture's TearDown checks that its tests
    // leave it that way, so the order of the tests does not matter.
    ASSERT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
    std::string error;
    EXPECT_EQ(platform::Window::Create("no video", false, 0, 0, 64, 48, &error), nullptr);
    EXPECT_FALSE(error.empty());
    platform::DesktopMode mode;
    // A width no desktop has, so that any write by the failing query would show.
    mode.width = -7;
    EXPECT_FALSE(platform::GetDesktopMode(&mode));
    EXPECT_EQ(mode.width, -7) << "a failed query leaves its output alone";
    platform::ShowCursor(false); // nothing to hide: must not start video or crash
    EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
}

// Starts video before each test and stops it afterwards. Windows are held by unique_ptr locals of
// the test body, which are gone before TearDown runs, so no window outlives the video system.
class VideoFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(platform::InitVideo(&error)) << error;
    }
    void TearDown() override
    {
        platform::ShutdownVideo();
        EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
    }
};

TEST_F(VideoFixture, WindowedAndFullScreenWindowsTakeTheirSizes)
{
    platform::DesktopMode desktop;
    ASSERT_TRUE(platform::GetDesktopMode(&desktop));
    ASSERT_GT(desktop.width, 0);
    ASSERT_GT(desktop.height, 0);
    EXPECT_GT(desktop.bitDepth, 0);

    std::string error;
    // Full screen ignores the size asked for: 160 x 120 must come out as the desktop's size, which
    // is why the desktop is queried first.
    const struct {
        bool fullScreen;
        int width, height;
        int wantWidth, wantHeight;
    } cases[] = {
        {false, 160, 120, 160, 120},
        {false, 0, -5, 1, 1}, // sizes below 1 become 1
        {true, 160, 120, desktop.width, desktop.height},
    };
    for (const auto& c : cases) {
        // The pointer lives for one pass of the loop, so each window is destroyed before the next
        // is made.
        std::unique_ptr<platform::Window> w =
            platform::Window::Create("sizes", c.fullScreen, 0, 0, c.width, c.height, &error);
        ASSERT_NE(w, nullptr) << error;
        int width = 0, height = 0;
        SDL_GetWindowSize(w->Native(), &width, &height);
        EXPECT_EQ(width, c.wantWidth) << "full screen " << c.fullScreen;
        EXPECT_EQ(height, c.wantHeight) << "full screen " << c.fullScreen;
        EXPECT_TRUE(SDL_GetWindowFlags(w->Native()) & SDL_WINDOW_OPENGL) << "ready for the device's GL context";
    }
}

TEST_F(VideoFixture, TitleAndVisibilityReachTheWindow)
{
    std::string error;
    // A null title is accepted and becomes an empty one, here as well as in SetTitle below.
    std::unique_ptr<platform::Window> w = platform::Window::Create(nullptr, false, 0, 0, 64, 48, &error);
    ASSERT_NE(w, nullptr) << error;
    EXPECT_STREQ(SDL_GetWindowTitle(w->Native()), "");
    EXPECT_TRUE(SDL_GetWindowFlags(w->Native()) & SDL_WINDOW_HIDDEN) << "a new window waits for Show";
    w->SetTitle("Driftmoor \xc3\xa9");
    EXPECT_STREQ(SDL_GetWindowTitle(w->Native()), "Driftmoor \xc3\xa9");
    w->Show();
    EXPECT_TRUE(SDL_GetWindowFlags(w->Native()) & SDL_WINDOW_SHOWN);
    w->SetTitle(nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(w->Native()), "");

    // The cursor calls have nothing to show on the offscreen driver but must be safe to make.
    platform::ShowCursor(false);
    platform::ShowCursor(true);
    platform::WarpMouse(w.get(), 10, 20);
    platform::WarpMouse(nullptr, 10, 20);
    // Starting from -1, the checks below pass only if MousePosition wrote both values.
    int x = -1, y = -1;
    w->MousePosition(&x, &y);
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
}

} // namespace
