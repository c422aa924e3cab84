// Fuzz target for the bridge definition reader: the input is the text of a definition file.
// Whatever the text, the reader either raises the parser's error with the type left empty, or
// gives a type whose footprint stays inside its 6 x 9 grid with parities that match its sizes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/base/Exception.h"
#include "core/text/Parcon.h"
#include "fuzz_core_common.h"
#include "location/BridgeType.h"
#include "platform/PathResolver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        platform::SetGameDirectory(fuzzcore::WorkDir("bridge_type"));
        return true;
    }();
    (void)ready;
    BridgeType type;
    try {
        Parcon parser;
        parser.ParseMemory(reinterpret_cast<const char*>(data), size, "fuzz.bridge");
        if (!parser.Root()) return 0;
        type.ReadTree(*parser.Root());
    } catch (const Exception&) {
        if (type.sizeX != 0 || type.sizeZ != 0 || type.name || type.model) std::abort();
        return 0;
    }
    if (type.sizeX < 0 || type.sizeX > BridgeType::kMaxSizeX || type.sizeZ < 0 || type.sizeZ > BridgeType::kMaxSizeZ)
        std::abort();
    if (type.oddX != (type.sizeX & 1) || type.oddZ != (type.sizeZ & 1)) std::abort();
    int kinds = 0;
    for (int z = -1; z <= type.sizeZ; ++z)
        for (int x = -1; x <= type.sizeX; ++x) kinds += type.Kind(x, z);
    if (kinds < 0) std::abort();
    if (type.groundType < -1 || type.groundType > 10) std::abort();
    return 0;
}
