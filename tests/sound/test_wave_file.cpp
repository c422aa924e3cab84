// The WAV reader: names and paths, the chunks it accepts and skips, reading in pieces, and the
// clear refusal of malformed files.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestUtil.h"
#include "core/io/Stream.h"
#include "sound/WaveFile.h"
#include "tools/media/MediaWriters.h"

namespace {

// A WaveFile over bytes in memory (the stream keeps a copy alive).
struct MemoryWave {
    // Opening happens in the constructor, and tests look at result before they use wave. As bytes
    // is declared before wave it is destroyed after it, so the memory given to the stream outlasts
    // the reader that owns the stream.
    explicit MemoryWave(std::string b) : bytes(std::move(b))
    {
        auto s = std::make_unique<FileStream>();
        s->OpenMemory(bytes.data(), bytes.size());
        result = wave.OpenStream(std::move(s));
    }
    std::string bytes;
    WaveFile wave;
    SndResult result = kSndFail;
};

// RIFF sizes are stored with the lowest byte first, whatever the host's order: 1000 becomes E8 03
// 00 00.
std::string U32(std::uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    return s;
}

// Test bytes that run 1, 8, 15 and so on, modulo 256. As 7 is odd, no value repeats within 256
// bytes, so data read from a wrong offset can't pass as right.
std::string Data(std::size_t n)
{
    std::string d(n, '\0');
    for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<char>(i * 7 + 1);
    return d;
}

TEST(WaveFile, NamesOutsideDataAreLookedUpInTheSoundsFolder)
{
    // The test for the prefix is on the four letters "data" alone and minds case: "database.wav"
    // is left as it is, while "Data\x.wav" gets the folder put in front. Null is treated like an
    // empty name.
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"step.wav", "data\\sounds\\step.wav"},
        {"data\\music\\x.wav", "data\\music\\x.wav"},
        {"database.wav", "database.wav"},
        {"Data\\x.wav", "data\\sounds\\Data\\x.wav"},
        {"", "data\\sounds\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(WavePathForName(c.name), c.path) << c.name;
    EXPECT_EQ(WavePathForName(nullptr), "data\\sounds\\");
}

TEST(WaveFile, OpensAFileOfTheGameDirectoryThroughItsName)
{
    testutil::TempDir dir;
    testutil::ScopedCwd cwd(dir.path());
    // The folder and file on disk differ in case from the path the name expands to, so the lookup
    // must ignore case even where the file system does not.
    testutil::WriteFile(dir / "data/Sounds/Step.WAV", media::MakeWav(1, 22050, 16, Data(100)));
    WaveFile w;
    ASSERT_EQ(w.Open("step.wav"), kSndOk) << w.Error();
    EXPECT_EQ(w.DataSize(), 100u);
    EXPECT_EQ(w.Format()->SamplesPerSec(), 22050u);
}

TEST(WaveFile, RefusesMissingFilesAndPathsOutsideTheGameDirectory)
{
    testutil::TempDir dir;
    testutil::ScopedCwd cwd(dir.path());
    WaveFile w;
    EXPECT_EQ(w.Open("missing.wav"), kSndFail);
    EXPECT_NE(w.Error().find("cannot be opened"), std::string::npos) << w.Error();
    EXPECT_FALSE(w.IsOpen());
    EXPECT_EQ(w.Format(), nullptr);

    // The file really exists one level above the game directory, so the refusal must come from the
    // path check and not from a missing file.
    testutil::WriteFile(dir.path().parent_path() / "outside.wav", media::MakeWav(1, 22050, 8, Data(10)));
    EXPECT_EQ(w.Open("data\\..\\..\\outside.wav"), kSndFail);
    EXPECT_NE(w.Error().find("outside the game"), std::string::npos) << w.Error();
    // It lies outside the temporary directory, so it has to be removed by hand.
    std::filesystem::remove(dir.path().parent_path() / "outside.wav");
}

TEST(WaveFile, SkipsOtherChunksAndTheirPadBytes)
{
    // An odd-sized chunk before the data: its pad byte must be skipped to find "data".
    MemoryWave m(media::MakeWav(2, 44100, 16, Data(64), {{"LIST", "abc"}, {"junk", std::string(10, 'j')}}));
    ASSERT_EQ(m.result, kSndOk) << m.wave.Error();
    EXPECT_EQ(m.wave.DataSize(), 64u);
    // Without extra chunks the RIFF size would be the data plus 36: 4 for "WAVE", 24 for the
    // format chunk and 8 for the data chunk's header.
    EXPECT_GT(m.wave.RiffSize(), 64u + 36u) << "the RIFF size also counts the extra chunks";
    std::string got(64, '\0');
    std::uint32_t n = 0;
    ASSERT_EQ(m.wave.Read(64, reinterpret_cast<std::uint8_t*>(got.data()), &n), kSndOk);
    EXPECT_EQ(n, 64u);
    EXPECT_EQ(got, Data(64));
}

TEST(WaveFile, FormatRecordsKeepTheirExtraBytes)
{
    // Tag 1 with a 16-byte chunk: 18 bytes, extra size 0.
    MemoryWave pcm(media::MakeWav(1, 8000, 8, Data(4)));
    ASSERT_EQ(pcm.result, kSndOk);
    // The reader adds the two-byte extra size that the 16-byte chunk lacks, so a format record has
    // at least 18 bytes.
    EXPECT_EQ(pcm.wave.Format()->bytes.size(), 18u);
    EXPECT_EQ(pcm.wave.Format()->ExtraSize(), 0u);
    EXPECT_TRUE(pcm.wave.Format()->IsPcm());

    // Tag 2 with 32 extra bytes: 50 bytes.
    std::string fmt;
    // The explicit lengths are needed because the literals contain zero bytes, where a string
    // built from a plain literal would end.
    fmt += std::string("\x02\x00\x01\x00", 4) + U32(22050) + U32(11025) + std::string("\x00\x02\x04\x00", 4);
    fmt += std::string("\x20\x00", 2) + std::string(32, 'x');
    // The RIFF size counts everything after its own field, which is exactly body.
    const std::string body = "WAVEfmt " + U32(static_cast<std::uint32_t>(fmt.size())) + fmt + "data" + U32(2) + "ab";
    MemoryWave adpcm("RIFF" + U32(static_cast<std::uint32_t>(body.size())) + body);
    ASSERT_EQ(adpcm.result, kSndOk) << adpcm.wave.Error();
    EXPECT_EQ(adpcm.wave.Format()->bytes.size(), 50u);
    EXPECT_EQ(adpcm.wave.Format()->Tag(), 2u);
    EXPECT_FALSE(adpcm.wave.Format()->IsPcm());
}

TEST(WaveFile, ReadsInPiecesToTheEndAndRewinds)
{
    MemoryWave m(media::MakeWav(1, 8000, 8, Data(10)));
    ASSERT_EQ(m.result, kSndOk);
    std::uint8_t buf[16] = {};
    std::uint32_t n = 0;
    ASSERT_EQ(m.wave.Read(4, buf, &n), kSndOk);
    EXPECT_EQ(n, 4u);
    // More is asked for than is left: of 10 bytes 4 are gone, so the count is 6. The first of them
    // is byte 4 of the pattern, 4 * 7 + 1 = 29.
    ASSERT_EQ(m.wave.Read(16, buf, &n), kSndOk);
    EXPECT_EQ(n, 6u) << "the rest of the data";
    EXPECT_EQ(buf[0], static_cast<std::uint8_t>(Data(10)[4]));
    // The end shows only in the count of 0, so a caller must check the count as well as the
    // result.
    ASSERT_EQ(m.wave.Read(16, buf, &n), kSndOk) << "reading at the end is a success";
    EXPECT_EQ(n, 0u);
    ASSERT_EQ(m.wave.Rewind(), kSndOk);
    ASSERT_EQ(m.wave.Read(16, buf, &n), kSndOk);
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(buf[0], static_cast<std::uint8_t>(Data(10)[0]));
}

TEST(WaveFile, MalformedFilesAreRefusedWithTheirReason)
{
    // The edits below rely on the plain 44-byte header: the form type at 8, the format chunk's
    // size at 16, the data chunk's header at 36 with its size at 40, and the samples from 44.
    const std::string good = media::MakeWav(1, 8000, 8, Data(8));
    std::string shortFmt = good;
    shortFmt.replace(16, 4, U32(12)); // the "fmt " chunk claims 12 bytes
    std::string dataPastEnd = good;
    dataPastEnd.replace(40, 4, U32(1000)); // the "data" chunk claims more than the file holds
    std::string noData = good.substr(0, 36);
    // The RIFF size is corrected to 36 - 8 = 28, so the file is whole apart from the absent chunk
    // and is not refused for being cut short.
    noData.replace(4, 4, U32(28));
    std::string notWave = good;
    notWave.replace(8, 4, "AVI ");

    // The short inputs sit on the borders: 11 bytes is one less than the RIFF header of 12, and 30
    // bytes ends 10 bytes into the format record.
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "not a RIFF/WAVE"},
        {"header only", good.substr(0, 11), "not a RIFF/WAVE"},
        {"another RIFF form", notWave, "not a RIFF/WAVE"},
        {"truncated inside fmt", good.substr(0, 30), "past the end"},
        {"fmt shorter than 16 bytes", shortFmt, "shorter than 16"},
        {"no data chunk", noData, "no \"data\""},
        {"data past the end", dataPastEnd, "past the end"},
        {"no fmt chunk", "RIFF" + U32(12) + "WAVEdata" + U32(0), "no \"fmt \""},
    };
    for (const auto& c : cases) {
        MemoryWave m(c.bytes);
        EXPECT_EQ(m.result, kSndFail) << c.what;
        // Matching the reason makes sure that each file fails on its own defect and not on some
        // earlier check.
        EXPECT_NE(m.wave.Error().find(c.reason), std::string::npos) << c.what << ": " << m.wave.Error();
        EXPECT_FALSE(m.wave.IsOpen()) << c.what;
        EXPECT_EQ(m.wave.Format(), nullptr) << c.what << ": a failed open keeps no format";
    }
}

TEST(WaveFile, AnRiffSizeBeyondTheFileReadsWhatIsThere)
{
    // Only the outer size is wrong here. The reader tolerates that, unlike a data chunk that
    // claims more than the file holds, which it refuses.
    std::string wav = media::MakeWav(1, 8000, 8, Data(8));
    wav.replace(4, 4, U32(0xFFFFFFF0u)); // a writer that never came back to fix the size
    MemoryWave m(wav);
    ASSERT_EQ(m.result, kSndOk) << m.wave.Error();
    EXPECT_EQ(m.wave.DataSize(), 8u);
}

TEST(WaveFile, TheExtensibleFormatWithPcmSamplesIsPcm)
{
    std::string fmt;
    fmt += std::string("\xFE\xFF\x02\x00", 4) + U32(44100) + U32(176400) + std::string("\x04\x00\x10\x00", 4);
    // The extra part is 2 + 4 + 16 = 22 bytes, the 0x16 written first. The tag at the front is not
    // 1, so IsPcm has to look at the 16-byte sub-format at the end.
    fmt += std::string("\x16\x00", 2) + std::string("\x10\x00", 2) + U32(3);
    fmt += std::string("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
    const std::string body = "WAVEfmt " + U32(static_cast<std::uint32_t>(fmt.size())) + fmt + "data" + U32(4) + "abcd";
    MemoryWave m("RIFF" + U32(static_cast<std::uint32_t>(body.size())) + body);
    ASSERT_EQ(m.result, kSndOk) << m.wave.Error();
    EXPECT_TRUE(m.wave.Format()->IsPcm());
    EXPECT_EQ(m.wave.Format()->Channels(), 2u);
}

} // namespace
