// JPEG reader on pictures compressed here with libjpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

#include "core/io/Stream.h"
#include "graphics/ImageFixtures.h"
#include "graphics/JpegFixtures.h"
#include "graphics/image/JpegLoader.h"

namespace {

using imagefix::VectorStream;

// Compresses at quality 100 without chroma subsampling, so colours come back nearly unchanged.
std::string Compress(uint32_t w, uint32_t h, int components, const std::vector<uint8_t>& samples,
                     bool progressive = false)
{
    // Only the progressive flag is taken from the caller; every other setting stays at the
    // JpegOptions default.
    imagefix::JpegOptions options;
    options.progressive = progressive;
    return imagefix::CompressJpeg(w, h, components, samples, options);
}

// Flat-ish colour fields that survive quality 100 nearly unchanged.
std::vector<uint8_t> RgbPicture(uint32_t w, uint32_t h)
{
    // Samples are packed R, G, B by row with no padding. Red changes from left to right, green
    // from top to bottom and blue stays put, so a swapped channel or a flipped row shows up. For
    // 5x4, w / 2 is 2: columns 0 and 1 have red 200, columns 2 to 4 have 40.
    std::vector<uint8_t> s;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            s.push_back(x < w / 2 ? 200 : 40);
            s.push_back(y < h / 2 ? 30 : 220);
            s.push_back(120);
        }
    return s;
}

// A size of 0 means the picture was refused. After a decode desc.levels[0].pixels points into
// buffer, so a Decoded may be moved, which keeps the vector's storage, but a copy would still
// point at the buffer of the original.
struct Decoded {
    size_t size = 0;
    ImageDesc desc;
    std::vector<uint8_t> buffer;
};

// Reads in the two steps the reader expects: a call with a null buffer returns the byte count and
// puts the stream back, then a second call from the same position fills a buffer of that size.
Decoded Decode(VectorStream& s)
{
    Decoded d;
    const int64_t start = s.Tell();
    ImageDesc probe;
    d.size = ReadJPEG(s, &probe, nullptr);
    EXPECT_EQ(s.Tell(), start);
    if (!d.size) return d;
    d.buffer.assign(d.size, 0xCC);
    const size_t again = ReadJPEG(s, &d.desc, d.buffer.data());
    EXPECT_EQ(again, d.size);
    // A count that changed between the two calls is turned into a refusal, so a caller's ASSERT on
    // the size stops the test before it touches pixels.
    if (again != d.size) d.size = 0;
    return d;
}

const uint8_t* At(const Decoded& d, uint32_t x, uint32_t y)
{
    // Rows are stepped by pitch rather than width * 3, because rows can carry padding. In the 5
    // pixel wide picture, (3, 2) lies at 2 * 16 + 3 * 3 = 41.
    return d.desc.levels[0].pixels + size_t(y) * d.desc.levels[0].pitch + size_t(x) * 3;
}

TEST(ReadJPEG, RgbPicturesComeOutBlueGreenRed)
{
    for (bool progressive : {false, true}) {
        // Four bytes stand before the picture, so the reader has to work from the current position
        // and not from the start of the stream.
        VectorStream s("lead" + Compress(5, 4, 3, RgbPicture(5, 4), progressive));
        s.Seek(4);
        Decoded d = Decode(s);
        // Five pixels take 15 bytes, and the row is rounded up to 16, a multiple of 4.
        ASSERT_EQ(d.size, 16u * 4) << progressive;
        EXPECT_EQ(d.desc.format, pixel_formats::R8G8B8());
        EXPECT_EQ(d.desc.width, 5u);
        EXPECT_EQ(d.desc.height, 4u);
        EXPECT_EQ(d.desc.levelCount, 1u);
        EXPECT_EQ(d.desc.levels[0].pitch, 16);
        EXPECT_EQ(d.desc.palette, nullptr);
        EXPECT_EQ(d.desc.levels[0].pixels, d.buffer.data());
        const std::vector<uint8_t> src = RgbPicture(5, 4);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 5; ++x)
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(At(d, x, y)[2 - k], src[(y * 5 + x) * 3 + k], 12) << x << "," << y << " " << k;
    }
}

TEST(ReadJPEG, GreyscaleFillsAllThreeBytes)
{
    std::vector<uint8_t> grey;
    // The first 32 samples are the upper four rows, which is where the y < 4 check below draws its
    // line.
    for (uint32_t i = 0; i < 8 * 8; ++i) grey.push_back(i < 32 ? 20 : 230);
    VectorStream s(Compress(8, 8, 1, grey));
    Decoded d = Decode(s);
    ASSERT_EQ(d.size, 24u * 8);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            const uint8_t* p = At(d, x, y);
            EXPECT_EQ(p[0], p[1]);
            EXPECT_EQ(p[1], p[2]);
            EXPECT_NEAR(p[0], y < 4 ? 20 : 230, 10);
        }
}

TEST(ReadJPEG, CmykIsRefusedWithTheStreamRestored)
{
    std::vector<uint8_t> cmyk(4 * 4 * 4, 90);
    VectorStream s(Compress(4, 4, 4, cmyk));
    ImageDesc d;
    EXPECT_EQ(ReadJPEG(s, &d, nullptr), 0u);
    // Asking for the size and decoding are separate paths, so the refusal is checked on both; this
    // buffer is far larger than a 4x4 picture needs.
    std::vector<uint8_t> buffer(4096);
    EXPECT_EQ(ReadJPEG(s, &d, buffer.data()), 0u);
    EXPECT_EQ(s.Tell(), 0);
    EXPECT_EQ(d.width, 0u);
}

TEST(ReadJPEG, TruncatedAndCorruptData)
{
    const std::string file = Compress(16, 16, 3, RgbPicture(16, 16));
    // Cut inside the compressed data of a busy picture: the picture is completed from what is there.
    {
        std::vector<uint8_t> noise(64 * 64 * 3);
        // Scrambled indices give the same noise on each run. Noise compresses badly, which makes
        // the file long enough for a cut at half its size to land behind the headers.
        for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 2654435761u >> 13);
        const std::string busy = Compress(64, 64, 3, noise);
        ASSERT_GT(busy.size(), 4000u);
        VectorStream s(busy.substr(0, busy.size() / 2));
        Decoded d = Decode(s);
        ASSERT_EQ(d.size, 192u * 64);
        // The top rows came from the data.
        EXPECT_NEAR(At(d, 0, 0)[2], noise[0], 40);
    }
    // Every cut inside the headers, and garbage, gives 0 with the stream back at its start.
    std::vector<std::string> bad = {"", "\xFF\xD8", "not a jpeg at all", std::string(300, '\xFF')};
    // Cuts at 0, 7, 14 and so on up to 147 bytes, or less if the file is shorter.
    for (size_t n = 0; n < 150 && n < file.size(); n += 7) bad.push_back(file.substr(0, n));
    std::string flipped = file;
    flipped[3] ^= 0x5A; // damage the first marker segment's length
    bad.push_back(flipped);
    for (const std::string& b : bad) {
        VectorStream s(b);
        ImageDesc d;
        const size_t size = ReadJPEG(s, &d, nullptr);
        // This holds whether or not the header was accepted, since a size query gives the position
        // back in both cases.
        EXPECT_EQ(s.Tell(), 0);
        if (size) { // a header that survived: the decode must still end cleanly
            std::vector<uint8_t> buf(size);
            ReadJPEG(s, &d, buf.data());
        }
    }
    // A frame header for three components takes 19 bytes and follows the 2 byte start marker.
    // Prefixes of 0 to 19 bytes cannot hold one, so here the result has to be 0.
    for (size_t n = 0; n < 20; ++n) {
        VectorStream s(file.substr(0, n));
        ImageDesc d;
        EXPECT_EQ(ReadJPEG(s, &d, nullptr), 0u) << n;
    }
}

TEST(ReadJPEG, OversizedHeaderIsRefused)
{
    std::string file = Compress(8, 8, 3, RgbPicture(8, 8));
    // FF C0 opens the baseline frame header. Behind it come two length bytes, one precision byte,
    // then height and width with the high byte first, which puts their high bytes at offsets 5 and
    // 7.
    const size_t sof = file.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    file[sof + 5] = char(0xFF); // height 0xFF08
    file[sof + 7] = char(0xFF); // width 0xFF08
    VectorStream s(file);
    ImageDesc d;
    // 65288 pixels a side would need 195864 * 65288 bytes, about 12.8 billion, which does not fit
    // in 32 bits.
    EXPECT_EQ(ReadJPEG(s, &d, nullptr), 0u);
    EXPECT_EQ(s.Tell(), 0);
}

// A stream whose reads throw after the first few bytes.
class ThrowingStream : public VectorStream {
public:
    using VectorStream::VectorStream;
    // The test is on the position, not on a count of calls: a read from 0 works whatever its
    // length, and once the stream is back at 0 a read works again. That lets the size query and
    // the start of the decode succeed.
    bool Read(void* destination, size_t count) override
    {
        if (Tell() > 0) throw std::runtime_error("device gone");
        return VectorStream::Read(destination, count);
    }
};

TEST(ReadJPEG, StreamExceptionsPassThroughAfterCleanup)
{
    std::vector<uint8_t> noise(96 * 96 * 3);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 2654435761u >> 11);
    ThrowingStream s(Compress(96, 96, 3, noise));
    // The picture has to be longer than a single read, or the decode could finish without the
    // second read that throws.
    ASSERT_GT(s.Size(), 8192);
    ImageDesc d;
    EXPECT_EQ(ReadJPEG(s, &d, nullptr), 288u * 96); // the headers fit the first read
    std::vector<uint8_t> buffer(288 * 96);
    EXPECT_THROW(ReadJPEG(s, &d, buffer.data()), std::runtime_error);
    // The size query on this same descriptor succeeded, yet a decode that throws has to leave it
    // empty.
    EXPECT_EQ(d.width, 0u);
    // The reader is still usable afterwards.
    VectorStream ok(Compress(8, 8, 3, RgbPicture(8, 8)));
    EXPECT_EQ(Decode(ok).size, 24u * 8);
}

// A stream holding its bytes in memory (a pak entry) is decoded from them in place, and the
// one-pass block reader parses the header once: both must give what reading through the stream
// gives, pixel for pixel, and leave the position as the contract says.
TEST(ReadJPEG, BytesInMemoryAndOnePassReadAsTheStreamDoes)
{
    std::vector<uint8_t> noise(64 * 48 * 3);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 2654435761u >> 13);
    std::vector<uint8_t> grey(24 * 24);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t(i * 7);
    const std::string busy = Compress(64, 48, 3, noise);
    struct Case {
        const char* name;
        std::string jpeg;
        size_t size; // 0: refused
    } cases[] = {
        {"baseline", busy, 192u * 48},
        {"progressive", Compress(64, 48, 3, noise, true), 192u * 48},
        {"greyscale", Compress(24, 24, 1, grey), 72u * 24},
        {"cut in the data", busy.substr(0, busy.size() / 2), 192u * 48},
        {"cut in the header", busy.substr(0, 60), 0},
        {"empty", "", 0},
        {"cmyk", Compress(4, 4, 4, std::vector<uint8_t>(64, 90)), 0},
    };
    // The lead makes the start differ from 0. The tail shows whether the reader stops at the end
    // of the picture, and a cut picture runs on into it.
    const std::string lead = "lead", tail = "tail bytes after the picture";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = lead + c.jpeg + tail;
        VectorStream piecewise(bytes);
        piecewise.Seek(int64_t(lead.size()));
        // Reading through the stream gives the reference for all the other routes.
        const Decoded expected = Decode(piecewise);
        ASSERT_EQ(expected.size, c.size);

        FileStream memory;
        ASSERT_EQ(memory.OpenMemory(bytes.data(), bytes.size()), kStreamOk);
        memory.Seek(int64_t(lead.size()));
        size_t count = 0;
        ASSERT_NE(memory.BytesInMemory(count), nullptr);
        // The count covers what is left from the current position, not the whole block.
        EXPECT_EQ(count, bytes.size() - lead.size());
        ImageDesc d;
        EXPECT_EQ(ReadJPEG(memory, &d, nullptr), c.size);
        EXPECT_EQ(memory.Tell(), int64_t(lead.size()));
        // The extra byte keeps data() from being null when the size is 0; a null buffer would turn
        // this decode into another size query.
        std::vector<uint8_t> pixels(c.size + 1, 0xCC);
        EXPECT_EQ(ReadJPEG(memory, &d, pixels.data()), c.size);
        if (c.size == 0) {
            EXPECT_EQ(memory.Tell(), int64_t(lead.size()));
        } else {
            EXPECT_TRUE(std::equal(expected.buffer.begin(), expected.buffer.end(), pixels.begin()));
            // A whole picture leaves the stream right after its end marker; a cut one at the end.
            const bool whole = c.jpeg.size() >= 2 && c.jpeg.substr(c.jpeg.size() - 2) == "\xFF\xD9";
            // Without an end marker nothing tells the reader where to stop, so it uses up the tail
            // as well.
            EXPECT_EQ(memory.Tell(), int64_t(whole ? lead.size() + c.jpeg.size() : bytes.size()));
        }

        // Source 0 reads in pieces, source 1 from memory; each gets a new stream, so no position
        // carries over.
        for (int source = 0; source < 2; ++source) {
            VectorStream viaPieces(bytes);
            FileStream viaMemory;
            viaMemory.OpenMemory(bytes.data(), bytes.size());
            Stream& s = source ? static_cast<Stream&>(viaMemory) : viaPieces;
            s.Seek(int64_t(lead.size()));
            // The caller owns the block and releases it with free.
            std::unique_ptr<ImageDesc, decltype(&std::free)> block(ReadJPEGBlock(s), &std::free);
            if (c.size == 0) {
                EXPECT_EQ(block, nullptr);
                EXPECT_EQ(s.Tell(), int64_t(lead.size()));
                continue;
            }
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(block->width, expected.desc.width);
            EXPECT_EQ(block->levels[0].pitch, expected.desc.levels[0].pitch);
            // The pixels follow the descriptor in the same allocation, so a single free releases
            // both.
            EXPECT_EQ(block->levels[0].pixels, reinterpret_cast<uint8_t*>(block.get()) + sizeof(ImageDesc));
            EXPECT_TRUE(std::equal(expected.buffer.begin(), expected.buffer.end(), block->levels[0].pixels));
        }
    }
}

TEST(ReadJPEG, ReadHookDeliversWhatIsLeft)
{
    VectorStream s("abcdef");
    char buf[8] = {};
    // Six bytes are asked for as 4 and then 8: the second call delivers the remaining 2 at the
    // front of the buffer. At the end it returns 0 and the stream stays ok, so running out is a
    // short count and not an error.
    EXPECT_EQ(JpegReadHook(s, buf, 4), 4u);
    EXPECT_EQ(JpegReadHook(s, buf, 8), 2u);
    EXPECT_EQ(buf[0], 'e');
    EXPECT_EQ(JpegReadHook(s, buf, 8), 0u);
    EXPECT_TRUE(s.IsOk());
}

} // namespace
