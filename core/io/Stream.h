// Byte streams: the abstract `Stream` with a sticky error state, its file implementation
// `FileStream` (16 KB cache for reading and writing, or a caller's memory block read in place)
// and `PakFile`, the archive-aware file every data reader opens.
//
// Nothing here throws (except PakFile running out of memory for an archive entry). Errors set
// the state: once it is not 0 it stays until ClearError or the next open; meanwhile every Read
// fills its destination with zeros and every Write does nothing.
//
// Paths: FileStream::Open and PakFile::Open take data paths ("data\scripts\a.lua", any case).
// Opening for reading is the engine's one checked open of a data file (platform::OpenDataFile,
// whose header states the rule): only a regular file inside the game or save directory opens,
// nothing outside is opened to refuse it, and OpenResult tells why an open failed (missing,
// outside, not a regular file). Opening for writing ('w' or 'c') requires the path to lie inside
// the game or save directory, a final symlink included (platform::OpenForWriteInsideRoots); a
// refused path is an open error (25) and the reason goes to the trace log. Engine code that opens
// a file outside the roots by its own choice (never a name from data, scripts or the profile)
// uses OpenEnginePath. Only regular files open: a FIFO or a device in place of a file is an open
// error at once, never a wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/PathResolver.h"

// Stream states.
enum StreamState : int {
    kStreamOk = 0,          // open and healthy
    kStreamClosed = 20,     // after construction and after Close
    kStreamReadError = 23,  // reading past the end, reading a stream opened for writing, failed read
    kStreamWriteError = 24, // writing a stream opened for reading, at a bad position, failed write
    kStreamOpenError = 25,  // the file cannot be opened
};

class Stream {
public:
    Stream() = default;
    virtual ~Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    virtual void Close() = 0;
    // state = code; the argument (a file name for 25) is not stored.
    virtual void SetError(int code, const char* argument = nullptr);
    // state = 0 unless the stream is closed (20).
    virtual void ClearError();

    // Reads count bytes; on any error the destination is filled with zeros. Returns State() == 0.
    virtual bool Read(void* destination, std::size_t count) = 0;
    // Writes count bytes (nothing while in an error state). Returns State() == 0.
    virtual bool Write(const void* source, std::size_t count) = 0;
    virtual void Flush() = 0;
    virtual void Truncate() = 0;
    virtual void Seek(std::int64_t position) = 0;
    virtual std::int64_t Tell() const = 0;
    virtual std::int64_t Size() const = 0;

    // Reads one line into buffer (capacity bytes including the terminator) and returns buffer,
    // or null at the end of the stream, with capacity below 2 and in an error state. The line
    // keeps its '\n' (CR LF reads as LF); the last line may lack it. A line longer than
    // capacity - 1 characters is cut there and the rest of that line is skipped.
    virtual char* ReadLine(char* buffer, int capacity);
    // Writes the text with every '\n' written as CR LF.
    virtual void WriteText(const char* text);
    // Copies count bytes from source through a 16 KB buffer; errors show in both states.
    virtual void CopyFrom(Stream& source, std::int64_t count);

    int State() const { return state_; }
    bool IsOk() const { return state_ == kStreamOk; }
    // Open (possibly with a read or write error): neither closed nor failed to open.
    bool IsOpen() const { return state_ != kStreamClosed && state_ != kStreamOpenError; }
    // Size() - Tell(), never negative.
    std::int64_t Remaining() const;

    // Little-endian readers: the value, or 0 with the state set when the bytes are not there.
    std::uint8_t ReadU8();
    std::uint16_t ReadU16();
    std::uint32_t ReadU32();
    std::int16_t ReadI16();
    std::int32_t ReadI32();
    float ReadF32();
    // Little-endian writers; return State() == 0.
    bool WriteU8(std::uint8_t value);
    bool WriteU16(std::uint16_t value);
    bool WriteU32(std::uint32_t value);
    bool WriteI32(std::int32_t value);
    bool WriteF32(float value);
    // Reads the whole rest of the stream (empty on error).
    std::string ReadAll();

    // The unread bytes in place, for a stream that holds them in memory (an archive entry, a
    // caller's block), so that a decoder can work on them without copying: a pointer to the byte
    // at Tell() with count set to the bytes from there to the end. Valid until the stream is
    // closed or opened again; using the bytes does not move the position (Seek past them).
    // Null with count 0 for a stream that reads from a file and for one in an error state.
    virtual const unsigned char* BytesInMemory(std::size_t& count) const
    {
        count = 0;
        return nullptr;
    }

protected:
    int state_ = kStreamClosed;
};

class FileStream : public Stream {
public:
    static constexpr std::size_t kCacheSize = 16384;

    FileStream() = default;
    ~FileStream() override;

    // mode 'c'/'C': create or truncate, write only; 'w'/'W': existing file, write only;
    // anything else: read only. Returns the state (0 open, 25 open error).
    virtual int Open(const char* path, char mode = 'r');
    // Serves reads from a caller's block (not copied; the caller keeps it alive). A null block
    // leaves the stream closed. Returns the state.
    virtual int OpenMemory(const void* block, std::size_t size);
    // How the last open for reading ended (kOpened after a good one, and after any other open).
    platform::DataOpen OpenResult() const { return openResult_; }
    // The last open was refused for what the path names (outside the roots, not a regular file),
    // not for a file that is merely missing.
    bool Refused() const
    {
        return openResult_ == platform::DataOpen::kOutside || openResult_ == platform::DataOpen::kNotAFile;
    }
    // Opens a native path the engine chose itself, without resolution or the roots check.
    int OpenEnginePath(const char* nativePath, char mode = 'r');

    void Close() override;
    bool Read(void* destination, std::size_t count) override;
    bool Write(const void* source, std::size_t count) override;
    void Flush() override;
    void Truncate() override;
    void Seek(std::int64_t position) override;
    std::int64_t Tell() const override { return position_; }
    std::int64_t Size() const override { return size_; }
    const unsigned char* BytesInMemory(std::size_t& count) const override;

    char Mode() const { return mode_; }
    bool IsMemory() const { return memory_ != nullptr; }
    // The file descriptor (-1 when none), for fsync by the atomic writer.
    int Descriptor() const { return descriptor_; }

protected:
    int OpenNative(const std::string& nativePath, char mode, const char* displayPath);
    // Takes over an open descriptor (closed here when it is not a regular file); mode 'w' or 'r'.
    // regularFileSize: the size when the caller has checked already that fd is a regular file.
    int OpenDescriptor(int fd, char mode, const char* displayPath, std::int64_t regularFileSize = -1);

    unsigned char* cache_ = nullptr;
    std::int64_t cacheStart_ = 0;
    std::int64_t cacheLength_ = 0;
    std::int64_t position_ = 0;
    std::int64_t size_ = 0;
    char mode_ = 0;
    int descriptor_ = -1;
    const unsigned char* memory_ = nullptr;
    platform::DataOpen openResult_ = platform::DataOpen::kOpened;
};

// The bytes of an archive entry. Unlike a std::vector it leaves new bytes uninitialised: an
// entry is written whole by the inflater or the read before anything reads it, and zeroing a
// 3 MB block first (then faulting its pages in) took about 5% of reading the entry.
class EntryBlock {
public:
    EntryBlock() = default;
    EntryBlock(EntryBlock&& other) noexcept { *this = std::move(other); }
    EntryBlock& operator=(EntryBlock&& other) noexcept;

    unsigned char* Data() { return bytes_.get(); }
    const unsigned char* Data() const { return bytes_.get(); }
    std::size_t Size() const { return size_; }
    std::size_t Capacity() const { return capacity_; }
    // Sets the size, keeping the first bytes; bytes past the old size are uninitialised. Grows
    // the capacity to exactly n when needed (throws std::bad_alloc).
    void Resize(std::size_t n);
    void Clear() { size_ = 0; }
    void Free();

private:
    std::unique_ptr<unsigned char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

class PakSystem;
extern PakSystem pakSystem;

// A FileStream whose opening for reading falls back from the plain file to the ".pak" zip
// archives of the bound PakSystem (mounted on demand). An entry is inflated whole into a block
// that this stream owns until Close, the next Open or destruction. A corrupt or truncated
// entry is an open error (25), never a stream of garbage.
class PakFile : public FileStream {
public:
    explicit PakFile(PakSystem& system = pakSystem) : system_(&system) {}
    ~PakFile() override;

    // Returns the state: 0 open, 25 open error. Only mode 'r' reaches the archives.
    int Open(const char* path, char mode = 'r') override;
    // Closes the stream; a large entry's block is kept as the spare (see TakeSpareEntryBlock).
    void Close() override;

    PakSystem& System() const { return *system_; }

private:
    PakSystem* system_;
    EntryBlock block_; // the entry served in memory mode
};
