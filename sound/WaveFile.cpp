/*
 * Opens a wave file by searching its chunks twice, then serves the data bytes against a count of
 * what is left. The opening steps have a fixed order: the format step also sets chunksEnd_, which
 * bounds the data search, and that search sets the offset and size Rewind needs. Errors found in
 * the header or chunks go through Fail, which closes everything and keeps the message. Read
 * continues from the stream position left by Rewind or the previous Read, so nothing else may move
 * the stream in between.
 */
#include "sound/WaveFile.h"

#include <algorithm>
#include <cstring>

#include "core/io/Stream.h"

namespace {

// Packs the first letter into the lowest byte, to match identifiers read as little-endian numbers.
// The array of 5 admits four letters and the terminator.
constexpr std::uint32_t FourCC(const char (&id)[5])
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(id[0])) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(id[1])) << 8) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(id[2])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(id[3])) << 24);
}

constexpr std::uint32_t kRiff = FourCC("RIFF");
constexpr std::uint32_t kWave = FourCC("WAVE");
constexpr std::uint32_t kFmt = FourCC("fmt ");
constexpr std::uint32_t kData = FourCC("data");

constexpr std::size_t kBaseFormatBytes = 16;
// The 16 base bytes plus the 16-bit extra size; a stored record is at least this long.
constexpr std::size_t kPcmFormatBytes = 18;

// The tail of the PCM sub-format identifier of the extensible format (its first two bytes hold
// the format tag 1).
constexpr std::uint8_t kPcmSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Where one chunk's contents lie in the file.
struct ChunkSpan {
    std::int64_t offset = 0;
    std::uint32_t size = 0;
};

enum class ChunkSearch { Found, Missing, Truncated };

// Walks the chunks from `from` to `end` (RIFF order, each followed by a pad byte when its size is
// odd) for the first one with that identifier. A chunk header or the wanted chunk's contents that
// run past `end` make the search fail as truncated.
ChunkSearch FindChunk(Stream& s, std::int64_t from, std::int64_t end, std::uint32_t id, ChunkSpan* out)
{
    std::int64_t at = from;
    while (at + 8 <= end) {
        s.Seek(at);
        const std::uint32_t chunkId = s.ReadU32();
        const std::uint32_t size = s.ReadU32();
        if (!s.IsOk()) return ChunkSearch::Truncated;
        const std::int64_t contents = at + 8;
        if (chunkId == id) {
            if (contents + static_cast<std::int64_t>(size) > end) return ChunkSearch::Truncated;
            out->offset = contents;
            out->size = size;
            return ChunkSearch::Found;
        }
        // Offsets are 64-bit, so a huge size cannot wrap the walk backwards. A chunk at 12 with
        // size 5 has its contents at 20 and the next header at 26, after one pad byte.
        at = contents + static_cast<std::int64_t>(size) + static_cast<std::int64_t>(size & 1u);
    }
    // One to seven bytes left over are a cut-off header. Landing on or beyond the end counts as
    // missing, even when a skipped chunk's size caused it.
    return at < end ? ChunkSearch::Truncated : ChunkSearch::Missing;
}

} // namespace

// ------------------------------------------------------------------ format

std::uint16_t WaveFormat::U16(std::size_t at) const
{
    // Fields outside the record read as 0, so an empty record has tag 0 and is not PCM.
    if (at + 2 > bytes.size()) return 0;
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t WaveFormat::U32(std::size_t at) const
{
    if (at + 4 > bytes.size()) return 0;
    return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

bool WaveFormat::IsPcm() const
{
    if (Tag() == kWaveFormatPcm) return true;
    // The extensible record: 22 extra bytes (valid bits, channel mask, 16-byte sub-format).
    if (Tag() != kWaveFormatExtensible || ExtraSize() < 22 || bytes.size() < kPcmFormatBytes + 22) return false;
    // Skips the 2 bytes of valid bits and 4 of channel mask, so the sub-format starts at byte 24
    // of the record.
    const std::uint8_t* sub = bytes.data() + kPcmFormatBytes + 6;
    return sub[0] == kWaveFormatPcm && sub[1] == 0 && std::memcmp(sub + 2, kPcmSubFormatTail, 14) == 0;
}

std::string WavePathForName(const char* name)
{
    const std::string n = name ? name : "";
    // Only the first four letters are tested. "step.wav" becomes "data\sounds\step.wav", and a
    // null name is treated as an empty one.
    if (n.compare(0, 4, "data") == 0) return n;
    return "data\\sounds\\" + n;
}

// ------------------------------------------------------------------ the reader

WaveFile::WaveFile() = default;

WaveFile::~WaveFile() { Close(); }

void WaveFile::Close()
{
    stream_.reset();
    format_.bytes.clear();
    riffSize_ = 0;
    chunksEnd_ = 0;
    dataOffset_ = 0;
    dataSize_ = 0;
    dataLeft_ = 0;
}

SndResult WaveFile::Fail(std::string why)
{
    // Close leaves error_ alone, so the message outlives the reset.
    Close();
    error_ = std::move(why);
    return kSndFail;
}

SndResult WaveFile::Open(const char* name)
{
    Close();
    auto file = std::make_unique<PakFile>();
    std::string error;
    if (!OpenSoundFile(WavePathForName(name), *file, &error)) return Fail(error);
    return OpenStream(std::move(file));
}

SndResult WaveFile::OpenStream(std::unique_ptr<Stream> stream)
{
    Close();
    error_.clear();
    if (!stream || !stream->IsOk()) return Fail("the file is not open");
    stream_ = std::move(stream);
    SndResult r = ReadWaveFormat();
    if (r != kSndOk) return r;
    r = SeekWaveData();
    if (r != kSndOk) return r;
    return Rewind();
}

SndResult WaveFile::ReadWaveFormat()
{
    Stream& s = *stream_;
    s.Seek(0);
    const std::uint32_t riff = s.ReadU32();
    riffSize_ = s.ReadU32();
    const std::uint32_t form = s.ReadU32();
    if (!s.IsOk() || riff != kRiff || form != kWave) return Fail("not a RIFF/WAVE file");
    // The chunks of the RIFF chunk: its declared size, but never beyond the file.
    chunksEnd_ = std::min<std::int64_t>(8 + static_cast<std::int64_t>(riffSize_), s.Size());

    ChunkSpan fmt;
    const ChunkSearch found = FindChunk(s, 12, chunksEnd_, kFmt, &fmt);
    if (found == ChunkSearch::Truncated) return Fail("the chunks run past the end of the file");
    if (found == ChunkSearch::Missing) return Fail("no \"fmt \" chunk");
    if (fmt.size < kBaseFormatBytes) return Fail("the \"fmt \" chunk is shorter than 16 bytes");

    // Starts zeroed, so a format without an extra size in its chunk gets extra size 0.
    std::vector<std::uint8_t> record(kPcmFormatBytes, 0);
    s.Seek(fmt.offset);
    if (!s.Read(record.data(), kBaseFormatBytes)) return Fail("the format cannot be read");
    const std::uint16_t tag = static_cast<std::uint16_t>(record[0] | (record[1] << 8));
    // Other formats than PCM carry an extra size and that many bytes inside the chunk; a chunk of
    // 16 bytes has none.
    if (tag != kWaveFormatPcm && fmt.size >= kPcmFormatBytes) {
        // The stream stands just after the 16 base bytes, where the extra size lies; the extra
        // bytes are then read straight on from there.
        const std::uint16_t extra = s.ReadU16();
        if (!s.IsOk()) return Fail("the format cannot be read");
        // An extensible record with 22 extra bytes needs a chunk of at least 18 + 22 = 40 bytes.
        if (kPcmFormatBytes + extra > fmt.size) return Fail("the format's extra bytes run past its chunk");
        record[16] = static_cast<std::uint8_t>(extra & 0xff);
        record[17] = static_cast<std::uint8_t>(extra >> 8);
        record.resize(kPcmFormatBytes + extra);
        if (extra > 0 && !s.Read(record.data() + kPcmFormatBytes, extra)) return Fail("the format cannot be read");
    }
    // Stored only once complete, so Format() stays null if any step above fails.
    format_.bytes = std::move(record);
    return kSndOk;
}

SndResult WaveFile::SeekWaveData()
{
    ChunkSpan data;
    // Starts again at the first chunk, not after the format, so a "data" chunk that comes before
    // "fmt " is found too.
    const ChunkSearch found = FindChunk(*stream_, 12, chunksEnd_, kData, &data);
    if (found == ChunkSearch::Truncated) return Fail("the \"data\" chunk runs past the end of the file");
    if (found == ChunkSearch::Missing) return Fail("no \"data\" chunk");
    dataOffset_ = data.offset;
    dataSize_ = data.size;
    return kSndOk;
}

SndResult WaveFile::Rewind()
{
    if (!stream_) return kSndFail;
    // An error left by an earlier read would otherwise make the check below fail.
    stream_->ClearError();
    stream_->Seek(dataOffset_);
    if (!stream_->IsOk()) return kSndFail;
    dataLeft_ = dataSize_;
    return kSndOk;
}

SndResult WaveFile::Read(std::uint32_t count, std::uint8_t* destination, std::uint32_t* bytesRead)
{
    if (bytesRead) *bytesRead = 0;
    if (!stream_ || (!destination && count > 0)) return kSndFail;
    // Limiting to the data left keeps later chunks from being handed out as samples. With 100
    // bytes left, requests for 64 return 64, then 36, then 0.
    const std::uint32_t n = std::min(count, dataLeft_);
    if (n > 0 && !stream_->Read(destination, n)) return kSndFail;
    // Lowered only after a successful read, so a failed one reports 0 bytes and leaves the count
    // unchanged.
    dataLeft_ -= n;
    if (bytesRead) *bytesRead = n;
    return kSndOk;
}
