// Fuzz target: material files. Malformed lines are fatal engine errors with a message; anything
// else (a crash, a hang, a texture reference kept by a material that was never listed) is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/base/Exception.h"
#include "graphics/Material.h"
#include "graphics/TextureRegistry.h"
#include "tests/fuzz/fuzz_image_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzimage::WriteSeeds({"wall\nglass blendFunc src_alpha one_minus_src_alpha sort\n",
                           "\"roof tiles\" twosided // comment\r\nROOF sort\n",
                           "a blendFunc ONE zero blendFunc dst_color src_alpha_saturate\n", "b blendFunc one\n",
                           "c shiny\n"},
                          "mat");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    MaterialList list;
    try {
        ReadMaterials(list, text, "data\\models\\fuzz.mat");
    } catch (const Exception&) {}
    // Every material holds exactly one reference; the registry holds nothing else.
    int references = 0;
    for (int i = 0; i < textureRegistry.Count(); ++i) references += textureRegistry.At(i)->refCount;
    if (references != list.Count()) std::abort();
    list.Clear();
    if (textureRegistry.Count() != 0) std::abort();
    return 0;
}
