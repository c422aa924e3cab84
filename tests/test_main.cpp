// Test entry point: every test binary runs headless, whether started by ctest or by hand.
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Offscreen SDL video on Mesa's llvmpipe, OpenAL-soft's null backend, two render threads.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("LP_NUM_THREADS", "2", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
