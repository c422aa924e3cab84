// Reading data files against their floors in the same run (see BenchRatio.h):
//   SmallPakEntries  1000 small deflated entries opened and read whole through PakFile, against
//                    zlib inflating the same compressed bytes (already in memory) and their CRC.
//   BigPakEntry      one 3 MB deflated entry, the same way.
//   PlainFiles       1000 small plain files opened by data path, read whole and closed through
//                    FileStream, against POSIX open/read/close of the native paths.
// The files are written first and left alone for a moment, as a game's data directory is.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include "bench/BenchRatio.h"
#include "core/io/PakSystem.h"
#include "core/io/Stream.h"
#include "tests/TestUtil.h"
#include "tests/core/io/ZipFixture.h"

namespace {

constexpr int kSmallCount = 1000;

std::string SmallText(int i)
{
    std::string s;
    for (int line = 0; s.size() < 1500 + static_cast<std::size_t>(i % 7) * 150; ++line)
        s += "entry " + std::to_string(i) + " line " + std::to_string(line) +
             ": value = " + std::to_string((i * 7919 + line * 104729) % 100003) + "\n";
    return s;
}

std::string BigData()
{
    // Picture-like bytes: smooth runs with noise, about 2:1 under deflate.
    std::string s(3u << 20, '\0');
    std::uint32_t x = 1;
    for (std::size_t i = 0; i < s.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        s[i] = static_cast<char>((i / 64 % 200) + (x >> 29));
    }
    return s;
}

struct Files {
    testutil::TempDir dir;
    std::vector<std::string> small;    // the entries' contents
    std::vector<std::string> smallRaw; // their deflated bytes
    std::string big, bigRaw;
    std::vector<std::string> entryPaths; // data paths
    std::vector<std::string> plainPaths; // data paths of the plain files
    std::vector<std::string> nativePaths;

    Files()
    {
        std::vector<ziptest::Entry> entries;
        for (int i = 0; i < kSmallCount; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "e%04d.txt", i);
            small.push_back(SmallText(i));
            smallRaw.push_back(ziptest::RawDeflate(small.back()));
            entries.emplace_back(std::string("text/") + name, small.back());
            entryPaths.push_back(std::string("data\\text\\") + name);
            std::snprintf(name, sizeof name, "f%04d.txt", i);
            testutil::WriteFile(dir / (std::string("plain/") + name), small.back());
            plainPaths.push_back(std::string("plain\\") + name);
            nativePaths.push_back(std::string("plain/") + name);
        }
        ziptest::MakeZip(dir / "data.pak", entries);
        big = BigData();
        bigRaw = ziptest::RawDeflate(big);
        ziptest::MakeZip(dir / "big.pak", {{"big.bin", big}});
        // Directory listings read within a moment of a change are read again on every lookup:
        // let the directories settle as a game's data directory has.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
};

Files& TheFiles()
{
    static Files* files = new Files();
    return *files;
}

// The floor of an entry: one reused inflater, output into a block of the known size, and a CRC.
class Inflater {
public:
    Inflater() { inflateInit2(&zs_, -MAX_WBITS); }
    ~Inflater() { inflateEnd(&zs_); }
    uLong Run(const std::string& raw, std::vector<unsigned char>& out)
    {
        inflateReset(&zs_);
        zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
        zs_.avail_in = static_cast<uInt>(raw.size());
        zs_.next_out = out.data();
        zs_.avail_out = static_cast<uInt>(out.size());
        inflate(&zs_, Z_FINISH);
        return crc32_z(0L, out.data(), zs_.total_out);
    }

private:
    z_stream zs_{};
};

void InflateFloor(benchmark::State& state, bool bigEntry)
{
    Files& f = TheFiles();
    Inflater inflater;
    std::vector<unsigned char> out(f.big.size());
    for (auto _ : state) {
        if (bigEntry) {
            benchmark::DoNotOptimize(inflater.Run(f.bigRaw, out));
        } else {
            for (int i = 0; i < kSmallCount; ++i) benchmark::DoNotOptimize(inflater.Run(f.smallRaw[i], out));
        }
    }
}

void PakEntries(benchmark::State& state, bool bigEntry)
{
    Files& f = TheFiles();
    testutil::ScopedCwd cwd(f.dir.path());
    PakSystem sys;
    std::vector<unsigned char> out(f.big.size());
    auto readOne = [&](const char* path) {
        PakFile file(sys);
        if (file.Open(path) != kStreamOk) return false;
        const auto size = static_cast<std::size_t>(file.Size());
        return file.Read(out.data(), size);
    };
    for (auto _ : state) {
        bool ok = true;
        if (bigEntry)
            ok = readOne("big\\big.bin");
        else
            for (int i = 0; i < kSmallCount; ++i) ok &= readOne(f.entryPaths[i].c_str());
        if (!ok) {
            state.SkipWithError("an entry did not read");
            return;
        }
    }
}

void PlainFloor(benchmark::State& state)
{
    Files& f = TheFiles();
    testutil::ScopedCwd cwd(f.dir.path());
    std::vector<char> out(1 << 16);
    for (auto _ : state) {
        for (int i = 0; i < kSmallCount; ++i) {
            const int fd = ::open(f.nativePaths[i].c_str(), O_RDONLY | O_CLOEXEC);
            benchmark::DoNotOptimize(::read(fd, out.data(), out.size()));
            ::close(fd);
        }
    }
}

void PlainStreams(benchmark::State& state)
{
    Files& f = TheFiles();
    testutil::ScopedCwd cwd(f.dir.path());
    std::vector<char> out(1 << 16);
    for (auto _ : state) {
        for (int i = 0; i < kSmallCount; ++i) {
            FileStream file;
            if (file.Open(f.plainPaths[i].c_str()) != kStreamOk ||
                !file.Read(out.data(), static_cast<std::size_t>(file.Size()))) {
                state.SkipWithError("a file did not read");
                return;
            }
        }
    }
}

void Register()
{
    auto add = [](const char* name, auto fn) {
        benchmark::RegisterBenchmark(name, fn)->UseRealTime()->Unit(benchmark::kMillisecond);
    };
    add("SmallPakEntries/floor", [](benchmark::State& s) { InflateFloor(s, false); });
    add("SmallPakEntries/engine", [](benchmark::State& s) { PakEntries(s, false); });
    add("BigPakEntry/floor", [](benchmark::State& s) { InflateFloor(s, true); });
    add("BigPakEntry/engine", [](benchmark::State& s) { PakEntries(s, true); });
    add("PlainFiles/floor", PlainFloor);
    add("PlainFiles/engine", PlainStreams);
}

const int registered = (Register(), 0);

} // namespace

KESH_BENCH_MAIN()
