#include "core/io/PakSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include <minizip/unzip.h>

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

unzFile Zip(void* p) { return static_cast<unzFile>(p); }

// The largest expansion deflate can give (a little over 1032:1), with room for tiny entries.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
constexpr std::uint64_t kDeflateSlack = 1024;
// The first block an entry is read into; larger entries double it as their bytes arrive.
constexpr std::uint64_t kFirstBlock = 1 << 20;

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

bool FileExists(const char* path)
{
    if (!path || !*path) return false;
    // A FIFO or device by the name of an archive is no file: refused without waiting in open.
    const int fd = platform::OpenRegularForRead(platform::ResolvePath(path));
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// ---------------------------------------------------------------- PakArchive

PakArchive::~PakArchive() { Close(); }

void PakArchive::Close()
{
    if (zip_) {
        unzCloseCurrentFile(Zip(zip_));
        unzClose(Zip(zip_));
        zip_ = nullptr;
    }
    entries_.clear();
    lastFound_ = static_cast<std::size_t>(-1);
    fileSize_ = 0;
}

bool PakArchive::BuildIndex(const char* fileName)
{
    Close();
    if (!fileName) return false;
    const std::string native = platform::ResolvePath(fileName);
    struct stat st {};
    if (stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    unzFile zf = unzOpen64(native.c_str());
    if (!zf) return false;
    zip_ = zf;
    fileSize_ = static_cast<std::uint64_t>(st.st_size);
    name_ = fileName;

    unz_global_info64 global {};
    if (unzGetGlobalInfo64(zf, &global) != UNZ_OK) {
        Close();
        return false;
    }
    // Each central directory record takes at least 46 bytes: a larger count is a lie.
    const std::uint64_t maxEntries = fileSize_ / 46;
    const std::uint64_t count = std::min<std::uint64_t>(global.number_entry, maxEntries);
    entries_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, 65536)));

    int err = unzGoToFirstFile(zf);
    std::vector<char> nameBuf;
    for (std::uint64_t i = 0; i < count && err == UNZ_OK; ++i) {
        unz_file_info64 info {};
        if (unzGetCurrentFileInfo64(zf, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        nameBuf.assign(static_cast<std::size_t>(info.size_filename) + 1, '\0'); // at most 65536
        if (unzGetCurrentFileInfo64(zf, &info, nameBuf.data(), static_cast<uLong>(nameBuf.size()), nullptr, 0,
                                    nullptr, 0) != UNZ_OK)
            break;
        unz64_file_pos pos {};
        if (unzGetFilePos64(zf, &pos) != UNZ_OK) break;
        Entry e;
        e.name.assign(nameBuf.data(), std::strlen(nameBuf.data()));
        std::replace(e.name.begin(), e.name.end(), '/', '\\');
        e.posInDir = pos.pos_in_zip_directory;
        e.ordinal = pos.num_of_file;
        e.compressedSize = info.compressed_size;
        e.uncompressedSize = info.uncompressed_size;
        e.crc = static_cast<std::uint32_t>(info.crc);
        e.method = static_cast<int>(info.compression_method);
        entries_.push_back(std::move(e));
        err = unzGoToNextFile(zf);
    }
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return ComparePakNames(a.name, b.name) < 0; });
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

bool PakArchive::OpenEntry(const char* entryName)
{
    if (!zip_ || !entryName) return false;
    std::size_t index;
    if (!FindEntry(entryName, index)) return false;
    lastFound_ = index;
    const Entry& e = entries_[index];
    unz64_file_pos pos {};
    pos.pos_in_zip_directory = e.posInDir;
    pos.num_of_file = e.ordinal;
    if (unzGoToFilePos64(Zip(zip_), &pos) != UNZ_OK) return false;
    unz_file_info64 info {};
    if (unzGetCurrentFileInfo64(Zip(zip_), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    return unzOpenCurrentFile(Zip(zip_)) == UNZ_OK;
}

std::uint64_t PakArchive::EntrySize() const
{
    return lastFound_ < entries_.size() ? entries_[lastFound_].uncompressedSize : 0;
}

long long PakArchive::ReadEntry(void* buffer, long long n)
{
    if (!zip_ || n <= 0) return 0;
    long long done = 0;
    while (done < n) {
        const unsigned chunk = static_cast<unsigned>(std::min<long long>(n - done, 1 << 30));
        const int r = unzReadCurrentFile(Zip(zip_), static_cast<unsigned char*>(buffer) + done, chunk);
        if (r < 0) return -1;
        if (r == 0) break;
        done += r;
    }
    return done;
}

bool PakArchive::CloseEntry()
{
    if (!zip_) return true;
    return unzCloseCurrentFile(Zip(zip_)) == UNZ_OK;
}

bool PakArchive::ReadWholeEntry(const char* entryName, std::vector<unsigned char>& data, bool* corrupt)
{
    if (corrupt) *corrupt = false;
    if (!zip_ || !entryName) return false;
    std::size_t index;
    if (!FindEntry(entryName, index)) return false;
    const Entry& e = entries_[index];
    auto damaged = [&]() {
        if (corrupt) *corrupt = true;
        data.clear();
        return false;
    };

    // Check the sizes the directory claims before allocating anything.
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

    if (!OpenEntry(entryName)) return damaged();
    const std::uint64_t size = e.uncompressedSize;
    std::uint64_t have = 0;
    bool readOk = true;
    try {
        // The block grows with the bytes that really arrive, up to the claimed size: a damaged
        // directory that claims far more than the entry holds costs no more memory than the
        // entry truly inflates to.
        data.resize(static_cast<std::size_t>(std::min(size, kFirstBlock)));
        for (;;) {
            if (have == data.size()) {
                if (have == size) break;
                data.resize(static_cast<std::size_t>(std::min(size, have * 2)));
            }
            const long long got = ReadEntry(data.data() + have, static_cast<long long>(data.size() - have));
            if (got < 0) readOk = false;
            if (got <= 0) break;
            have += static_cast<std::uint64_t>(got);
        }
    } catch (const std::bad_alloc&) {
        CloseEntry();
        ThrowError(kErrorOutOfMemory, "Not enough memory!");
    }
    unsigned char extra;
    // The entry must hold exactly the claimed bytes: fewer is a truncated entry, more a lie.
    const bool sizeOk = readOk && have == size && ReadEntry(&extra, 1) == 0;
    const bool crcOk = CloseEntry(); // reports a CRC mismatch once every byte was read
    if (!sizeOk || !crcOk) return damaged();
    return true;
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

bool PakSystem::Mount(const char* fileName)
{
    if (!fileName) return false;
    if (IsMounted(fileName)) return true;
    auto archive = std::make_unique<PakArchive>();
    archive->SetMaxEntrySize(maxEntrySize_);
    if (!archive->BuildIndex(fileName)) {
        traceLog->Printf("Pak archive could not be opened: %s\n", fileName);
        return false;
    }
    archives_.push_back(std::move(archive));
    return true;
}

void PakSystem::UnmountAll() { archives_.clear(); }

int PakSystem::FindInArchives(const std::string& normalisedPath, std::size_t first, std::vector<unsigned char>& data)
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

// ---------------------------------------------------------------- PakFile::Open

namespace {
const unsigned char kEmptyEntry[1] = {0};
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
    if (state_ == kStreamOk || mode != 'r') return state_;

    PakSystem& sys = *system_;
    auto serve = [&]() {
        // OpenMemory closes first (which frees block_): keep the entry aside meanwhile. Moving a
        // vector keeps its buffer, so the stream's pointer stays valid.
        std::vector<unsigned char> entry = std::move(block_);
        OpenMemory(entry.empty() ? static_cast<const void*>(kEmptyEntry) : entry.data(), entry.size());
        block_ = std::move(entry);
        return state_;
    };
    auto fail = [&]() {
        std::vector<unsigned char>().swap(block_);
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
                char ext[8];
                std::snprintf(ext, sizeof ext, ".p%02d", k);
                const std::string part = prefix + ext;
                if (FileExists(part.c_str())) sys.Mount(part.c_str());
            }
        };
        if (FileExists(archive.c_str())) {
            mountParts();
            sys.Mount(archive.c_str());
        } else if (!sys.CdPath().empty() && FileExists((sys.CdPath() + "\\" + archive).c_str())) {
            mountParts(); // parts come from the working directory only
            const std::size_t before = sys.ArchiveCount();
            sys.Mount((sys.CdPath() + "\\" + archive).c_str());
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
