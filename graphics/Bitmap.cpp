/*
 * Loads bitmap files and converts, fills, cuts and combines images in memory. Loading and
 * conversion hand back new blocks that the caller owns, while blits, fills and alpha copies write
 * into an image passed in. The rectangle operations share one path: Clip reduces the rectangle to
 * the part that lies on the image, and PixelAt then turns its corners into addresses without any
 * check of its own. Unsuitable input gives null, an empty view or no change, but a file that
 * cannot be loaded is fatal and a failed allocation throws.
 */
#include "graphics/Bitmap.h"

#include <cstring>

#include "core/base/Exception.h"
#include "core/base/Log.h"
#include "core/io/Stream.h"
#include "graphics/image/ImageCodecs.h"
#include "image/PixelConvert.h"
#include "platform/PathResolver.h"

namespace {

// A rectangle of width x height placed at (x, y) on a target of the given size, clipped: where it
// lands on the target (tx, ty), where the clipped part starts inside it (sx, sy) and its size.
struct Clipped {
    int tx = 0, ty = 0, sx = 0, sy = 0, width = 0, height = 0;
    // A default Clipped is empty, which is how Clip reports that nothing is visible.
    bool Empty() const { return width <= 0 || height <= 0; }
};

// Works in 64 bits so that position plus size cannot overflow. On a target 100 wide, x = -10 with
// a width of 50 gives tx = 0, sx = 10 and width 40; x = 80 gives tx = 80, sx = 0 and width 20.
Clipped Clip(std::int64_t targetWidth, std::int64_t targetHeight, int x, int y, int width, int height)
{
    Clipped c;
    if (x >= targetWidth || y >= targetHeight || width <= 0 || height <= 0) return c;
    std::int64_t w = width, h = height, tx = x, ty = y, sx = 0, sy = 0;
    if (tx < 0) {
        w += tx;
        sx = -tx;
        tx = 0;
    }
    if (ty < 0) {
        h += ty;
        sy = -ty;
        ty = 0;
    }
    if (w <= 0 || h <= 0) return c;
    if (tx + w > targetWidth) w = targetWidth - tx;
    if (ty + h > targetHeight) h = targetHeight - ty;
    c = Clipped{static_cast<int>(tx), static_cast<int>(ty), static_cast<int>(sx),
                static_cast<int>(sy), static_cast<int>(w),  static_cast<int>(h)};
    return c;
}

std::uint8_t* PixelAt(const ImageDesc& image, int x, int y)
{
    // The offsets are signed, so an image with a negative pitch is addressed correctly. The caller
    // must have clipped x and y.
    return image.levels[0].pixels + static_cast<std::ptrdiff_t>(y) * image.levels[0].pitch +
           static_cast<std::ptrdiff_t>(x) * PixelBytes(image);
}

bool HasPixels(const ImageDesc& image)
{
    return image.levels[0].pixels && image.width > 0 && image.height > 0 && image.levelCount > 0;
}

// The order in which formats are tried. TGA comes last because its header has no signature at the
// start, which makes it the hardest to tell from other data.
constexpr ImageReader kBitmapReaders[] = {ReadRDS, ReadBMP, ReadTGA};

} // namespace

ImageBlock LoadBitmapFile(const char* path)
{
    const char* name = path ? path : "";
    // Bitmaps are named by description files and scripts: the checked open reads only the game
    // and save directories.
    PakFile file;
    if (file.Open(name, 'r') != kStreamOk) {
        if (file.Refused())
            traceLog->Printf("LoadBitmapFile() : \"%s\" refused: %s\n", name,
                             platform::DataOpenReason(file.OpenResult()));
        FatalError("Could not open \"%s\".", name);
    }
    for (ImageReader reader : kBitmapReaders) {
        if (ImageDesc* image = ReadImageBlock(reader, file)) return ImageBlock(image);
        // A reader that gave up may have left an error and moved the position; the next one must
        // start at the first byte.
        file.ClearError();
        file.Seek(0);
    }
    // FatalError does not return, so no value follows.
    FatalError("Could not load bitmap file \"%s\".", name);
}

ImageBlock ConvertBitmap(const ImageDesc& image, const PixelFormat& format, std::uint32_t width, std::uint32_t height)
{
    if (!HasPixels(image)) return nullptr;
    if (width == 0) width = image.width;
    if (height == 0) height = image.height;
    // Declared in this scope so that it lives as long as the converter made with it.
    PixelConverterStorage storage;
    const PixelConverter* converter = GeneratePixelConverter(format, image.format, image.palette, storage);
    if (!converter) return nullptr;
    ImageBlock out(AllocateImage(format, width, height, 1));
    if (!out) ThrowError(kErrorOutOfMemory, "Not enough memory!");
    // When the copy fails, the new block is freed by its owner on the way out.
    if (!CopyImageLevel(*out, image, converter)) return nullptr;
    return out;
}

ImageBlock MapIndexedBitmap(const ImageDesc& image, const PixelFormat& format, const std::uint32_t table[256])
{
    if (!HasPixels(image) || PixelBytes(image) != 1) return nullptr;
    ImageBlock out(AllocateImage(format, image.width, image.height, 1));
    if (!out) ThrowError(kErrorOutOfMemory, "Not enough memory!");
    const std::uint32_t bytes = BytesPerPixel(format);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* src = image.levels[0].pixels + static_cast<std::ptrdiff_t>(y) * image.levels[0].pitch;
        std::uint8_t* dst = out->levels[0].pixels + static_cast<std::ptrdiff_t>(y) * out->levels[0].pitch;
        if (bytes != 2 && bytes != 3 && bytes != 4) {
            // No such z-buffer word: zeros rather than whatever the heap held.
            std::memset(dst, 0, static_cast<std::size_t>(image.width) * bytes);
            continue;
        }
        for (std::uint32_t x = 0; x < image.width; ++x) {
            // The low bytes of the entry become the pixel: for a 16-bit format, 0x00123456 is
            // stored as 0x3456. Copying bytes also serves 24-bit pixels, which have no integer
            // type.
            const std::uint32_t v = table[src[x]];
            std::memcpy(dst + static_cast<std::size_t>(x) * bytes, &v, bytes); // little-endian low bytes
        }
    }
    return out;
}

void BlitBitmap(ImageDesc& target, const ImageDesc& source, int x, int y)
{
    const std::uint32_t bytes = PixelBytes(target);
    // Only the pixel sizes are compared, since the bytes are copied as they are. Two different
    // formats of equal size pass, so the caller must convert beforehand.
    if (bytes < 2 || bytes > 4 || PixelBytes(source) != bytes || !HasPixels(target) || !HasPixels(source)) return;
    const Clipped c =
        Clip(target.width, target.height, x, y, static_cast<int>(source.width), static_cast<int>(source.height));
    if (c.Empty()) return;
    // Unlike memcpy, memmove allows the two ranges of a row to overlap, as they can when the
    // source is a view into the target.
    for (int row = 0; row < c.height; ++row)
        std::memmove(PixelAt(target, c.tx, c.ty + row), PixelAt(source, c.sx, c.sy + row),
                     static_cast<std::size_t>(c.width) * bytes);
}

void FillBitmapRect(ImageDesc& image, int x, int y, int width, int height, std::uint32_t colour)
{
    const std::uint32_t bytes = PixelBytes(image);
    if (bytes < 2 || bytes > 4 || !HasPixels(image)) return;
    const Clipped c = Clip(image.width, image.height, x, y, width, height);
    if (c.Empty()) return;
    for (int row = 0; row < c.height; ++row) {
        std::uint8_t* p = PixelAt(image, c.tx, c.ty + row);
        const auto n = static_cast<std::size_t>(c.width);
        if (bytes == 4)
            FillPixels32(p, colour, n);
        else if (bytes == 3)
            FillPixels24(p, colour, n);
        else
            FillPixels16(p, static_cast<std::uint16_t>(colour), n);
    }
}

ImageDesc MakeSubBitmap(const ImageDesc& image, int x, int y, int width, int height)
{
    ImageDesc view;
    view.format = image.format;
    view.palette = image.palette;
    view.levelCount = 1;
    // The view keeps the pitch of the whole image, so stepping down one row skips the pixels
    // outside the rectangle.
    view.levels[0].pitch = image.levels[0].pitch;
    const Clipped c = Clip(image.width, image.height, x, y, width, height);
    // An empty view has a null pixel pointer and zero size, which HasPixels rejects, so the other
    // operations leave it alone.
    if (c.Empty() || !image.levels[0].pixels) return view;
    view.width = static_cast<std::uint32_t>(c.width);
    view.height = static_cast<std::uint32_t>(c.height);
    view.levels[0].pixels = PixelAt(image, c.tx, c.ty);
    return view;
}

void CopyAlphaChannel(ImageDesc& frame, const ImageDesc& source, int x, int y)
{
    if (frame.format.bitsPerPixel != 32 || source.format.bitsPerPixel != 32) return;
    if (!HasPixels(frame) || !HasPixels(source)) return;
    int byte = -1;
    // The mask gives the alpha's position in the little-endian pixel: 0xff000000 is byte 3. An
    // alpha that does not fill exactly one byte is not copied.
    switch (source.format.alpha.mask) {
    case 0xff000000u: byte = 3; break;
    case 0x00ff0000u: byte = 2; break;
    case 0x0000ff00u: byte = 1; break;
    case 0x000000ffu: byte = 0; break;
    default: return;
    }
    // The frame lies at (x, y) of the source: clip the frame's rectangle to the source.
    const Clipped c =
        Clip(source.width, source.height, x, y, static_cast<int>(frame.width), static_cast<int>(frame.height));
    // The source plays the target's part in this Clip call, so tx and ty address the source and sx
    // and sy the frame. With x = -28, source column 0 goes to frame column 28.
    if (c.Empty()) return;
    for (int row = 0; row < c.height; ++row) {
        const std::uint8_t* s = PixelAt(source, c.tx, c.ty + row);
        std::uint8_t* f = PixelAt(frame, c.sx, c.sy + row);
        for (int i = 0; i < c.width; ++i) f[i * 4 + byte] = s[i * 4 + byte];
    }
}
