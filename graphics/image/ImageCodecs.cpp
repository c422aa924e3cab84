// BMP, TGA and RDS readers and the TGA writer.
#include "graphics/image/ImageCodecs.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "core/io/Stream.h"
#include "graphics/image/JpegLoader.h"
#include "image/PixelConvert.h"

namespace {

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Works on bytes, so header fields at odd offsets can be read directly. Each byte is widened to
// unsigned before its shift, as a high byte of 128 or more would not fit a signed int.
inline uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int32_t LeI32(const uint8_t* p) { return static_cast<int32_t>(Le32(p)); }

// Drops bits above 16; WriteTGA limits its sizes to 0xFFFF before calling.
inline void PutLe16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Reads count header bytes at the current position without ever reading past the end (which would
// leave the stream in its read-error state). False when they are not all there.
bool PeekBytes(Stream& stream, uint8_t* dst, size_t count)
{
    if (!stream.IsOk() || stream.Remaining() < static_cast<int64_t>(count)) return false;
    // The position is restored whether or not the read worked, so the parsers leave the stream at
    // the start of the image and their offsets count from there.
    int64_t start = stream.Tell();
    bool ok = stream.Read(dst, count);
    stream.Seek(start);
    return ok;
}

// Pixels of image types without stored pixel data are zero; keep such blocks modest.
constexpr uint64_t kMaxZeroFilledBytes = uint64_t(64) << 20;

void FillFormat24(PixelFormat& f) { f = pixel_formats::R8G8B8(); }

// ------------------------------------------------------------------------------------------- BMP

struct BmpInfo {
    // What ParseBmp learns from the headers; ReadBMP uses it for both the size query and the
    // decode.
    uint32_t width = 0, height = 0;
    uint32_t bitCount = 0;
    uint32_t colours = 0;    // colour-table entries (8-bit)
    int64_t tableOffset = 0; // from the start of the file
    int64_t pixelOffset = 0;
    uint32_t fileRow = 0; // stored row length, padded to 4 bytes
    // Row length in the output buffer, which is separate from fileRow, the row length in the file.
    uint32_t pitch = 0;
    // Bytes the caller's buffer needs, including the palette of an 8-bit image.
    uint64_t size = 0;
};

// Checks the headers and computes the layout without moving the stream. After a false result info
// may be partly filled and must not be used.
bool ParseBmp(Stream& stream, BmpInfo& info)
{
    // 14 bytes of file header plus the 40-byte info header, the smallest one accepted.
    uint8_t h[54];
    if (!PeekBytes(stream, h, sizeof h)) return false;
    if (Le16(h) != 0x4D42) return false;
    const uint32_t offBits = Le32(h + 10);
    const uint32_t infoSize = Le32(h + 14);
    const int32_t width = LeI32(h + 18);
    const int32_t height = LeI32(h + 22);
    const uint32_t bitCount = Le16(h + 28);
    const uint32_t compression = Le32(h + 30);
    const uint32_t clrUsed = Le32(h + 46);
    // Longer info headers are accepted, as infoSize decides where they end. Only uncompressed
    // 8-bit and 24-bit pixels go on.
    if (infoSize < 40 || compression != 0 || (bitCount != 24 && bitCount != 8)) return false;
    // The sizes are signed in the file. A negative height, which marks a top-down bitmap, is
    // refused, so ReadBMP can count on bottom-up rows.
    if (width <= 0 || height <= 0 || uint32_t(width) > kMaxImageDimension || uint32_t(height) > kMaxImageDimension)
        return false;
    const int64_t available = stream.Remaining();
    const int64_t headerEnd = 14 + int64_t(infoSize);
    if (headerEnd > available) return false;

    info.width = uint32_t(width);
    info.height = uint32_t(height);
    info.bitCount = bitCount;
    const uint32_t bytesPerPixel = bitCount / 8;
    // Rounds up to a multiple of 4: 5 pixels of 3 bytes take 15, stored as 16. The size limit
    // above keeps the product far from overflow.
    info.fileRow = (info.width * bytesPerPixel + 3) & ~3u;
    info.pitch = PaddedPitch(info.width, bytesPerPixel);
    info.tableOffset = headerEnd;
    int64_t dataStart = headerEnd;
    if (bitCount == 8) {
        // Zero stands for a full table of 256 entries.
        info.colours = clrUsed == 0 ? 256 : clrUsed;
        if (info.colours > 256) return false;
        dataStart += int64_t(info.colours) * 4;
        if (dataStart > available) return false;
    }
    // The header's pixel offset places the rows; writers that leave it short of the headers get
    // the rows right after them.
    info.pixelOffset = int64_t(offBits) >= dataStart ? int64_t(offBits) : dataStart;
    const uint64_t fileBytes = uint64_t(info.fileRow) * info.height;
    // The offset is compared first, so the subtraction cannot go negative before its cast to
    // unsigned.
    if (info.pixelOffset > available || fileBytes > uint64_t(available - info.pixelOffset)) return false;
    info.size = uint64_t(info.pitch) * info.height + (bitCount == 8 ? kPaletteBytes : 0);
    return true;
}

// -------------------------------------------------------------------------------------------- TGA

struct TgaInfo {
    // Filled by ParseTga and shared by the palette and row decoders below.
    uint32_t idLength = 0, imageType = 0, mapLength = 0, mapEntryBits = 0;
    uint32_t width = 0, height = 0, depth = 0, alphaBits = 0;
    bool topDown = false;
    uint32_t bytesPerPixel = 0;
    uint32_t pitch = 0;
    uint64_t size = 0;
    int64_t mapOffset = 0; // from the start of the header
    int64_t dataOffset = 0;
    // kNone covers image types without pixel data and also types that do not go with the depth,
    // such as type 2 at 8 bits. ReadTGA gives zero pixels for these.
    enum { kRaw, kRle, kNone } coding = kNone;
};

// Validates the header and computes where the colour map and pixels lie, leaving the stream in
// place.
bool ParseTga(Stream& stream, TgaInfo& t)
{
    uint8_t h[18];
    if (!PeekBytes(stream, h, sizeof h)) return false;
    t.idLength = h[0];
    t.imageType = h[2];
    t.mapLength = Le16(h + 5);
    t.mapEntryBits = h[7];
    t.width = Le16(h + 12);
    t.height = Le16(h + 14);
    t.depth = h[16];
    // Bit 5 of the descriptor is set when the first stored row is the top one.
    t.topDown = (h[17] & 0x20) != 0;
    // Removes the two origin bits: 0x28 gives 8 alpha bits, top-down. The two highest bits stay in
    // the value, so at depths 8, 16 and 24 a descriptor that sets them fails the checks below.
    t.alphaBits = h[17] & ~0x30u;
    // Sizes are unsigned 16-bit in the file; empty and oversized pictures are refused.
    if (t.width == 0 || t.height == 0 || t.width > kMaxImageDimension || t.height > kMaxImageDimension) return false;

    switch (t.depth) {
    case 8:
        if (t.alphaBits != 0 && t.alphaBits != 1 && t.alphaBits != 8) return false;
        break;
    case 16:
        if (t.alphaBits > 1) return false;
        break;
    case 24:
        if (t.alphaBits != 0) return false;
        break;
    // Other alpha counts are accepted here; ReadTGA reports an alpha channel only when the count
    // is exactly 8.
    case 32: break;
    default: return false;
    }
    t.bytesPerPixel = t.depth / 8;
    t.pitch = PaddedPitch(t.width, t.bytesPerPixel);
    t.size = uint64_t(t.pitch) * t.height + (t.depth == 8 ? kPaletteBytes : 0);

    // Types 1 and 3 are colour-mapped and grey pixels; 9 and 11 are their run-length forms.
    if (t.depth == 8) {
        if (t.imageType == 1 || t.imageType == 3)
            t.coding = TgaInfo::kRaw;
        else if (t.imageType == 9 || t.imageType == 11)
            t.coding = TgaInfo::kRle;
    } else {
        if (t.imageType == 2)
            t.coding = TgaInfo::kRaw;
        else if (t.imageType == 10)
            t.coding = TgaInfo::kRle;
    }

    const int64_t available = stream.Remaining();
    t.mapOffset = 18 + int64_t(t.idLength);
    // Entry bits round up to whole bytes, so 15-bit entries take 2. With no id and 256 entries of
    // 24 bits the pixels start at 18 + 768 = 786. The map is skipped this way at other depths too.
    t.dataOffset = t.mapOffset + int64_t(t.mapLength) * ((t.mapEntryBits + 7) / 8);
    if (t.dataOffset > available) return false;
    const uint64_t left = uint64_t(available - t.dataOffset);
    const uint64_t pixels = uint64_t(t.width) * t.height;
    switch (t.coding) {
    case TgaInfo::kRaw:
        if (pixels * t.bytesPerPixel > left) return false;
        break;
    case TgaInfo::kRle: {
        // Packets stop at row ends, so every row takes at least this many packet bytes.
        const uint64_t perRow = (uint64_t(t.width) + 127) / 128 * (1 + t.bytesPerPixel);
        // A lower bound that refuses truncated files before the buffer is allocated: a row of 300
        // pixels at 3 bytes needs at least 3 packets of 4 bytes, or 12 bytes.
        if (perRow * t.height > left) return false;
        break;
    }
    case TgaInfo::kNone:
        // No file data backs this size, so a tiny header could otherwise demand a huge buffer.
        if (t.size > kMaxZeroFilledBytes) return false;
        break;
    }
    return true;
}

// Fills all 256 slots. The stream must stand at the colour map; ReadTGA seeks to the pixels
// afterwards, so it does not matter how much of the map is consumed here.
void ReadTgaPalette(Stream& stream, const TgaInfo& t, uint32_t* palette)
{
    if (t.imageType == 3 || t.imageType == 11) {
        // Grey types have no use for a map and get an opaque ramp: entry 128 is 0xFF808080.
        for (uint32_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u + i * 0x010101u;
        return;
    }
    // Slots that the map does not cover stay zero, alpha included.
    std::memset(palette, 0, kPaletteBytes);
    const uint32_t entryBytes = (t.mapEntryBits + 7) / 8;
    const bool known = t.mapEntryBits == 15 || t.mapEntryBits == 16 || t.mapEntryBits == 24 || t.mapEntryBits == 32;
    // Besides refusing unknown layouts, this keeps entryBytes at 4 or less, the size of the entry
    // buffer below.
    if (!known || t.mapLength == 0) return;
    // Entries past 256 have no palette slot; they are skipped with the rest of the map.
    const uint32_t count = t.mapLength < 256 ? t.mapLength : 256;
    uint8_t e[4];
    for (uint32_t i = 0; i < count; ++i) {
        stream.Read(e, entryBytes);
        uint32_t r, g, b;
        if (entryBytes == 2) {
            uint32_t v = Le16(e);
            // Moves each 5-bit field to the top of its byte, leaving the low three bits zero: a
            // full field of 31 becomes 248, not 255.
            r = (v & 0x7C00) >> 7;
            g = (v & 0x3E0) >> 2;
            b = (v & 0x1F) << 3;
        } else {
            b = e[0];
            g = e[1];
            r = e[2];
        }
        // Entries become opaque; the fourth byte of a 32-bit entry is read but dropped.
        palette[i] = 0xFF000000u | r << 16 | g << 8 | b;
    }
}

// Decodes run-length packets into one row; a packet never continues onto the next row.
void DecodeTgaRleRow(Stream& stream, uint8_t* row, uint32_t width, uint32_t bytesPerPixel)
{
    uint32_t x = 0;
    // The stream check ends the loop when the data runs out.
    while (x < width && stream.IsOk()) {
        const uint8_t header = stream.ReadU8();
        const uint32_t count = (header & 0x7Fu) + 1;
        // Cuts a packet that would run past the row, so nothing is written beyond its last pixel.
        const uint32_t n = count < width - x ? count : width - x;
        uint8_t* p = row + size_t(x) * bytesPerPixel;
        // The high bit marks a run: 0x83 repeats one pixel 4 times, while 0x03 is followed by 4
        // separate pixels.
        if (header & 0x80) {
            uint8_t value[4];
            stream.Read(value, bytesPerPixel);
            for (uint32_t i = 0; i < n; ++i, p += bytesPerPixel) std::memcpy(p, value, bytesPerPixel);
        } else {
            stream.Read(p, size_t(n) * bytesPerPixel);
        }
        x += n;
    }
    // Reached with pixels left only after a stream error; zeroing them keeps uninitialised memory
    // out of the image.
    if (x < width) std::memset(row + size_t(x) * bytesPerPixel, 0, size_t(width - x) * bytesPerPixel);
}

// -------------------------------------------------------------------------------------------- RDS

struct RdsInfo {
    PixelFormat format;
    uint32_t width = 0, height = 0, levels = 0;
    uint32_t sizes[kMaxImageLevels] = {}; // level bytes (compressed) or stored row lengths
    // Row lengths in the output buffer, set for uncompressed formats only.
    uint32_t pitches[kMaxImageLevels] = {};
    int64_t headerBytes = 0; // up to the palette or the first level
    // Output bytes over the kept levels, plus the palette if there is one.
    uint64_t size = 0;
};

// Checks the header, the level table and the data length, and returns the stream to where it was.
// The table has a variable length, so it is read separately from the fixed 76 bytes.
bool ParseRds(Stream& stream, RdsInfo& r)
{
    uint8_t h[76];
    if (!PeekBytes(stream, h, 8) || std::memcmp(h, "RDS ", 4) != 0) return false;
    if (!PeekBytes(stream, h, sizeof h)) return false;
    uint32_t w[14];
    // The words cover bytes 8 to 63: bit count, kind, then three words for each of the four
    // channels. Width follows at 64.
    for (int i = 0; i < 14; ++i) w[i] = Le32(h + 8 + 4 * i);
    PixelFormat& f = r.format;
    f.bitsPerPixel = w[0];
    f.kind = w[1];
    f.red = {w[2], w[3], w[4]};
    f.green = {w[5], w[6], w[7]};
    f.blue = {w[8], w[9], w[10]};
    f.alpha = {w[11], w[12], w[13]};
    r.width = Le32(h + 64);
    r.height = Le32(h + 68);
    const uint32_t n = Le32(h + 72);
    if (r.width == 0 || r.height == 0 || r.width > kMaxImageDimension || r.height > kMaxImageDimension || n == 0)
        return false;

    const int64_t available = stream.Remaining();
    // The peek above proved that 76 bytes exist, so the difference is not negative; the 64-bit
    // product cannot wrap for a large n.
    if (uint64_t(n) * 4 > uint64_t(available - 76)) return false;
    // Surplus levels are left out of the image, yet headerBytes below counts all n table entries,
    // since the data starts after the whole table.
    r.levels = n < kMaxImageLevels ? n : kMaxImageLevels;
    uint8_t entries[4 * kMaxImageLevels];
    int64_t start = stream.Tell();
    stream.Seek(start + 76);
    stream.Read(entries, size_t(r.levels) * 4);
    stream.Seek(start);
    for (uint32_t i = 0; i < r.levels; ++i) r.sizes[i] = Le32(entries + 4 * i);
    r.headerBytes = 76 + int64_t(n) * 4;

    uint64_t need = 0; // bytes the file must still hold after the header
    if (IsCompressedKind(f.kind)) {
        for (uint32_t i = 0; i < r.levels; ++i) {
            // ReadRDS stores this size as the level's signed 32-bit pitch.
            if (r.sizes[i] > uint32_t(std::numeric_limits<int32_t>::max())) return false;
            need += r.sizes[i];
        }
        // Compressed levels are copied unchanged, so the buffer needs as many bytes as the file
        // holds.
        r.size = need;
    } else {
        if (f.bitsPerPixel == 0 || f.bitsPerPixel > 32) return false;
        const uint32_t bytesPerPixel = BytesPerPixel(f);
        if (f.kind == kPixelPalette) {
            need = kPaletteBytes;
            r.size = kPaletteBytes;
        }
        for (uint32_t i = 0; i < r.levels; ++i) {
            const uint32_t lw = LevelDimension(r.width, i);
            const uint32_t lh = LevelDimension(r.height, i);
            // A stored row must hold the level's pixels; longer rows are cut to the pitch.
            if (uint64_t(r.sizes[i]) < uint64_t(lw) * bytesPerPixel) return false;
            r.pitches[i] = PaddedPitch(lw, bytesPerPixel);
            // Two separate sums: need counts rows as stored in the file, size counts them at the
            // output pitch.
            need += uint64_t(r.sizes[i]) * lh;
            r.size += uint64_t(r.pitches[i]) * lh;
        }
    }
    if (need > uint64_t(available - r.headerBytes)) return false;
    return true;
}

} // namespace

size_t ReadBMP(Stream& stream, ImageDesc* out, void* buffer)
{
    *out = ImageDesc{};
    BmpInfo info;
    if (!ParseBmp(stream, info)) return 0;
    if (info.bitCount == 24)
        FillFormat24(out->format);
    else
        out->format = pixel_formats::Palette8();
    out->width = info.width;
    out->height = info.height;
    out->levelCount = 1;
    out->levels[0].pitch = int32_t(info.pitch);
    // The size query ends here. The stream has not moved and the descriptor is complete except for
    // its pointers.
    if (!buffer) return size_t(info.size);

    const int64_t start = stream.Tell();
    uint8_t* pixels = static_cast<uint8_t*>(buffer);
    if (info.bitCount == 8) {
        uint32_t* palette = static_cast<uint32_t*>(buffer);
        // Slots beyond the file's table become opaque white.
        std::memset(palette, 0xFF, kPaletteBytes);
        stream.Seek(start + info.tableOffset);
        uint8_t e[4];
        for (uint32_t i = 0; i < info.colours; ++i) {
            stream.Read(e, 4);
            // Table entries are stored blue, green, red and a fourth byte, which is ignored in
            // favour of full alpha.
            palette[i] = 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
        }
        out->palette = palette;
        pixels += kPaletteBytes;
    }
    out->levels[0].pixels = pixels;
    stream.Seek(start + info.pixelOffset);
    const size_t used = size_t(info.width) * (info.bitCount / 8);
    // The file stores the bottom row first, so rows are filled from the last one up. Testing
    // before decrementing lets the unsigned counter stop after row 0.
    for (uint32_t y = info.height; y-- > 0;) {
        uint8_t* row = pixels + size_t(y) * info.pitch;
        stream.Read(row, info.fileRow);
        // The read brought the file's own row padding along; clearing past the last pixel makes
        // the padding zero whatever the file held.
        std::memset(row + used, 0, info.pitch - used);
    }
    return size_t(info.size);
}

size_t ReadTGA(Stream& stream, ImageDesc* out, void* buffer)
{
    *out = ImageDesc{};
    TgaInfo t;
    if (!ParseTga(stream, t)) return 0;
    PixelFormat& f = out->format;
    switch (t.depth) {
    case 8: f = pixel_formats::Palette8(); break;
    // The descriptor's alpha count decides whether the top bit of a 16-bit pixel means alpha or is
    // unused.
    case 16: f = t.alphaBits == 1 ? pixel_formats::A1R5G5B5() : pixel_formats::X1R5G5B5(); break;
    case 24: FillFormat24(f); break;
    default: f = t.alphaBits == 8 ? pixel_formats::A8R8G8B8() : pixel_formats::X8R8G8B8(); break;
    }
    out->width = t.width;
    out->height = t.height;
    out->levelCount = 1;
    out->levels[0].pitch = int32_t(t.pitch);
    if (!buffer) return size_t(t.size);

    const int64_t start = stream.Tell();
    uint8_t* pixels = static_cast<uint8_t*>(buffer);
    if (t.depth == 8) {
        stream.Seek(start + t.mapOffset);
        ReadTgaPalette(stream, t, static_cast<uint32_t*>(buffer));
        out->palette = static_cast<uint32_t*>(buffer);
        pixels += kPaletteBytes;
    }
    out->levels[0].pixels = pixels;
    // An explicit seek, because ReadTgaPalette may have read less than the whole map, or none of
    // it for grey images.
    stream.Seek(start + t.dataOffset);

    const size_t used = size_t(t.width) * t.bytesPerPixel;
    if (t.coding == TgaInfo::kNone) {
        std::memset(pixels, 0, size_t(t.pitch) * t.height);
        return size_t(t.size);
    }
    for (uint32_t r = 0; r < t.height; ++r) {
        // Maps file order to top-down order: in a bottom-up picture of height 4, the first stored
        // row goes to row 3.
        const uint32_t y = t.topDown ? r : t.height - 1 - r;
        uint8_t* row = pixels + size_t(y) * t.pitch;
        if (t.coding == TgaInfo::kRaw)
            stream.Read(row, used);
        else
            DecodeTgaRleRow(stream, row, t.width, t.bytesPerPixel);
        std::memset(row + used, 0, t.pitch - used);
    }
    return size_t(t.size);
}

size_t ReadRDS(Stream& stream, ImageDesc* out, void* buffer)
{
    *out = ImageDesc{};
    RdsInfo r;
    if (!ParseRds(stream, r)) return 0;
    out->format = r.format;
    out->width = r.width;
    out->height = r.height;
    out->levelCount = r.levels;
    const bool compressed = IsCompressedKind(r.format.kind);
    // A compressed level has no row length here; its pitch is the byte size of the whole level.
    // This is set for the size query as well.
    for (uint32_t i = 0; i < r.levels; ++i) out->levels[i].pitch = int32_t(compressed ? r.sizes[i] : r.pitches[i]);
    if (!buffer) return size_t(r.size);

    const int64_t start = stream.Tell();
    stream.Seek(start + r.headerBytes);
    // Walks through the buffer in the order ParseRds summed it: palette first, then the levels
    // from largest to smallest.
    uint8_t* p = static_cast<uint8_t*>(buffer);
    if (!compressed && r.format.kind == kPixelPalette) {
        stream.Read(p, kPaletteBytes);
        out->palette = reinterpret_cast<uint32_t*>(p);
        p += kPaletteBytes;
    }
    for (uint32_t i = 0; i < r.levels; ++i) {
        out->levels[i].pixels = p;
        if (compressed) {
            stream.Read(p, r.sizes[i]);
            p += r.sizes[i];
            continue;
        }
        const uint32_t lh = LevelDimension(r.height, i);
        const uint32_t pitch = r.pitches[i];
        const uint32_t stored = r.sizes[i];
        // Stored rows and output rows may differ in length. With a pitch of 24, a stored row of 20
        // is read whole and 4 bytes are zeroed; of a stored row of 32, 24 bytes are read and 8
        // skipped.
        const uint32_t kept = stored < pitch ? stored : pitch;
        for (uint32_t y = 0; y < lh; ++y, p += pitch) {
            stream.Read(p, kept);
            if (kept < pitch) std::memset(p + kept, 0, pitch - kept);
            if (stored > kept) stream.Seek(stream.Tell() + (stored - kept));
        }
    }
    return size_t(r.size);
}

// Palette images asked for at 8 bits or less are written directly; the rest go through a row
// converter. Checks and allocation come before the first write, so a refusal leaves the stream
// untouched.
bool WriteTGA(Stream& stream, const ImageDesc& image, uint32_t level, uint32_t bitsPerPixel)
{
    // The limit of 32 protects the shifts below, which are undefined for a 32-bit value from that
    // count on.
    if (level >= image.levelCount || level >= kMaxImageLevels || level >= 32) return false;
    const uint32_t w = image.width >> level;
    const uint32_t h = image.height >> level;
    // The sides are not held at 1: level 2 of an 8 x 2 image would be 2 x 0 and is refused. The
    // upper limit is that of the header's 16-bit fields.
    if (w == 0 || h == 0 || w > 0xFFFF || h > 0xFFFF) return false;
    const ImageLevel& lv = image.levels[level];
    if (!lv.pixels) return false;
    const uint32_t kind = image.format.kind;
    if (kind != kPixelDirect && kind != kPixelPalette) return false;
    const uint32_t bits = bitsPerPixel ? bitsPerPixel : image.format.bitsPerPixel;
    // Rounds up to whole bytes, so 15 bits are treated as 16.
    const uint32_t padded = (bits + 7) & ~7u;

    uint8_t header[18] = {};
    PutLe16(header + 12, w);
    PutLe16(header + 14, h);

    if (padded <= 8 && kind == kPixelPalette) {
        if (!image.palette) return false;
        header[1] = 1;
        header[2] = 1;
        // The map has 256 entries of 24 bits in blue, green, red order; the palette's alpha is
        // lost.
        PutLe16(header + 5, 256);
        header[7] = 24;
        header[16] = 8;
        header[17] = 0x20;
        uint8_t map[768];
        for (uint32_t i = 0; i < 256; ++i) {
            map[3 * i] = static_cast<uint8_t>(image.palette[i]);
            map[3 * i + 1] = static_cast<uint8_t>(image.palette[i] >> 8);
            map[3 * i + 2] = static_cast<uint8_t>(image.palette[i] >> 16);
        }
        stream.Write(header, sizeof header);
        stream.Write(map, sizeof map);
        // The signed offset also allows a negative pitch. Just w bytes are written, without the
        // row padding.
        for (uint32_t y = 0; y < h; ++y) stream.Write(lv.pixels + ptrdiff_t(y) * lv.pitch, w);
        return stream.IsOk();
    }

    // A palette image written through the converter gets a target without alpha.
    const bool alpha = kind == kPixelDirect && image.format.alpha.mask != 0;
    PixelFormat target;
    uint8_t descriptor = 0x20;
    // Non-palette images of 8 bits or less also land here and become 16-bit.
    if (padded <= 16) {
        target = alpha ? pixel_formats::A1R5G5B5() : pixel_formats::X1R5G5B5();
        // The top-down bit plus the number of alpha bits; the 32-bit case below uses 0x28 for 8 of
        // them.
        if (alpha) descriptor = 0x21;
    } else if (padded <= 24) {
        target = pixel_formats::R8G8B8();
    } else {
        target = alpha ? pixel_formats::A8R8G8B8() : pixel_formats::X8R8G8B8();
        if (alpha) descriptor = 0x28;
    }
    PixelConverterStorage storage;
    const PixelConverter* convert = GeneratePixelConverter(target, image.format, image.palette, storage, true);
    if (!convert) return false;
    const size_t rowBytes = size_t(w) * convert->dstBytes;
    uint8_t* row = static_cast<uint8_t*>(std::malloc(rowBytes));
    if (!row) return false;

    header[2] = 2;
    header[16] = static_cast<uint8_t>(target.bitsPerPixel);
    header[17] = descriptor;
    stream.Write(header, sizeof header);
    for (uint32_t y = 0; y < h; ++y) {
        convert->ConvertRow(row, lv.pixels + ptrdiff_t(y) * lv.pitch, w);
        stream.Write(row, rowBytes);
    }
    std::free(row);
    return stream.IsOk();
}

// The first pass learns the size, the second decodes into a block of that size. The descriptor's
// pointers lead into the same block, so one std::free releases everything, and a byte copy of the
// block would still point into the old one.
ImageDesc* ReadImageBlock(ImageReader reader, Stream& stream)
{
    // Decoding a JPEG's header twice cost as much as a tenth of a small picture's decode.
    if (reader == ReadJPEG) return ReadJPEGBlock(stream);
    ImageDesc layout;
    const size_t size = reader(stream, &layout, nullptr);
    // The second test keeps the sum passed to malloc from wrapping to a small number.
    if (size == 0 || size > std::numeric_limits<size_t>::max() - sizeof(ImageDesc)) return nullptr;
    void* block = std::malloc(sizeof(ImageDesc) + size);
    if (!block) return nullptr;
    ImageDesc* image = new (block) ImageDesc();
    // A different size on the second pass means the decode failed, so the block is released here
    // and the caller gets null.
    if (reader(stream, image, static_cast<uint8_t*>(block) + sizeof(ImageDesc)) != size) {
        std::free(block);
        return nullptr;
    }
    return image;
}
