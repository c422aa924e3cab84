// Fuzz target: font images and their glyph scan. The input is a flags byte (bit 0: UTF-8 mode),
// a length byte, that many bytes of characters and then the image file. Missing and undecodable
// images are fatal engine errors; text is measured and drawn (without a device) with every glyph.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/base/Exception.h"
#include "core/text/Local.h"
#include "graphics/BitmapFont.h"
#include "platform/PathResolver.h"
#include "tests/fuzz/fuzz_core_common.h"
#include "tests/fuzz/fuzz_image_common.h"
#include "tests/graphics/FontFixtures.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    platform::SetGameDirectory(fuzzcore::WorkDir("font"));
    const std::string image = fontfix::FontTga(40, 20, 6, {{3, 4, 5}, {6, 2}});
    fuzzimage::WriteSeeds({std::string("\x00\x05"
                                       "abcde",
                                       7) +
                               image,
                           std::string("\x01\x06\xc3\xa9\xe2\x98\xba"
                                       "a",
                                       8) +
                               image,
                           std::string("\x00\x00", 2) + image},
                          "font");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    const std::size_t n = data[1];
    if (size < 2 + n) return 0;
    const std::string chars(reinterpret_cast<const char*>(data + 2), n);
    if (!fuzzcore::WriteInput(fuzzcore::WorkDir("font") + "/font.img", data + 2 + n, size - 2 - n)) return 0;
    utf8Mode = data[0] & 1;
    BitmapFont font;
    try {
        font.Load("font.img", chars.c_str());
        font.ReloadTextures();
    } catch (const Exception&) {}
    const std::string all = chars + chars + chars;
    volatile float width = font.TextWidth(1.0f, all.c_str());
    (void)width;
    font.Print(0.0f, 0.0f, 0.0f, 1.0f, 0xffffffffu, all.c_str());
    utf8Mode = 0;
    return 0;
}
