// The main of the fuzz smoke program, built with the normal compiler: runs one fuzz target's
// LLVMFuzzerTestOneInput over its seeds and over inputs derived from them, so the test suite
// catches a target that crashes, hangs or no longer builds without a second, instrumented build.
// Every target is in the one program (SmokeTargets.h); the first argument names the one to run.
//
//   fuzz_smoke <target> [DIR...]
//
// The seeds are the files of every DIR given (the corpora made from code by the seed tools) and
// the ones the target writes itself when it has an LLVMFuzzerInitialize (FUZZ_WRITE_SEEDS). Each
// seed also runs truncated, with bytes flipped and with bytes repeated; a fixed number of
// generated blocks runs after them. The generator has a fixed start, so a failure repeats.
// A crash is the failure (the process dies), and so is a target that leaves the working
// directory elsewhere or leaves anything in the temporary directory when the process ends (the
// driver gives it one of its own as TMPDIR). A target without seeds runs the generated inputs
// only, and says so.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "tests/fuzz/SmokeTargets.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int kMutationsPerSeed = 24;
constexpr int kGeneratedBlocks = 128;

std::size_t runs = 0;
const SmokeTarget* target = nullptr;

// The working directory the driver was started in. libFuzzer reads and writes its corpus and
// artifacts by the paths given on its command line, relative ones included, after each input: a
// target that changes the working directory makes it lose them, so that is a failure too.
fs::path StartDirectory()
{
    static const fs::path start = fs::current_path();
    return start;
}

void Run(const Bytes& input)
{
    // A copy of exactly the input's size, so that a read past the end is one past the block.
    const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[input.size() ? input.size() : 1]);
    std::copy(input.begin(), input.end(), copy.get());
    target->testOneInput(copy.get(), input.size());
    ++runs;
    std::error_code ec;
    if (fs::current_path(ec) != StartDirectory()) {
        std::fprintf(stderr, "the target changed the working directory (from %s): relative corpus paths break\n",
                     StartDirectory().c_str());
        std::abort();
    }
}

// The temporary directory the target sees, made before any of the target's statics: its check
// runs at exit after their destructors, which is where a target removes its work directory.
fs::path scratch;

void CheckScratchLeftEmpty()
{
    std::error_code ec;
    std::string left;
    for (const auto& entry : fs::directory_iterator(scratch, ec)) left += " " + entry.path().filename().string();
    fs::remove_all(scratch, ec);
    if (!left.empty()) {
        std::fprintf(stderr, "the target left in the temporary directory:%s\n", left.c_str());
        std::_Exit(1);
    }
}

void GiveScratch()
{
    std::string tmpl = (fs::temp_directory_path() / "kesh_smoke_tmp_XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    scratch = tmpl;
    setenv("TMPDIR", tmpl.c_str(), 1);
    std::atexit(CheckScratchLeftEmpty);
}

void ReadDirectory(const fs::path& dir, std::vector<Bytes>& seeds)
{
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
}

// The seeds the target writes itself, read back from a private directory.
void TargetSeeds(char* argv0, std::vector<Bytes>& seeds)
{
    if (!target->initialize) return;
    std::string tmpl = (fs::temp_directory_path() / "kesh_smoke_XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return;
    setenv("FUZZ_WRITE_SEEDS", tmpl.c_str(), 1);
    int argc = 1;
    char* args[] = {argv0, nullptr};
    char** argv = args;
    target->initialize(&argc, &argv);
    unsetenv("FUZZ_WRITE_SEEDS");
    ReadDirectory(tmpl, seeds);
    std::error_code ec;
    fs::remove_all(tmpl, ec);
}

// Damaged forms of a seed: the cut-offs and flipped sizes a reader meets in broken files.
void RunMutations(const Bytes& seed, std::mt19937& random)
{
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, seed.size() / 2, seed.size() ? seed.size() - 1 : 0})
        if (cut < seed.size()) Run(Bytes(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(cut)));
    if (seed.empty()) return;
    for (int i = 0; i < kMutationsPerSeed; ++i) {
        Bytes input = seed;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int c = 0; c < changes; ++c) {
            const std::size_t at = random() % input.size();
            switch (random() % 4) {
            case 0: input[at] ^= static_cast<std::uint8_t>(1u << (random() % 8)); break;
            case 1: input[at] = 0xff; break;
            case 2: input[at] = 0; break;
            default: input[at] = static_cast<std::uint8_t>(input[at] + 1); break;
            }
        }
        Run(input);
    }
    // A stretch repeated: counts and sizes no longer match what follows.
    const std::size_t from = random() % seed.size();
    Bytes longer = seed;
    longer.insert(longer.begin() + static_cast<std::ptrdiff_t>(from), seed.begin() + static_cast<std::ptrdiff_t>(from),
                  seed.end());
    Run(longer);
}

const SmokeTarget* FindTarget(const char* name)
{
    for (std::size_t i = 0; i < kSmokeTargetCount; ++i)
        if (std::strcmp(kSmokeTargets[i].name, name) == 0) return &kSmokeTargets[i];
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    target = argc > 1 ? FindTarget(argv[1]) : nullptr;
    if (!target) {
        std::fprintf(stderr, "usage: %s <target> [seed directory...]\n", argv[0]);
        if (argc > 1) std::fprintf(stderr, "no fuzz target named '%s'; the targets:", argv[1]);
        for (std::size_t i = 0; i < kSmokeTargetCount; ++i) std::fprintf(stderr, " %s", kSmokeTargets[i].name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    GiveScratch();
    StartDirectory();
    std::vector<Bytes> seeds;
    for (int i = 2; i < argc; ++i) ReadDirectory(argv[i], seeds);
    TargetSeeds(argv[0], seeds);

    std::mt19937 random(12345);
    for (const Bytes& seed : seeds) {
        Run(seed);
        RunMutations(seed, random);
    }
    // Random blocks: half of them bytes, half of them text (most of our formats are text).
    static const char kText[] = "abcxyzXYZ_0123456789 .,-+()[]{}\"'=#;:\\/\n\t";
    for (int i = 0; i < kGeneratedBlocks; ++i) {
        Bytes block(random() % 512);
        for (auto& b : block) b = static_cast<std::uint8_t>(i % 2 ? kText[random() % (sizeof kText - 1)] : random());
        Run(block);
    }
    std::printf("%zu seed(s), %zu input(s) run\n", seeds.size(), runs);
    if (seeds.empty())
        std::fprintf(stderr, "no seeds (give seed directories or write an LLVMFuzzerInitialize): generated "
                             "inputs only\n");
    return 0;
}
