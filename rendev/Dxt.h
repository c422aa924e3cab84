// Decoding of DXT1 to DXT5 blocks into 32-bit A8R8G8B8 pixels, for devices or paths that
// cannot keep an image compressed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rendev {

// Decodes a width x height level of the given kind (11 DXT1 .. 15 DXT5) from bytes of data into
// out (width x height pixels, rows back to back). False when the data is shorter than the blocks
// the size needs or the kind is not compressed.
bool DecodeDxt(std::uint32_t kind, const std::uint8_t* data, std::size_t bytes, std::uint32_t width,
               std::uint32_t height, std::uint32_t* out);

} // namespace rendev
