// Bitmaps: whole images in memory and the small operations the background code and the script
// functions apply to them.
//
// An image block is one heap allocation: the ImageDesc followed by the pixels of its single level
// (and the palette of an 8-bit palette image). ImageBlock owns one and frees it.
//
// The operations keep no state. Copies and fills clip to their target on all four sides, check
// that both images have the same pixel size and do nothing otherwise; views point into the image
// they were made from and live as long as it does.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "image/ImageDesc.h"

struct ImageBlockFree {
    void operator()(ImageDesc* image) const { std::free(image); }
};
using ImageBlock = std::unique_ptr<ImageDesc, ImageBlockFree>;

// Loads an RDS, BMP or TGA file (JPEG is not accepted here). Fatal "Could not open \"%s\"." when
// the file cannot be opened or lies outside the game and save directories, fatal
// "Could not load bitmap file \"%s\"." when no reader recognises it.
ImageBlock LoadBitmapFile(const char* path);

// A new one-level image of the given format and size (0 for either: the image's own) holding
// level 0 of image converted (nearest neighbour when the sizes differ). Null when there is no
// converter between the two formats or the image is empty.
ImageBlock ConvertBitmap(const ImageDesc& image, const PixelFormat& format, std::uint32_t width = 0,
                         std::uint32_t height = 0);

// A new image of the same size in format whose pixels are table[source byte] (the low 16 bits of
// the entry for 16-bit formats, the low 24 for 24-bit). The source must have one byte per pixel
// (null otherwise); formats of other sizes get zero pixels.
ImageBlock MapIndexedBitmap(const ImageDesc& image, const PixelFormat& format, const std::uint32_t table[256]);

// Copies level 0 of source into target with its top-left corner at (x, y), clipped. Both must
// have the same pixel size of 16, 24 or 32 bits.
void BlitBitmap(ImageDesc& target, const ImageDesc& source, int x, int y);

// Sets the pixels of the rectangle (clipped) to the low 16, 24 or 32 bits of colour.
void FillBitmapRect(ImageDesc& image, int x, int y, int width, int height, std::uint32_t colour);

// A view of the rectangle (clipped) of image: same format, palette and pitch, one level starting at
// the rectangle's first pixel. A rectangle wholly outside gives an empty view (0 x 0, no pixels).
ImageDesc MakeSubBitmap(const ImageDesc& image, int x, int y, int width, int height);

// Copies the alpha byte of each source pixel into the same byte of the frame's pixel, over the
// overlap of the frame placed at (x, y) of source. Both 32 bits per pixel with the same 8-bit alpha
// mask; nothing otherwise.
void CopyAlphaChannel(ImageDesc& frame, const ImageDesc& source, int x, int y);

// Bytes of one pixel: (bitsPerPixel + 7) / 8.
inline std::uint32_t PixelBytes(const ImageDesc& image) { return BytesPerPixel(image.format); }
