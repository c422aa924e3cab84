// Builders of small image files (BMP, TGA, RDS) for the image tests and the fuzz seed corpora,
// and a stream over a byte vector that also takes writes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/io/Stream.h"

namespace imagefix {

class Bytes {
public:
    Bytes& U8(uint32_t v)
    {
        data.push_back(static_cast<char>(v & 0xFF));
        return *this;
    }
    Bytes& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    Bytes& U32(uint32_t v) { return U16(v).U16(v >> 16); }
    Bytes& Raw(const std::string& s)
    {
        data += s;
        return *this;
    }
    Bytes& Fill(size_t n, uint8_t v)
    {
        data.append(n, static_cast<char>(v));
        return *this;
    }
    std::string data;
};

// A read-write stream over a string with the engine's error rules: reading past the end sets 23
// and yields zeros; after an error reads give zeros and writes do nothing. failWritesAfter makes
// writes beyond that many bytes fail (24).
class VectorStream : public Stream {
public:
    explicit VectorStream(std::string initial = {}, size_t failWritesAfter = SIZE_MAX)
        : bytes(std::move(initial)), failAfter_(failWritesAfter)
    {
        state_ = kStreamOk;
    }
    void Close() override { state_ = kStreamClosed; }
    bool Read(void* destination, size_t count) override
    {
        if (state_ != kStreamOk || pos_ < 0 || uint64_t(pos_) + count > bytes.size()) {
            if (state_ == kStreamOk) state_ = kStreamReadError;
            std::memset(destination, 0, count);
            return false;
        }
        std::memcpy(destination, bytes.data() + pos_, count);
        pos_ += int64_t(count);
        return true;
    }
    bool Write(const void* source, size_t count) override
    {
        if (state_ != kStreamOk) return false;
        if (uint64_t(pos_) + count > failAfter_) {
            state_ = kStreamWriteError;
            return false;
        }
        if (uint64_t(pos_) + count > bytes.size()) bytes.resize(size_t(pos_) + count);
        std::memcpy(bytes.data() + pos_, source, count);
        pos_ += int64_t(count);
        return true;
    }
    void Flush() override {}
    void Truncate() override { bytes.resize(size_t(pos_)); }
    void Seek(int64_t position) override { pos_ = position; }
    int64_t Tell() const override { return pos_; }
    int64_t Size() const override { return int64_t(bytes.size()); }

    std::string bytes;

private:
    int64_t pos_ = 0;
    size_t failAfter_;
};

// BMP with the given bit count; pixels are given top-down, 0x00RRGGBB (24/32) or indices (8).
struct BmpSpec {
    int32_t width = 0, height = 0;
    uint32_t bits = 24;
    uint32_t infoSize = 40;
    uint32_t compression = 0;
    uint32_t clrUsed = 0;          // written to the header
    uint32_t paletteEntries = 256; // entries actually stored
    uint32_t gap = 0;              // bytes between colour table and pixels (offset follows)
    int64_t offBitsOverride = -1;
    std::vector<uint32_t> pixels;
    std::vector<uint32_t> palette; // 0x00RRGGBB
};

inline std::string MakeBmp(const BmpSpec& s)
{
    const uint32_t bpp = s.bits / 8;
    const uint32_t w = uint32_t(s.width > 0 ? s.width : -s.width);
    const uint32_t h = uint32_t(s.height > 0 ? s.height : -s.height);
    const uint32_t fileRow = (w * bpp + 3) & ~3u;
    const uint32_t table = s.bits == 8 ? s.paletteEntries * 4 : 0;
    const uint32_t offBits = 14 + s.infoSize + table + s.gap;
    Bytes b;
    b.U8('B').U8('M').U32(offBits + fileRow * h).U32(0);
    b.U32(s.offBitsOverride >= 0 ? uint32_t(s.offBitsOverride) : offBits);
    b.U32(s.infoSize).U32(uint32_t(s.width)).U32(uint32_t(s.height)).U16(1).U16(s.bits).U32(s.compression);
    b.U32(fileRow * h).U32(2835).U32(2835).U32(s.clrUsed).U32(0);
    if (s.infoSize > 40) b.Fill(s.infoSize - 40, 0);
    for (uint32_t i = 0; i < table / 4; ++i) {
        uint32_t c = i < s.palette.size() ? s.palette[i] : 0;
        b.U8(c).U8(c >> 8).U8(c >> 16).U8(0x77); // reserved byte must not become alpha
    }
    b.Fill(s.gap, 0x99);
    for (uint32_t y = h; y-- > 0;) {
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t v = s.pixels.empty() ? 0 : s.pixels[size_t(y) * w + x];
            for (uint32_t k = 0; k < bpp; ++k) b.U8(v >> (8 * k));
        }
        b.Fill(fileRow - w * bpp, 0);
    }
    return b.data;
}

// TGA header and body helpers.
struct TgaSpec {
    uint32_t idLength = 0;
    uint32_t mapType = 0, imageType = 2;
    uint32_t mapFirst = 0, mapLength = 0, mapEntryBits = 0;
    uint32_t width = 0, height = 0, depth = 24, descriptor = 0;
};

inline std::string MakeTgaHeader(const TgaSpec& s)
{
    Bytes b;
    b.U8(s.idLength).U8(s.mapType).U8(s.imageType).U16(s.mapFirst).U16(s.mapLength).U8(s.mapEntryBits);
    b.U16(0).U16(0).U16(s.width).U16(s.height).U8(s.depth).U8(s.descriptor);
    b.Fill(s.idLength, 'i');
    return b.data;
}

// Uncompressed TGA; pixels top-down in memory order, stored bottom-up unless descriptor bit 5.
inline std::string MakeTgaRaw(const TgaSpec& s, const std::vector<uint32_t>& pixels, const std::string& map = {})
{
    std::string out = MakeTgaHeader(s) + map;
    const uint32_t bpp = s.depth / 8;
    const bool topDown = (s.descriptor & 0x20) != 0;
    Bytes b;
    for (uint32_t r = 0; r < s.height; ++r) {
        uint32_t y = topDown ? r : s.height - 1 - r;
        for (uint32_t x = 0; x < s.width; ++x)
            for (uint32_t k = 0; k < bpp; ++k) b.U8(pixels[size_t(y) * s.width + x] >> (8 * k));
    }
    return out + b.data;
}

// RDS container.
struct RdsSpec {
    uint32_t format[14] = {};
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> sizes; // level count = sizes.size()
    std::string palette;         // 1024 bytes for kind 1
    std::string levelData;
};

inline std::string MakeRds(const RdsSpec& s)
{
    Bytes b;
    b.Raw("RDS ").U32(0x12345678);
    for (uint32_t w : s.format) b.U32(w);
    b.U32(s.width).U32(s.height).U32(uint32_t(s.sizes.size()));
    for (uint32_t v : s.sizes) b.U32(v);
    return b.data + s.palette + s.levelData;
}

inline void SetRdsFormat(RdsSpec& s, uint32_t bpp, uint32_t kind, uint32_t r, uint32_t g, uint32_t bl, uint32_t a)
{
    auto chan = [](uint32_t* w, uint32_t mask) {
        uint32_t shift = 0, bits = 0;
        if (mask) {
            while (!(mask & (1u << shift))) ++shift;
            while (shift + bits < 32 && (mask & (1u << (shift + bits)))) ++bits;
        }
        w[0] = mask;
        w[1] = bits;
        w[2] = shift;
    };
    s.format[0] = bpp;
    s.format[1] = kind;
    chan(s.format + 2, r);
    chan(s.format + 5, g);
    chan(s.format + 8, bl);
    chan(s.format + 11, a);
}

} // namespace imagefix
