// Fuzz target for a location's object-list (".dyn") file: the input is the file's text, read
// into a registry whose "object3d" class is the small test object (two definition files exist in
// a private game directory). Whatever the text, reading never crashes, hangs or ends the program;
// it registers at most one object per entry, and what it registered writes out and reads back as
// the same objects.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/Exception.h"
#include "core/text/Parcon.h"
#include "fuzz_core_common.h"
#include "objects/ObjectRegistry.h"
#include "platform/PathResolver.h"
#include "tests/objects/ObjectsTestUtil.h"

namespace {

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The objects of one read, or -1 when the text is not a definition file at all.
int ReadInto(ObjectRegistry& registry, const std::string& text)
{
    Parcon parser;
    try {
        parser.ParseMemory(text.data(), text.size(), "fuzz.dyn");
    } catch (const Exception&) {
        return -1; // the parser's own refusal (includes nested too deep ...)
    }
    return parser.Root() ? registry.ReadEntries(*parser.Root()) : -1;
}

int CountEntries(const std::string& text)
{
    int n = 0;
    for (std::size_t at = text.find("obj"); at != std::string::npos; at = text.find("obj", at + 1)) ++n;
    return n;
}

// Seeds made the way the game writes the file: a registry of placed objects written out, plus
// the damaged forms a reader meets.
void WriteSeeds(const char* dir)
{
    ObjectRegistry registry;
    for (int i = 0; i < 3; ++i) {
        auto* o = static_cast<objtest::TestObject*>(
            CreateGameObject(registry, i % 2 ? "data\\lamp.object3d" : "data\\crate.object3d", nullptr, true));
        if (o) o->position = Vector3(static_cast<float>(i), 0.5f, -2.0f);
    }
    const std::string written = registry.WriteText();
    const std::string seeds[] = {
        written,
        "(obj \"data\\crate.object3d\" (id) (pos 1) 7 x)\n(obj)\n(OBJ \"data\\lamp.object3d\")\n",
        "(obj \"data\\missing.object3d\" (id 3))\n(obj \"..\\out.object3d\")\n(obj \"data\\crate.chest\")\n",
        "(obj \"data\\lamp.object3d\" (pos 1e30 -1e30 nan) (id -99999999999))\n(obj (obj (obj)))\n",
    };
    for (std::size_t i = 0; i < sizeof seeds / sizeof seeds[0]; ++i)
        WriteFile(std::string(dir) + "/dyn_" + std::to_string(i), seeds[i]);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string& dir = fuzzcore::WorkDir("object_list");
    std::filesystem::create_directories(dir + "/data");
    WriteFile(dir + "/data/crate.object3d", "(name \"Crate\")\n(renderLast 1)\n");
    WriteFile(dir + "/data/lamp.object3d", "(name \"Lamp\")\n");
    platform::SetGameDirectory(dir);
    SetGameObjectMaker("object3d", objtest::MakeTestObject);
    if (const char* seeds = std::getenv("FUZZ_WRITE_SEEDS")) WriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ObjectRegistry registry;
    const int made = ReadInto(registry, text);
    if (made < 0) return 0;
    if (made != registry.ObjectCount() || made > CountEntries(text)) std::abort();
    // What was read writes out and reads back as the same number of objects.
    const std::string written = registry.WriteText();
    ObjectRegistry again;
    if (ReadInto(again, written) != made) std::abort();
    return 0;
}
