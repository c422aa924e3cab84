// Fuzz target for the frame-name mask expander: the first four bytes are the frame number, the
// rest is the mask. Whatever the mask, it is refused with a reason and the output untouched, or
// expanded to a name shorter than 512 characters that holds the mask's plain text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "terrain_effects/FrameNameMask.h"
#include "tests/fuzz/fuzz_image_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    auto seed = [](std::int32_t index, const std::string& mask) {
        std::string bytes(4, '\0');
        std::memcpy(bytes.data(), &index, 4);
        return bytes + mask;
    };
    fuzzimage::WriteSeeds({seed(3, "fire%03d.tga"), seed(-7, "a%-5d|%%"), seed(12, "%+ 0999u"), seed(0, "plain"),
                           seed(1, "%d%d"), seed(2, "%s%n")},
                          "mask");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4) return 0;
    std::int32_t index = 0;
    std::memcpy(&index, data, 4);
    const std::string mask(reinterpret_cast<const char*>(data) + 4, size - 4);
    std::string out = "untouched", error;
    if (!ExpandFrameNameMask(mask, index, out, &error)) {
        if (out != "untouched" || error.empty()) std::abort();
        return 0;
    }
    if (out.size() >= kMaxFrameName) std::abort();
    // The text before the first '%' is copied as it stands.
    const std::size_t plain = mask.find('%');
    if (out.compare(0, plain, mask, 0, plain) != 0) std::abort();
    return 0;
}
