// Fuzz target for camera files: the input is taken as the whole text of a camera file in the
// game directory. Whatever the bytes, loading ends in a camera record or a fatal engine error with
// a message; a record loaded is then applied to a device that accepts every call. Never a crash,
// a hang or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/base/Exception.h"
#include "graphics/BackgroundCamera.h"
#include "platform/PathResolver.h"
#include "tests/fuzz/fuzz_core_common.h"
#include "tests/rendev/NullDevice.h"

namespace {

class ScreenDevice final : public NullDevice {
public:
    ScreenDevice()
    {
        width = 800;
        height = 600;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The game directory is a private one; the working directory stays where libFuzzer was
    // started, so the corpus and artifact paths given on its command line keep their meaning.
    static const std::string& gameDir = []() -> const std::string& {
        platform::SetGameDirectory(fuzzcore::WorkDir("camera"));
        return fuzzcore::WorkDir("camera");
    }();
    if (!fuzzcore::WriteInput(gameDir + "/cam.txt", data, size)) return 0;

    static ScreenDevice device;
    BackgroundCamera camera;
    camera.Reset();
    bool loaded = false;
    try {
        camera.Load("cam.txt", &device);
        loaded = true;
    } catch (const Exception& e) {
        if (!e.Message()[0]) std::abort(); // a refusal always says why
    }
    if (loaded) {
        if (!camera.fileName) std::abort();
        camera.Apply(&device);
    }
    camera.Free();
    return 0;
}
