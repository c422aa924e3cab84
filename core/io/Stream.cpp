/*
 * Implements byte streams over a plain file or a caller's memory block, and the helpers for lines,
 * text, whole contents and little-endian numbers that work through Read and Write alone. File
 * access is positioned: position_ says where the next byte goes, and one cache block serves either
 * as read-ahead or as a run of bytes waiting to be written, depending on mode_. Each open call
 * closes what was open before and ends in state_. An error is sticky: reads and writes refuse
 * until ClearError or a new open, so callers may do a series of them and look at the state once.
 */
#include "core/io/Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "core/base/Log.h"
#include "platform/PathResolver.h"
#include "platform/SafeWrite.h"

// ---------------------------------------------------------------- Stream

void Stream::SetError(int code, const char* /*argument*/) { state_ = code; }

// A closed stream stays closed, since there is nothing behind it to read or write. After any other
// error work may go on from the current position.
void Stream::ClearError()
{
    if (state_ != kStreamClosed) state_ = kStreamOk;
}

// Clamped because Seek accepts a position past the end: at 600 in a 500 byte stream the difference
// is -100 and the result 0. ReadAll relies on this when it turns the result into a string size.
std::int64_t Stream::Remaining() const
{
    const std::int64_t r = Size() - Tell();
    return r > 0 ? r : 0;
}

// Reads in pieces of up to 60 bytes until a newline or the end of the stream, and returns null at
// the end, on an error or when capacity is below 2. The newline is kept in the result, and a last
// line without one is returned as it is. An over-long line is still consumed to its end, so the
// next call starts on the next line.
char* Stream::ReadLine(char* buffer, int capacity)
{
    if (capacity > 0) buffer[0] = '\0';
    // A stream in an error state has nothing to give: its reads would only be zeros.
    if (state_ != kStreamOk) return nullptr;
    std::int64_t remaining = Size() - Tell();
    if (capacity < 2 || remaining <= 0) return nullptr;

    constexpr int kPiece = 60;
    char piece[kPiece];
    int length = 0;
    while (remaining > 0) {
        const int n = static_cast<int>(std::min<std::int64_t>(kPiece, remaining));
        Read(piece, static_cast<std::size_t>(n));
        if (state_ != kStreamOk) {
            buffer[0] = '\0';
            return nullptr;
        }
        remaining -= n;
        const char* nl = static_cast<const char*>(std::memchr(piece, '\n', static_cast<std::size_t>(n)));
        // Counts the newline itself: found at index 9 of a 60 byte piece, take is 10 and the other
        // 50 bytes are given back below.
        const int take = nl ? static_cast<int>(nl - piece) + 1 : n;
        // Bytes beyond capacity - 1 are dropped: an over-long line is cut, never overflowing.
        const int room = capacity - 1 - length;
        const int copy = std::min(take, room);
        if (copy > 0) {
            std::memcpy(buffer + length, piece, static_cast<std::size_t>(copy));
            length += copy;
        }
        if (nl) {
            // Give back the bytes read past the end of the line.
            Seek(Tell() - (n - take));
            break;
        }
    }
    buffer[length] = '\0';
    // A line end of "\r\n" becomes a lone "\n", the reverse of WriteText: the four bytes "ab\r\n"
    // are returned as "ab\n".
    if (length >= 2 && buffer[length - 2] == '\r' && buffer[length - 1] == '\n') {
        buffer[length - 2] = '\n';
        buffer[length - 1] = '\0';
    }
    return buffer;
}

// Writes each "\n" as "\r\n", so "a\nb" goes out as the bytes 61 0D 0A 62. The text should hold
// bare newlines: a "\r" already there is written too, giving "\r\r\n".
void Stream::WriteText(const char* text)
{
    if (!text) return;
    const char* p = text;
    while (const char* nl = std::strchr(p, '\n')) {
        if (nl > p) Write(p, static_cast<std::size_t>(nl - p));
        Write("\r\n", 2);
        p = nl + 1;
    }
    if (*p) Write(p, std::strlen(p));
}

// Copies in blocks of at most 16384 bytes: 40000 go as 16384, 16384 and 7232. The count is not
// limited to what the source holds and neither state is looked at here, so the caller picks a
// fitting count and checks both streams afterwards.
void Stream::CopyFrom(Stream& source, std::int64_t count)
{
    if (count <= 0) return;
    constexpr std::size_t kBlock = 16384;
    std::vector<unsigned char> buffer(kBlock);
    while (count > 0) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::int64_t>(count, static_cast<std::int64_t>(kBlock)));
        source.Read(buffer.data(), n);
        Write(buffer.data(), n);
        count -= static_cast<std::int64_t>(n);
    }
}

std::uint8_t Stream::ReadU8()
{
    unsigned char b[1];
    Read(b, 1);
    return b[0];
}

// The low byte comes first whatever the machine's own byte order: 34 12 reads as 0x1234. The wider
// reads below are built the same way.
std::uint16_t Stream::ReadU16()
{
    unsigned char b[2];
    Read(b, 2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t Stream::ReadU32()
{
    unsigned char b[4];
    Read(b, 4);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// The signed reads keep the bits and change only the type, so FF FF gives -1.
std::int16_t Stream::ReadI16() { return static_cast<std::int16_t>(ReadU16()); }
std::int32_t Stream::ReadI32() { return static_cast<std::int32_t>(ReadU32()); }

// The bits are copied rather than the pointer cast, which would break the aliasing rules. The
// bytes 00 00 80 3F give 1.0.
float Stream::ReadF32()
{
    const std::uint32_t bits = ReadU32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

bool Stream::WriteU8(std::uint8_t value) { return Write(&value, 1); }

bool Stream::WriteU16(std::uint16_t value)
{
    const unsigned char b[2] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
    return Write(b, 2);
}

bool Stream::WriteU32(std::uint32_t value)
{
    const unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return Write(b, 4);
}

bool Stream::WriteI32(std::int32_t value) { return WriteU32(static_cast<std::uint32_t>(value)); }

bool Stream::WriteF32(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return WriteU32(bits);
}

// Returns what lies between the position and the end. An empty string can mean an error or nothing
// left, and only the state tells which.
std::string Stream::ReadAll()
{
    if (state_ != kStreamOk) return std::string();
    const std::int64_t n = Remaining();
    std::string s(static_cast<std::size_t>(n), '\0');
    if (n > 0) Read(s.data(), s.size());
    if (state_ != kStreamOk) return std::string();
    return s;
}

// ---------------------------------------------------------------- FileStream

namespace {

// Reads until count bytes arrived, the end of the file or an error; returns the bytes read.
std::size_t ReadAt(int fd, void* dst, std::size_t count, std::int64_t offset)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t r = pread(fd, static_cast<unsigned char*>(dst) + done, count - done,
                                static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += static_cast<std::size_t>(r);
    }
    return done;
}

// Counterpart of ReadAt: repeats after partial writes and interrupted calls. A result below count
// means an error or a write that made no progress, which ends the loop instead of spinning.
std::size_t WriteAt(int fd, const void* src, std::size_t count, std::int64_t offset)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t r = pwrite(fd, static_cast<const unsigned char*>(src) + done, count - done,
                                 static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += static_cast<std::size_t>(r);
    }
    return done;
}

} // namespace

// Close comes first because its Flush may still write out of cache_. Close itself keeps the block,
// so one stream reuses it from file to file.
FileStream::~FileStream()
{
    FileStream::Close();
    delete[] cache_;
}

// Mode 'c' creates or empties the file, 'w' opens one that must exist and keeps its contents, and
// any other letter reads. openResult_ gives the detail of a read open only; a failed write open
// shows in the returned state.
int FileStream::Open(const char* path, char mode)
{
    Close();
    openResult_ = platform::DataOpen::kOpened;
    if (!path) {
        SetError(kStreamOpenError, path);
        return state_;
    }
    if (mode == 'c' || mode == 'C' || mode == 'w' || mode == 'W') {
        std::string error;
        const int flags = O_WRONLY | (mode == 'c' || mode == 'C' ? O_CREAT | O_TRUNC : 0);
        const int fd = platform::OpenForWriteInsideRoots(path, flags, 0666, &error);
        if (fd < 0) {
            traceLog->Printf("%s\n", error.c_str());
            SetError(kStreamOpenError, path);
            return state_;
        }
        return OpenDescriptor(fd, 'w', path);
    }
    int fd = -1;
    std::int64_t size = 0;
    openResult_ = platform::OpenDataFile(path, fd, size);
    if (openResult_ != platform::DataOpen::kOpened) {
        SetError(kStreamOpenError, path);
        return state_;
    }
    return OpenDescriptor(fd, 'r', path, size);
}

int FileStream::OpenEnginePath(const char* nativePath, char mode)
{
    Close();
    openResult_ = platform::DataOpen::kOpened;
    if (!nativePath) {
        SetError(kStreamOpenError, nativePath);
        return state_;
    }
    return OpenNative(nativePath, mode, nativePath);
}

int FileStream::OpenNative(const std::string& nativePath, char mode, const char* displayPath)
{
    int fd;
    char newMode = 'r';
    // Stays -1 for write opens, which makes OpenDescriptor check the file and ask for its size
    // itself.
    std::int64_t knownSize = -1;
    if (mode == 'c' || mode == 'C' || mode == 'w' || mode == 'W') {
        const bool create = mode == 'c' || mode == 'C';
        // Not waiting on a FIFO that has no reader (O_NONBLOCK makes that open fail at once).
        const int flags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (create ? O_CREAT | O_TRUNC : 0);
        do {
            fd = ::open(nativePath.c_str(), flags, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            // O_NONBLOCK was wanted for the open alone, so it is taken off again before the
            // descriptor is used.
            const int status = fcntl(fd, F_GETFL);
            if (status >= 0) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
            if (create) platform::InvalidateDirectoryCache(platform::NativeParent(nativePath));
        }
        newMode = 'w';
    } else {
        // A FIFO or a device in place of a data file is refused, not waited on. The stream reads
        // with pread alone, so the open's check of the file gives its size as well.
        fd = platform::OpenRegularForPositionedRead(nativePath, knownSize);
    }
    if (fd < 0) {
        const int openErrno = errno; // Open retries on ENOENT
        SetError(kStreamOpenError, displayPath);
        errno = openErrno;
        return state_;
    }
    return OpenDescriptor(fd, newMode, displayPath, knownSize);
}

// Takes over fd: it is closed here when refused, and by Close otherwise. A negative size means the
// file has not been checked yet. Writing starts at position 0 with the existing size, so a file
// opened with 'w' is overwritten in place.
int FileStream::OpenDescriptor(int fd, char mode, const char* displayPath, std::int64_t regularFileSize)
{
    // Only regular files are streams: a directory "opens" on Linux but is not a file.
    if (regularFileSize < 0) {
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            SetError(kStreamOpenError, displayPath);
            return state_;
        }
        regularFileSize = static_cast<std::int64_t>(st.st_size);
    }
    descriptor_ = fd;
    mode_ = mode == 'w' ? 'w' : 'r';
    size_ = regularFileSize;
    position_ = 0;
    cacheStart_ = 0;
    cacheLength_ = 0;
    if (!cache_) cache_ = new (std::nothrow) unsigned char[kCacheSize]; // absent: unbuffered
    state_ = kStreamOk;
    return state_;
}

// The block is borrowed, not copied: it must outlive the stream's use of it, and Close only
// forgets the pointer. A null block leaves the stream closed.
int FileStream::OpenMemory(const void* block, std::size_t size)
{
    Close();
    openResult_ = platform::DataOpen::kOpened;
    if (!block) return state_;
    memory_ = static_cast<const unsigned char*>(block);
    mode_ = 'r';
    size_ = static_cast<std::int64_t>(size);
    position_ = 0;
    cacheStart_ = 0;
    cacheLength_ = 0;
    state_ = kStreamOk;
    return state_;
}

// Gives direct access to the rest of a memory stream without moving the position. At the very end
// the pointer is non-null with a count of 0; a file stream gives null.
const unsigned char* FileStream::BytesInMemory(std::size_t& count) const
{
    count = 0;
    if (!memory_ || state_ != kStreamOk || position_ < 0 || position_ > size_) return nullptr;
    count = static_cast<std::size_t>(size_ - position_);
    return memory_ + position_;
}

// Can be called repeatedly. The flush must come before the descriptor is closed, as waiting bytes
// need it. The state ends as closed whatever the flush met, so a caller that must know its last
// bytes were written calls Flush and looks at the state first.
void FileStream::Close()
{
    if (mode_ != 0 || descriptor_ >= 0 || memory_) {
        Flush();
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    cacheStart_ = 0;
    cacheLength_ = 0;
    position_ = 0;
    size_ = 0;
    mode_ = 0;
    descriptor_ = -1;
    memory_ = nullptr;
    state_ = kStreamClosed;
}

// A request is served whole or fails. One that passes the end is refused before any byte is read,
// with the position unmoved and the destination zeroed: at 98 of 100 bytes, asking for 4 is an
// error, not a read of 2.
bool FileStream::Read(void* destination, std::size_t count)
{
    unsigned char* dst = static_cast<unsigned char*>(destination);
    if (state_ != kStreamOk) {
        if (count) std::memset(dst, 0, count);
        return false;
    }
    // The position is tested against both ends first, so the difference cannot be negative when it
    // is made unsigned.
    if (mode_ == 'w' || position_ < 0 || position_ > size_ ||
        static_cast<std::uint64_t>(size_ - position_) < static_cast<std::uint64_t>(count)) {
        SetError(kStreamReadError);
        if (count) std::memset(dst, 0, count);
        return false;
    }
    if (count == 0) return true;

    if (memory_) {
        std::memcpy(dst, memory_ + position_, count);
        position_ += static_cast<std::int64_t>(count);
        return true;
    }
    if (descriptor_ < 0) {
        SetError(kStreamReadError);
        std::memset(dst, 0, count);
        return false;
    }

    // A short read zeroes what is not filled yet; bytes already served from the cache stay.
    auto fail = [&]() {
        SetError(kStreamReadError);
        // The failed read may have overwritten part of cache_, so its old range no longer holds.
        cacheLength_ = 0;
        std::memset(dst, 0, count);
        return false;
    };

    if (cache_) {
        // Serves what the cache has and leaves the rest to the code below. With 500 bytes cached
        // from 1000 on, a read of 200 at 1400 takes 100 here and 100 from the file.
        if (cacheLength_ > 0 && position_ >= cacheStart_ && position_ < cacheStart_ + cacheLength_) {
            const std::size_t avail = static_cast<std::size_t>(cacheStart_ + cacheLength_ - position_);
            const std::size_t take = std::min(count, avail);
            std::memcpy(dst, cache_ + (position_ - cacheStart_), take);
            position_ += static_cast<std::int64_t>(take);
            dst += take;
            count -= take;
            if (count == 0) return true;
        }
        if (count < kCacheSize) {
            // Reads ahead a full cache block, or up to the end of the file. Anything shorter than
            // that is an error or a file that shrank since it was opened.
            const std::size_t want = static_cast<std::size_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(kCacheSize), size_ - position_));
            const std::size_t got = ReadAt(descriptor_, cache_, want, position_);
            if (got != want || got < count) return fail();
            cacheStart_ = position_;
            cacheLength_ = static_cast<std::int64_t>(got);
            std::memcpy(dst, cache_, count);
            position_ += static_cast<std::int64_t>(count);
            return true;
        }
        // A request of at least the cache size goes straight to the destination. The cache is left
        // alone and still valid for its own range.
        if (ReadAt(descriptor_, dst, count, position_) != count) return fail();
        position_ += static_cast<std::int64_t>(count);
        return true;
    }

    if (ReadAt(descriptor_, dst, count, position_) != count) return fail();
    position_ += static_cast<std::int64_t>(count);
    return true;
}

// Writing may start anywhere up to size_ but not beyond, so no gap can arise. With a cache,
// success may only mean that the bytes are waiting there; a failure to store them can show up in a
// later Write, Flush or Truncate.
bool FileStream::Write(const void* source, std::size_t count)
{
    const unsigned char* src = static_cast<const unsigned char*>(source);
    if (state_ != kStreamOk) return false;
    if (mode_ != 'w' || position_ < 0 || position_ > size_) {
        SetError(kStreamWriteError);
        return false;
    }
    if (count == 0 || descriptor_ < 0) return true;

    if (cache_) {
        if (cacheLength_ > 0) {
            // The cache holds one unbroken run, so only bytes that continue it are added. After
            // 300 bytes from 0, a write of 50 at 100 does not continue it: the 300 go out first
            // and a new run starts at 100.
            if (cacheLength_ < static_cast<std::int64_t>(kCacheSize) && position_ == cacheStart_ + cacheLength_) {
                const std::size_t fit = std::min(count, kCacheSize - static_cast<std::size_t>(cacheLength_));
                std::memcpy(cache_ + cacheLength_, src, fit);
                cacheLength_ += static_cast<std::int64_t>(fit);
                position_ += static_cast<std::int64_t>(fit);
                // size_ counts bytes still waiting in the cache, so it can be ahead of the file on
                // disk.
                size_ = std::max(size_, position_);
                src += fit;
                count -= fit;
                if (count == 0) return true;
            }
            const std::size_t pending = static_cast<std::size_t>(cacheLength_);
            // The old run has to reach the file before newer bytes do, or it would later overwrite
            // them where the two overlap.
            if (WriteAt(descriptor_, cache_, pending, cacheStart_) != pending) {
                SetError(kStreamWriteError);
                return false;
            }
            cacheLength_ = 0;
        }
        if (count < kCacheSize) {
            std::memcpy(cache_, src, count);
            cacheStart_ = position_;
            cacheLength_ = static_cast<std::int64_t>(count);
        } else if (WriteAt(descriptor_, src, count, position_) != count) {
            SetError(kStreamWriteError);
            return false;
        }
        position_ += static_cast<std::int64_t>(count);
        size_ = std::max(size_, position_);
        return true;
    }

    if (WriteAt(descriptor_, src, count, position_) != count) {
        SetError(kStreamWriteError);
        return false;
    }
    position_ += static_cast<std::int64_t>(count);
    size_ = std::max(size_, position_);
    return true;
}

// Writes out the waiting run of a write stream. On a read stream it drops the read-ahead, so the
// next Read goes to the file again.
void FileStream::Flush()
{
    if (!cache_ || descriptor_ < 0 || mode_ == 0) return;
    if (mode_ == 'w' && cacheLength_ > 0) {
        const std::size_t pending = static_cast<std::size_t>(cacheLength_);
        if (WriteAt(descriptor_, cache_, pending, cacheStart_) != pending) SetError(kStreamWriteError);
    }
    cacheStart_ = position_;
    cacheLength_ = 0;
}

// Makes the current position the end of the file: at 200 of 500 bytes, 200 remain.
void FileStream::Truncate()
{
    if (state_ != kStreamOk || mode_ != 'w' || descriptor_ < 0) return;
    // Waiting bytes may lie past the cut, and written after it they would lengthen the file again.
    Flush();
    if (state_ != kStreamOk) return;
    if (ftruncate(descriptor_, static_cast<off_t>(position_)) != 0) {
        if (ftruncate(descriptor_, static_cast<off_t>(size_)) != 0) { /* the size stays whatever it is */
        }
        SetError(kStreamWriteError);
        return;
    }
    size_ = position_;
}

// Only stores the position. The range is checked by the next Read or Write, and the cache stays,
// so a short step back is often served from memory.
void FileStream::Seek(std::int64_t position) { position_ = position; }
