// Pak archives: zip files with the extension ".pak" that stand for the directory they are named
// after (data.pak for data, data\textures.pak for data\textures), with up to nine numbered parts
// (data.p01 .. data.p09) searched before the main archive. `PakSystem` holds the mounted
// archives in mount order and the extra archive place (the CD path); `pakSystem` is the one
// global instance every PakFile searches. Archives are mounted on demand by PakFile::Open.
//
// Entry names compare case-insensitively (ASCII letters folded), "/" in the archive read as "\".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/io/Stream.h"

// The most an archive entry may inflate to: well above the largest data file the game reads
// whole (music and video are streamed from plain files), well below what would exhaust memory.
constexpr std::uint64_t kDefaultMaxPakEntrySize = std::uint64_t{512} << 20;

// One open zip archive with an index of its entries sorted by name.
//
// The archive file stays open while it is mounted. Its directory is read once, with every
// entry's name, sizes, CRC and the offset of its local header; reading an entry is then one
// positioned read of its local header and compressed bytes (two when the local header is longer
// than the directory says), inflated at once into a block of the entry's size and checked
// against its CRC. A large entry's compressed bytes are read and inflated in pieces through one
// read buffer the archive keeps, so no block of their size is allocated. Only stored and deflated entries are read;
// every count, size and offset is checked against the file before anything is allocated.
class PakArchive {
public:
    PakArchive() = default;
    ~PakArchive();
    PakArchive(const PakArchive&) = delete;
    PakArchive& operator=(const PakArchive&) = delete;

    // Opens and indexes the archive: a data path, opened by the checked open (so its entries are
    // inside the roots when it is), or with playersPlace a path below the CD path the player set
    // (settings or -cd), taken as it is. False when it does not open or its directory cannot be
    // found; a directory that turns bad midway keeps the entries read so far and returns true.
    bool BuildIndex(const char* fileName, bool playersPlace = false);
    // Makes the named entry current and reads it whole (true when it exists and is intact).
    bool OpenEntry(const char* entryName);
    // Uncompressed size of the entry found last (0 when there is none).
    std::uint64_t EntrySize() const;
    // Reads up to n bytes of the open entry; returns the bytes read, -1 when none is open
    // (nothing for n <= 0).
    long long ReadEntry(void* buffer, long long n);
    // Closes the open entry (true: an entry that opened was whole and matched its CRC).
    bool CloseEntry();
    // Frees the index and closes the zip file.
    void Close();

    // Reads whole and checks the named entry: true with data filled; false when the entry is
    // missing, or (with corrupt set) when it is damaged: truncated, failing to inflate, a wrong
    // CRC, a method other than stored or deflated, or sizes that do not fit the archive. Entries
    // up to kWholeBlock bytes are inflated straight into a block of their size; a larger claim
    // grows its block with the bytes that really arrive, so a damaged directory costs no more
    // memory than the entry truly holds. An empty data block of a large entry is taken from the
    // spare that PakFile::Close hands back (see TakeSpareEntryBlock).
    bool ReadWholeEntry(const char* entryName, EntryBlock& data, bool* corrupt);

    // Entries that inflate to more than this are refused as damaged before anything is inflated
    // (the ratio check alone lets a 1.5 MB entry claim 1.5 GB).
    void SetMaxEntrySize(std::uint64_t bytes) { maxEntrySize_ = bytes; }

    static constexpr std::uint64_t kWholeBlock = 64u << 20;

    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    std::size_t EntryCount() const { return entries_.size(); }
    const std::string& EntryName(std::size_t i) const { return entries_[i].name; }

private:
    struct Entry {
        std::string name; // "/" turned into "\"
        std::uint64_t localOffset = 0;
        std::uint64_t compressedSize = 0;
        std::uint64_t uncompressedSize = 0;
        std::uint32_t crc = 0;
        std::uint32_t method = 0;
        std::uint32_t localHeaderGuess = 0; // 30 + name + extra as the directory gives them
    };
    bool FindEntry(const char* entryName, std::size_t& index) const;
    bool ReadDirectory();
    // Reads the local header and the first piece of the entry's bytes: true with the first
    // readEnd_ - readAt_ bytes of them in readBuffer_ from readAt_ on and dataOffset_ set.
    bool StartEntry(const Entry& e);
    // Refills readBuffer_ with the next piece of the entry's compressed bytes (at most left).
    bool ReadMore(std::uint64_t left);
    bool CopyStored(const Entry& e, EntryBlock& data);
    // Inflates into data, computing the CRC of the bytes as they arrive.
    bool Inflate(const Entry& e, EntryBlock& data, std::uint32_t& crc);
    std::size_t PositionedRead(void* buffer, std::size_t n, std::uint64_t offset) const;

    int fd_ = -1;
    std::uint64_t fileSize_ = 0;
    std::vector<Entry> entries_;
    std::size_t lastFound_ = static_cast<std::size_t>(-1);
    std::string name_;
    std::uint64_t maxEntrySize_ = kDefaultMaxPakEntrySize;
    // Read buffer of the compressed bytes, kept between entries (at most kReadPiece bytes): it
    // holds bufferFilled_ bytes of the file from bufferOffset_ on.
    std::vector<unsigned char> readBuffer_;
    std::uint64_t bufferOffset_ = 0;
    std::size_t bufferFilled_ = 0;
    std::size_t readAt_ = 0;         // the entry's next unused byte in readBuffer_
    std::size_t readEnd_ = 0;        // the end of the entry's bytes in readBuffer_
    std::uint64_t dataOffset_ = 0;   // where the entry's bytes not yet in readBuffer_ start
    std::uint64_t lastEntryEnd_ = 0; // the end of the last entry's bytes in the file
    void* inflater_ = nullptr;       // z_stream, made once per archive
    // The entry opened by OpenEntry.
    EntryBlock open_;
    std::size_t openPosition_ = 0;
    bool entryOpen_ = false;
};

class PakSystem {
public:
    PakSystem() = default;
    ~PakSystem();
    PakSystem(const PakSystem&) = delete;
    PakSystem& operator=(const PakSystem&) = delete;

    // Fills the CD path: the stored setting value (Software\Tolvaren\Kesh, value "CD") when
    // given, replaced by the word that follows "-cd" on the command line when there is one.
    // Engine start-up calls it once before any data file is opened.
    // ReadCdPath() reads the program's settings and the engine's command line; the overload
    // takes them as given (tests, tools).
    void ReadCdPath();
    void ReadCdPath(const char* settingValue, int argc, const char* const* argv);
    void SetCdPath(std::string path) { cdPath_ = std::move(path); }
    const std::string& CdPath() const { return cdPath_; }

    // True when an archive of that name (case-insensitive) is mounted after the call; fileName
    // and playersPlace as PakArchive::BuildIndex takes them.
    bool Mount(const char* fileName, bool playersPlace = false);
    // The entry size limit of the archives mounted from now on (kDefaultMaxPakEntrySize).
    void SetMaxEntrySize(std::uint64_t bytes) { maxEntrySize_ = bytes; }
    // Closes and frees every archive.
    void UnmountAll();

    std::size_t ArchiveCount() const { return archives_.size(); }
    PakArchive& Archive(std::size_t i) { return *archives_[i]; }
    bool IsMounted(const char* fileName) const;

    // The search of PakFile::Open over the archives from index `first` on: fills data with the
    // entry for the normalised path. Returns 1 found, 0 not found, -1 found but damaged.
    int FindInArchives(const std::string& normalisedPath, std::size_t first, EntryBlock& data);

private:
    std::vector<std::unique_ptr<PakArchive>> archives_;
    std::string cdPath_;
    std::uint64_t maxEntrySize_ = kDefaultMaxPakEntrySize;
};

// True when the plain file can be opened for reading (closed again at once).
bool FileExists(const char* path);

// Reading game data inflates entry after entry (a level's textures, models, sounds): a block of
// the entry's size freshly allocated each time costs page faults to fill it and, once freed,
// handing the pages back to the system (a cross-CPU TLB flush, slow on a busy machine). So the
// block of the last large entry closed is kept as a spare for the next one. Thread-safe: a
// stream may be closed on another thread than the one that opened it.
constexpr std::size_t kSpareBlockFrom = 64 << 10;
constexpr std::size_t kSpareBlockMax = 16 << 20;
// Takes the spare into block when block holds no memory, size is at least kSpareBlockFrom and
// the spare holds it; true when taken.
bool TakeSpareEntryBlock(EntryBlock& block, std::size_t size);
// Keeps the block as the spare when it is larger than the spare and within kSpareBlockMax, else
// frees it; block holds no memory after.
void GiveBackEntryBlock(EntryBlock& block);

// Drops a leading "\" and every separator ("\" or "/") that directly follows another, so
// doubled separators act as one. A leading "/" (a native absolute path) stays.
std::string NormalisePakPath(const char* path);
