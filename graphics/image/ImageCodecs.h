// Image file codecs: BMP, TGA and the engine's RDS texture container, plus the TGA writer used
// for screenshots, movie frames and previews.
//
// Every reader is called twice: without a buffer it returns the byte size of the pixel data and
// leaves the stream where it was; with a buffer of that size it reads the pixels into it and leaves
// the stream after them. The result is 0 when the data is not of the reader's kind, not supported
// or inconsistent (sizes or counts that the file cannot hold); the stream position is then
// unchanged and no read past its end has been made. Each reader first zeroes the descriptor.
// For 8-bit palette images the buffer holds the 1024-byte palette first, then the pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/ImageDesc.h"

class Stream;

// Largest width or height any reader accepts.
inline constexpr uint32_t kMaxImageDimension = 32768;

size_t ReadBMP(Stream& stream, ImageDesc* out, void* buffer);
size_t ReadTGA(Stream& stream, ImageDesc* out, void* buffer);
size_t ReadRDS(Stream& stream, ImageDesc* out, void* buffer);

// Writes one level of image as an uncompressed TGA (rows top-down). bitsPerPixel 0 keeps the
// image's own depth; 8-bit palette images are written with their palette, other depths through a
// converter to 16 (X1R5G5B5, A1R5G5B5 with alpha), 24 or 32 bits (A8R8G8B8 with alpha). False,
// with nothing written, when the level, the pixels, the conversion or the row buffer is
// unavailable; false also when the stream reports a write error.
bool WriteTGA(Stream& stream, const ImageDesc& image, uint32_t level, uint32_t bitsPerPixel);

// The common shape of the readers (ReadBMP, ReadTGA, ReadRDS, ReadJPEG).
using ImageReader = size_t (*)(Stream& stream, ImageDesc* out, void* buffer);

// Runs a reader twice and returns one heap block holding the descriptor followed by its pixels
// (release with std::free), or null when the reader refuses the data or memory runs out.
ImageDesc* ReadImageBlock(ImageReader reader, Stream& stream);
