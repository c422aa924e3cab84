// JPEG reader: decodes a JPEG from a Stream into a 24-bit image (bytes blue, green, red), one level,
// rows padded to 8 bytes. Called like the other image readers: without a buffer it returns the
// pixel byte size and leaves the stream where it was; with a buffer of that size it decodes into
// it. A stream that holds its bytes in memory (Stream::BytesInMemory, a pak entry) is decoded from
// them in place. 0 for data that is not a JPEG, is malformed, too large, or in a colour model other than RGB
// or greyscale; the stream position is then restored. Nothing is printed.
// Decoding runs on one thread at a time per stream; libjpeg errors never unwind through C++ code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/ImageDesc.h"

class Stream;

// Largest picture the reader decodes, in pixels (a malformed header cannot make it allocate more).
inline constexpr uint64_t kMaxJpegPixels = uint64_t(8192) * 8192;

size_t ReadJPEG(Stream& stream, ImageDesc* out, void* buffer);

// ReadJPEG's size query and decode in one pass, the header parsed once: one heap block holding
// the descriptor followed by its pixels (release with std::free), as ReadImageBlock gives, or
// null when the data is refused (the stream position then restored) or memory runs out.
ImageDesc* ReadJPEGBlock(Stream& stream);

// The reader's byte source: delivers min(length, bytes left in the stream) bytes into data and
// returns the count, 0 at the end of the stream.
size_t JpegReadHook(Stream& stream, void* data, size_t length);
