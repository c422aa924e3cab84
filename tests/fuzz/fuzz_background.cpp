// Fuzz target: background description files, read in a private game directory that holds a few
// pictures, a tiled file and a sub-background for the input to name. Faults are the file's errors
// (engine errors with a message) that leave nothing of the file behind; an assertion, a crash, a
// hang, a huge allocation or endless nesting is a fault of the engine.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "core/base/Exception.h"
#include "graphics/Background.h"
#include "graphics/ScreenGrid.h"
#include "graphics/TiledBackground.h"
#include "platform/PathResolver.h"
#include "tests/fuzz/fuzz_core_common.h"
#include "tests/fuzz/fuzz_image_common.h"
#include "tests/graphics/BackgroundFixtures.h"

namespace {

std::set<std::string> fixedFiles;

// The private game directory (the working directory stays where the fuzzer was started).
const std::string& GameDir() { return fuzzcore::WorkDir("background"); }

void Fixture(const std::string& name, const std::string& bytes)
{
    fuzzcore::WriteInput(GameDir() + "/" + name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    fixedFiles.insert(name);
}

// Files a description made (tiled files built from the sources) are removed after each input.
void RemoveMadeFiles()
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(GameDir(), ec)) {
        const std::string name = entry.path().filename().string();
        if (!fixedFiles.count(name)) std::filesystem::remove_all(entry.path(), ec);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    platform::SetGameDirectory(GameDir());
    Fixture("p.tga", bkgfix::ColourTga(20, 10, [](int x, int) { return 0x10203u * static_cast<std::uint32_t>(x); }));
    Fixture("p_g.tga", bkgfix::DepthTga(20, 10, [](int x, int y) { return static_cast<std::uint32_t>(x * 7 + y); }));
    Fixture("q.tga", bkgfix::ColourTga(8, 6, [](int, int) { return 0x808080u; }));
    Fixture("sub.txt", "bitmap q.tga\nsx 8\nsy 6\n");
    Fixture("t.bkg", bkgfix::TiledHeader(70, 10, 64, 64, 2, 1) + std::string(2 * (64 * 64 * 4 + 40), '\x01'));
    Fixture("t8.bkg", bkgfix::TiledHeader(8, 8, 8, 8, 1, 1) + std::string(8 * 8 * 4 + 40, '\x01'));
    fuzzimage::WriteSeeds(
        {"bitmap p.tga\ngradient p_g.tga\ncamera\n pos 0 0 10\n aim 0 0 0\n p0 0 0 9\n p1 1 0 9\n p2 0 1 9\n"
         " dist 100\nend\nscale 2\nadjustfcp 1\n",
         "background -h t.bkg\naddbkg sub.txt\nbkgpos 0\nbkgpos 1\n", "background p.bkg\n",
         "sx 640\nsy 480\ncamera\nparallel\nrx 30\nry 45\ncb 10\ncf 1\nend\n", "trn \"town\"\norigin 1 2 3\n",
         "addbkg sub.txt\naddbkg sub.txt\nbkgpos 2\n",
         // Found: tiles cut for another grid, and a parallel view without its size, were failed
         // assertions, which no script's load could answer.
         "background t8.bkg\n", "camera\nparallel\nend\n"},
        "desc");
    screen.Init(64, 64);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!fuzzcore::WriteInput(GameDir() + "/input.txt", data, size)) return 0;
    Background bkg;
    try {
        bkg.Load("input.txt");
    } catch (const Exception& e) {
        // A damaged description is the file's error, and nothing of it stays.
        if (!IsFileFault(e)) std::abort();
        if (bkg.bitmap || bkg.zBuf || bkg.HasTiles() || !bkg.subs.empty() || !bkg.descPath.empty()) std::abort();
    }
    bkg.Free();
    RemoveMadeFiles();
    return 0;
}
