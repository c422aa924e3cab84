#include "core/io/PakSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include <zlib.h>

#include "core/base/CommandLine.h"
#include "core/base/Exception.h"
#include "core/base/Log.h"
#include "core/io/TextUtil.h"
#include "platform/PathResolver.h"
#include "platform/SafeWrite.h"
#include "platform/Settings.h"

PakSystem pakSystem; // no archives and no CD path until start-up fills it

namespace {

unsigned char FoldName(char c) { return c == '/' ? static_cast<unsigned char>('\\') : FoldAscii(c); }

// Byte-by-byte comparison with ASCII letters folded to lower case; "/" and "\" are the same
// separator (entry names hold only "\", archive names and paths may hold either).
int ComparePakNames(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = FoldName(a[i]), y = FoldName(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && ComparePakNames(text.substr(0, prefix.size()), prefix) == 0;
}

// The largest expansion deflate can give (a little over 1032:1), with room for tiny entries.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
constexpr std::uint64_t kDeflateSlack = 1024;
// Zip records, as the format lays them out.
constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kDirectorySignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::size_t kLocalHeaderBytes = 30;
constexpr std::size_t kDirectoryRecordBytes = 46;
constexpr std::size_t kEndBytes = 22;
constexpr std::size_t kEnd64LocatorBytes = 20;
constexpr std::size_t kEnd64Bytes = 56;
constexpr std::size_t kMaxComment = 65535;
// Compressed bytes are read and inflated in pieces of this size: few enough reads for a large
// entry, and the inflated piece (about twice as large) is still in the cache for its CRC.
constexpr std::size_t kReadPiece = 256 << 10;
// How far ahead entries read in stored order are read: one read of this size costs about as
// much as a handful of reads of one small entry each, and holds a few dozen of them.
constexpr std::size_t kReadAhead = 32 << 10;

std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t Le32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t Le64(const unsigned char* p) { return Le32(p) | static_cast<std::uint64_t>(Le32(p + 4)) << 32; }

z_stream* Inflater(void* p) { return static_cast<z_stream*>(p); }

// The archive path as given to the search: "/" read as "\".
std::string SearchForm(const std::string& normalised)
{
    std::string s = normalised;
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

} // namespace

std::string NormalisePakPath(const char* path)
{
    std::string out;
    if (!path) return out;
    const std::size_t len = std::strlen(path);
    out.reserve(len);
    for (std::size_t i = 0; i < len; ++i) {
        const char c = path[i];
        const bool separator = c == '\\' || c == '/';
        if (c == '\\' && out.empty()) continue;
        if (separator && !out.empty() && (out.back() == '\\' || out.back() == '/')) continue;
        out.push_back(c);
    }
    return out;
}

namespace {

// stat, not open: a FIFO or device by the name of an archive is no file and is not waited on.
bool IsRegularFileAt(const std::string& native)
{
    struct stat st {};
    return stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

bool FileExists(const char* path)
{
    if (!path || !*path) return false;
    std::string native;
    return platform::ResolveExisting(path, native) && IsRegularFileAt(native);
}

// ---------------------------------------------------------------- EntryBlock and the spare

EntryBlock& EntryBlock::operator=(EntryBlock&& other) noexcept
{
    if (this != &other) {
        bytes_ = std::move(other.bytes_);
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.size_ = 0;
        other.capacity_ = 0;
    }
    return *this;
}

void EntryBlock::Resize(std::size_t n)
{
    if (n > capacity_) {
        std::unique_ptr<unsigned char[]> grown(new unsigned char[n]); // uninitialised on purpose
        if (size_ > 0) std::memcpy(grown.get(), bytes_.get(), size_);
        bytes_ = std::move(grown);
        capacity_ = n;
    }
    size_ = n;
}

void EntryBlock::Free()
{
    bytes_.reset();
    size_ = 0;
    capacity_ = 0;
}

namespace {
struct SpareBlock {
    std::mutex lock;
    EntryBlock block;
};
// Made once and never destroyed, so a stream closed by another static object's destructor at
// exit still finds it.
SpareBlock& Spare()
{
    static SpareBlock* const spare = new SpareBlock;
    return *spare;
}
} // namespace

bool TakeSpareEntryBlock(EntryBlock& block, std::size_t size)
{
    if (block.Capacity() > 0 || size < kSpareBlockFrom) return false;
    SpareBlock& spare = Spare();
    std::lock_guard<std::mutex> hold(spare.lock);
    if (spare.block.Capacity() < size) return false;
    block = std::move(spare.block);
    return true;
}

void GiveBackEntryBlock(EntryBlock& block)
{
    EntryBlock freed = std::move(block); // freed outside the lock
    const std::size_t capacity = freed.Capacity();
    if (capacity < kSpareBlockFrom || capacity > kSpareBlockMax) return;
    freed.Clear();
    SpareBlock& spare = Spare();
    std::lock_guard<std::mutex> hold(spare.lock);
    if (capacity > spare.block.Capacity()) std::swap(freed, spare.block);
}

// ---------------------------------------------------------------- PakArchive

PakArchive::~PakArchive() { Close(); }

void PakArchive::Close()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (inflater_) {
        inflateEnd(Inflater(inflater_));
        delete Inflater(inflater_);
        inflater_ = nullptr;
    }
    entries_.clear();
    lastFound_ = static_cast<std::size_t>(-1);
    fileSize_ = 0;
    std::vector<unsigned char>().swap(readBuffer_);
    readAt_ = readEnd_ = 0;
    bufferOffset_ = bufferFilled_ = 0;
    lastEntryEnd_ = 0;
    open_.Free();
    entryOpen_ = false;
}

std::size_t PakArchive::PositionedRead(void* buffer, std::size_t n, std::uint64_t offset) const
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r =
            ::pread(fd_, static_cast<unsigned char*>(buffer) + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += static_cast<std::size_t>(r);
    }
    return done;
}

bool PakArchive::BuildIndex(const char* fileName, bool playersPlace)
{
    Close();
    if (!fileName) return false;
    std::int64_t size = 0;
    int fd = -1;
    if (playersPlace) {
        fd = platform::OpenRegularForPositionedRead(platform::ResolvePath(fileName), size);
    } else if (platform::OpenDataFile(fileName, fd, size) != platform::DataOpen::kOpened) {
        fd = -1;
    }
    if (fd < 0) return false; // a FIFO is refused too, not waited on
    fd_ = fd;
    fileSize_ = static_cast<std::uint64_t>(size);
    name_ = fileName;
    if (!ReadDirectory()) {
        Close();
        return false;
    }
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return ComparePakNames(a.name, b.name) < 0; });
    return true;
}

bool PakArchive::ReadDirectory()
{
    // The end record sits in the last 22 bytes plus at most a 64 KB comment: the last signature
    // whose comment ends exactly at the end of the file.
    if (fileSize_ < kEndBytes) return false;
    const std::size_t tailBytes = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize_, kEndBytes + kMaxComment));
    std::vector<unsigned char> tail(tailBytes);
    const std::uint64_t tailAt = fileSize_ - tailBytes;
    if (PositionedRead(tail.data(), tailBytes, tailAt) != tailBytes) return false;
    std::size_t end = std::string::npos;
    for (std::size_t i = tailBytes - kEndBytes + 1; i-- > 0;) {
        if (Le32(&tail[i]) == kEndSignature && i + kEndBytes + Le16(&tail[i + 20]) == tailBytes) {
            end = i;
            break;
        }
    }
    if (end == std::string::npos) return false;
    const unsigned char* e = &tail[end];
    std::uint64_t count = Le16(e + 10);
    std::uint64_t dirSize = Le32(e + 12);
    std::uint64_t dirOffset = Le32(e + 16);
    const std::uint64_t endAt = tailAt + end;
    // A field at its largest value means the ZIP64 end record holds the true one.
    if ((count == 0xffff || dirSize == 0xffffffffu || dirOffset == 0xffffffffu) && end >= kEnd64LocatorBytes &&
        Le32(e - kEnd64LocatorBytes) == kEnd64LocatorSignature) {
        const std::uint64_t at = Le64(e - kEnd64LocatorBytes + 8);
        unsigned char rec[kEnd64Bytes];
        if (at > fileSize_ - kEnd64Bytes || PositionedRead(rec, kEnd64Bytes, at) != kEnd64Bytes ||
            Le32(rec) != kEnd64Signature)
            return false;
        count = Le64(rec + 32);
        dirSize = Le64(rec + 40);
        dirOffset = Le64(rec + 48);
    }
    if (dirOffset > endAt || dirSize > endAt - dirOffset) return false;

    std::vector<unsigned char> dir(static_cast<std::size_t>(dirSize));
    if (PositionedRead(dir.data(), dir.size(), dirOffset) != dir.size()) return false;
    // Each record takes at least 46 bytes: a larger count is a lie.
    count = std::min<std::uint64_t>(count, dirSize / kDirectoryRecordBytes);
    entries_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, 65536)));
    std::size_t pos = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (dir.size() - pos < kDirectoryRecordBytes) break;
        const unsigned char* r = &dir[pos];
        if (Le32(r) != kDirectorySignature) break;
        const std::size_t nameLength = Le16(r + 28), extraLength = Le16(r + 30), commentLength = Le16(r + 32);
        if (dir.size() - pos - kDirectoryRecordBytes < nameLength + extraLength + commentLength) break;
        Entry entry;
        entry.method = Le16(r + 10);
        entry.crc = Le32(r + 16);
        entry.compressedSize = Le32(r + 20);
        entry.uncompressedSize = Le32(r + 24);
        entry.localOffset = Le32(r + 42);
        entry.localHeaderGuess = static_cast<std::uint32_t>(kLocalHeaderBytes + nameLength + extraLength);
        const char* name = reinterpret_cast<const char*>(r + kDirectoryRecordBytes);
        entry.name.assign(name, strnlen(name, nameLength));
        std::replace(entry.name.begin(), entry.name.end(), '/', '\\');
        // The ZIP64 extra field holds the sizes and offset the record marks as too large, in that order.
        const unsigned char* x = r + kDirectoryRecordBytes + nameLength;
        for (std::size_t k = 0; k + 4 <= extraLength;) {
            const std::size_t id = Le16(x + k), length = Le16(x + k + 2);
            if (k + 4 + length > extraLength) break;
            if (id == 0x0001) {
                std::size_t f = k + 4;
                auto take = [&](std::uint64_t& field) {
                    if (field != 0xffffffffu || f + 8 > k + 4 + length) return;
                    field = Le64(x + f);
                    f += 8;
                };
                take(entry.uncompressedSize);
                take(entry.compressedSize);
                take(entry.localOffset);
            }
            k += 4 + length;
        }
        entries_.push_back(std::move(entry));
        pos += kDirectoryRecordBytes + nameLength + extraLength + commentLength;
    }
    return true;
}

bool PakArchive::FindEntry(const char* entryName, std::size_t& index) const
{
    const std::string_view key(entryName);
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const Entry& e, std::string_view k) { return ComparePakNames(e.name, k) < 0; });
    if (it == entries_.end() || ComparePakNames(it->name, key) != 0) return false;
    index = static_cast<std::size_t>(it - entries_.begin());
    return true;
}

bool PakArchive::StartEntry(const Entry& e)
{
    // One read of the local header and the bytes behind it, as long as the local header is as
    // long as the directory's record says (it nearly always is): a small entry takes one read,
    // or none when an earlier read brought it already.
    if (e.localOffset > fileSize_ || fileSize_ - e.localOffset < kLocalHeaderBytes) return false;
    const std::uint64_t room = fileSize_ - e.localOffset;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>({room, e.localHeaderGuess + e.compressedSize, kReadPiece}));
    const std::uint64_t bufferEnd = bufferOffset_ + bufferFilled_;
    if (e.localOffset < bufferOffset_ || e.localOffset + want > bufferEnd) {
        // Entries read in the order they are stored (a directory loaded name by name from an
        // archive packed the same way) read ahead: one read then serves the next few dozen
        // small entries. Others read only what they need.
        const bool inOrder = e.localOffset >= lastEntryEnd_ && e.localOffset - lastEntryEnd_ < kReadAhead;
        const std::size_t n =
            inOrder ? static_cast<std::size_t>(std::min<std::uint64_t>(room, std::max(want, kReadAhead))) : want;
        if (readBuffer_.size() < n) readBuffer_.resize(std::max(n, std::min(readBuffer_.size() * 2, kReadPiece)));
        bufferOffset_ = e.localOffset;
        bufferFilled_ = PositionedRead(readBuffer_.data(), n, e.localOffset);
        if (bufferFilled_ < want) {
            bufferFilled_ = 0;
            return false;
        }
    }
    const unsigned char* local = readBuffer_.data() + (e.localOffset - bufferOffset_);
    if (Le32(local) != kLocalHeaderSignature) return false;
    const std::uint64_t header = kLocalHeaderBytes + Le16(local + 26) + Le16(local + 28);
    if (header > room || room - header < e.compressedSize) return false; // the data runs past the end
    const std::uint64_t dataStart = e.localOffset + header;
    lastEntryEnd_ = dataStart + e.compressedSize;
    const std::uint64_t end = bufferOffset_ + bufferFilled_;
    if (dataStart < end) {
        readAt_ = static_cast<std::size_t>(dataStart - bufferOffset_);
        readEnd_ = static_cast<std::size_t>(std::min(end, lastEntryEnd_) - bufferOffset_);
    } else {
        readAt_ = readEnd_ = 0; // a local header longer than what was read: the bytes come later
    }
    dataOffset_ = dataStart + (readEnd_ - readAt_);
    return true;
}

bool PakArchive::ReadMore(std::uint64_t left)
{
    if (readBuffer_.size() < kReadPiece && left > readBuffer_.size())
        readBuffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left, kReadPiece)));
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, readBuffer_.size()));
    bufferOffset_ = dataOffset_;
    bufferFilled_ = n == 0 ? 0 : PositionedRead(readBuffer_.data(), n, dataOffset_);
    if (n == 0 || bufferFilled_ != n) {
        bufferFilled_ = 0;
        return false;
    }
    dataOffset_ += n;
    readAt_ = 0;
    readEnd_ = n;
    return true;
}

bool PakArchive::CopyStored(const Entry& e, EntryBlock& data)
{
    const std::size_t size = static_cast<std::size_t>(e.compressedSize);
    TakeSpareEntryBlock(data, size);
    data.Resize(size);
    // What the first read brought, then the rest straight into the block.
    const std::size_t first = std::min(size, readEnd_ - readAt_);
    if (first > 0) std::memcpy(data.Data(), readBuffer_.data() + readAt_, first);
    const std::size_t rest = size - first;
    return rest == 0 || PositionedRead(data.Data() + first, rest, dataOffset_) == rest;
}

bool PakArchive::Inflate(const Entry& e, EntryBlock& data, std::uint32_t& crc)
{
    if (!inflater_) {
        auto* zs = new z_stream{};
        if (inflateInit2(zs, -MAX_WBITS) != Z_OK) {
            delete zs;
            return false;
        }
        inflater_ = zs;
    } else if (inflateReset(Inflater(inflater_)) != Z_OK) {
        return false;
    }
    z_stream& zs = *Inflater(inflater_);
    std::uint64_t unread = e.compressedSize - (readEnd_ - readAt_); // not yet read from the file
    const std::uint64_t size = e.uncompressedSize;
    std::uint64_t have = 0;
    uLong sum = crc32_z(0L, nullptr, 0);
    // Entries of a plausible size inflate into a block of their size; a larger claim grows the
    // block only as the bytes arrive. Once the claimed bytes are there, output goes to one spare
    // byte: a stream that still gives one more byte claims too little.
    const std::size_t first = static_cast<std::size_t>(std::min(size, kWholeBlock));
    TakeSpareEntryBlock(data, first);
    data.Resize(first);
    unsigned char spareByte;
    int status = Z_OK;
    for (;;) {
        if (readAt_ == readEnd_ && unread > 0) {
            if (!ReadMore(unread)) return false;
            unread -= readEnd_;
        }
        if (have == data.Size() && have < size) data.Resize(static_cast<std::size_t>(std::min(size, have * 2)));
        const bool full = have == size;
        const uInt inChunk = static_cast<uInt>(readEnd_ - readAt_);
        const uInt outChunk = full ? 1u : static_cast<uInt>(std::min<std::uint64_t>(data.Size() - have, 1u << 30));
        zs.next_in = readBuffer_.data() + readAt_;
        zs.avail_in = inChunk;
        zs.next_out = full ? &spareByte : data.Data() + have;
        zs.avail_out = outChunk;
        status = inflate(&zs, Z_NO_FLUSH);
        const uInt used = inChunk - zs.avail_in, made = outChunk - zs.avail_out;
        readAt_ += used;
        if (full && made > 0) return false; // more than claimed
        if (made > 0) sum = crc32_z(sum, data.Data() + have, made);
        have += made;
        if (status != Z_OK || (used == 0 && made == 0)) break;
    }
    crc = static_cast<std::uint32_t>(sum);
    return status == Z_STREAM_END && have == size;
}

bool PakArchive::ReadWholeEntry(const char* entryName, EntryBlock& data, bool* corrupt)
{
    if (corrupt) *corrupt = false;
    if (fd_ < 0 || !entryName) return false;
    std::size_t index;
    if (!FindEntry(entryName, index)) return false;
    lastFound_ = index;
    const Entry& e = entries_[index];
    auto damaged = [&]() {
        if (corrupt) *corrupt = true;
        data.Clear();
        return false;
    };

    // Check the sizes the directory claims before allocating anything.
    if (e.method != 0 && e.method != Z_DEFLATED) return damaged();
    if (e.compressedSize > fileSize_) return damaged();
    if (e.method == 0 && e.uncompressedSize != e.compressedSize) return damaged();
    if (e.uncompressedSize > e.compressedSize * kMaxDeflateRatio + kDeflateSlack) return damaged();
    if (e.uncompressedSize > static_cast<std::uint64_t>(LLONG_MAX)) return damaged();
    if (e.uncompressedSize > maxEntrySize_) {
        traceLog->Printf("Pak entry %s in %s inflates to %llu bytes, more than the %llu allowed\n", e.name.c_str(),
                         name_.c_str(), static_cast<unsigned long long>(e.uncompressedSize),
                         static_cast<unsigned long long>(maxEntrySize_));
        return damaged();
    }

    std::uint32_t crc = 0;
    try {
        if (!StartEntry(e)) return damaged();
        if (e.method == 0) {
            if (!CopyStored(e, data)) return damaged();
            if (data.Size() > 0) crc = static_cast<std::uint32_t>(crc32_z(0L, data.Data(), data.Size()));
        } else if (!Inflate(e, data, crc)) {
            return damaged();
        }
    } catch (const std::bad_alloc&) {
        ThrowError(kErrorOutOfMemory, "Not enough memory!");
    }
    if (crc != e.crc) return damaged();
    return true;
}

bool PakArchive::OpenEntry(const char* entryName)
{
    entryOpen_ = false;
    openPosition_ = 0;
    if (!ReadWholeEntry(entryName, open_, nullptr)) return false;
    entryOpen_ = true;
    return true;
}

std::uint64_t PakArchive::EntrySize() const
{
    return lastFound_ < entries_.size() ? entries_[lastFound_].uncompressedSize : 0;
}

long long PakArchive::ReadEntry(void* buffer, long long n)
{
    if (!entryOpen_) return -1;
    if (n <= 0) return 0;
    const std::size_t take =
        static_cast<std::size_t>(std::min<long long>(n, static_cast<long long>(open_.Size() - openPosition_)));
    if (take > 0) std::memcpy(buffer, open_.Data() + openPosition_, take);
    openPosition_ += take;
    return static_cast<long long>(take);
}

bool PakArchive::CloseEntry()
{
    const bool was = entryOpen_;
    entryOpen_ = false;
    open_.Free();
    return was;
}

// ---------------------------------------------------------------- PakSystem

PakSystem::~PakSystem() { UnmountAll(); }

void PakSystem::ReadCdPath(const char* settingValue, int argc, const char* const* argv)
{
    cdPath_ = settingValue ? settingValue : "";
    for (int i = 1; argv && i < argc; ++i) {
        if (argv[i] && EqualNoCase(argv[i], "-cd")) {
            if (i + 1 < argc && argv[i + 1]) cdPath_ = argv[i + 1];
            break;
        }
    }
}

void PakSystem::ReadCdPath()
{
    // The stored value is only read: a missing key is not created just to look into it.
    std::string stored;
    const bool haveStored = platform::ProgramSettings().ReadString("Software\\Tolvaren\\Kesh", "CD", &stored);
    cdPath_ = haveStored ? stored : std::string();
    const int i = FindOption("-cd");
    if (i > 0 && i + 1 < commandArgc && CommandArg(i + 1)) cdPath_ = CommandArg(i + 1);
}

bool PakSystem::IsMounted(const char* fileName) const
{
    if (!fileName) return false;
    for (const auto& a : archives_)
        if (ComparePakNames(a->Name(), fileName) == 0) return true;
    return false;
}

bool PakSystem::Mount(const char* fileName, bool playersPlace)
{
    if (!fileName) return false;
    if (IsMounted(fileName)) return true;
    auto archive = std::make_unique<PakArchive>();
    archive->SetMaxEntrySize(maxEntrySize_);
    if (!archive->BuildIndex(fileName, playersPlace)) {
        traceLog->Printf("Pak archive could not be opened: %s\n", fileName);
        return false;
    }
    archives_.push_back(std::move(archive));
    return true;
}

void PakSystem::UnmountAll() { archives_.clear(); }

int PakSystem::FindInArchives(const std::string& normalisedPath, std::size_t first, EntryBlock& data)
{
    const std::string path = SearchForm(normalisedPath);
    for (std::size_t i = first; i < archives_.size(); ++i) {
        PakArchive& a = *archives_[i];
        const std::string& name = a.Name();
        std::string entry = path;
        const std::size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot < path.size() && path[dot] == '\\' &&
            StartsWithNoCase(path, std::string_view(name).substr(0, dot)))
            entry = path.substr(dot + 1);
        bool corrupt = false;
        if (a.ReadWholeEntry(entry.c_str(), data, &corrupt)) return 1;
        if (corrupt) {
            traceLog->Printf("Damaged entry %s in pak archive %s\n", entry.c_str(), name.c_str());
            return -1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- PakFile

namespace {
const unsigned char kEmptyEntry[1] = {0};
}

PakFile::~PakFile() { PakFile::Close(); }

void PakFile::Close()
{
    FileStream::Close();
    GiveBackEntryBlock(block_);
}

int PakFile::Open(const char* path, char mode)
{
    Close();
    if (!path) {
        SetError(kStreamOpenError);
        return state_;
    }
    const std::string normalised = NormalisePakPath(path);
    FileStream::Open(normalised.c_str(), mode);
    // Only a name that is missing inside the roots is looked for in the archives: a path refused
    // for where it leads is not looked up anywhere.
    if (state_ == kStreamOk || mode != 'r' || OpenResult() != platform::DataOpen::kMissing) return state_;

    PakSystem& sys = *system_;
    auto serve = [&]() {
        // OpenMemory closes first (which gives block_ back): keep the entry aside meanwhile.
        // Moving the block keeps its bytes where they are, so the stream's pointer stays valid.
        EntryBlock entry = std::move(block_);
        OpenMemory(entry.Size() == 0 ? static_cast<const void*>(kEmptyEntry) : entry.Data(), entry.Size());
        block_ = std::move(entry);
        openResult_ = platform::DataOpen::kOpened;
        return state_;
    };
    auto fail = [&]() {
        GiveBackEntryBlock(block_);
        SetError(kStreamOpenError, normalised.c_str());
        return state_;
    };

    int found = sys.FindInArchives(normalised, 0, block_);
    if (found > 0) return serve();
    if (found < 0) return fail();

    // Mount on demand: the first prefix directory of the path that has an archive.
    const std::string search = SearchForm(normalised);
    const std::size_t noted = sys.ArchiveCount();
    for (std::size_t b = search.find('\\'); b != std::string::npos; b = search.find('\\', b + 1)) {
        if (b == 0) continue;
        const std::string prefix = search.substr(0, b);
        const std::string archive = prefix + ".pak";
        if (sys.IsMounted(archive.c_str())) return fail(); // its entries were searched already
        auto mountParts = [&]() {
            for (int k = 9; k >= 1; --k) {
                char ext[16]; // room for any int: at -O1 the compiler does not bound k
                std::snprintf(ext, sizeof ext, ".p%02d", k);
                const std::string part = prefix + ext;
                if (FileExists(part.c_str())) sys.Mount(part.c_str());
            }
        };
        if (FileExists(archive.c_str())) {
            mountParts();
            sys.Mount(archive.c_str());
        } else if (!sys.CdPath().empty() && IsRegularFileAt(platform::ResolvePath(sys.CdPath() + "\\" + archive))) {
            mountParts(); // parts come from the working directory only
            const std::size_t before = sys.ArchiveCount();
            sys.Mount((sys.CdPath() + "\\" + archive).c_str(), true);
            // Known by its local name, so the stem test matches paths below the prefix.
            if (sys.ArchiveCount() > before) sys.Archive(sys.ArchiveCount() - 1).SetName(archive);
        } else {
            continue;
        }
        found = sys.FindInArchives(normalised, noted, block_);
        if (found > 0) return serve();
        return fail();
    }
    return fail();
}
