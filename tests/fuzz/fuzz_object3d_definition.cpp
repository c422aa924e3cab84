// Fuzz target for Object3D definitions and the Object3D lines of object-list files: any text is
// parsed (the parser's errors are engine exceptions with a message) and every top-level list is
// read both as a definition keyword and as an object-list keyword, then the whole text is loaded
// as a definition into a real Object3D (without a model cache, so "model" makes no model) and
// the object's own lines are written and read back into a second object. Never a crash, a hang or
// a huge allocation; the lines settle after one read-back and the object's values stay finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/Exception.h"
#include "core/text/Parcon.h"
#include "fuzz_core_common.h"
#include "objects/Object3D.h"
#include "objects/Object3DDefinition.h"
#include "platform/PathResolver.h"

namespace {

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Every top-level list read as both kinds of keyword.
void ReadEveryList(const ParconNode& root)
{
    for (std::size_t i = 1; i < root.Count(); ++i) {
        const ParconNode* list = root.At(i);
        if (!list || !list->IsList()) continue;
        try {
            ParconCursor cursor(list);
            const Object3DKeyword k = ReadObject3DKeyword(cursor);
            if (k.kind == Object3DKeyword::kParticle && k.particle.texture.empty()) std::abort();
        } catch (const Exception&) {
            // a required value missing: the definition's error
        }
        try {
            ParconCursor cursor(list);
            ReadObject3DStateKeyword(cursor);
        } catch (const Exception&) {}
    }
}

// The object's lines read into a fresh object: the position, directions and scale stay finite.
// Reading them again from that object's lines changes nothing more ("dir" recomputes the angle
// once, so the first read may differ from what was written; the second may not).
std::string ReadBack(const std::string& lines, std::int32_t id)
{
    Parcon parser;
    parser.ParseMemory(lines.data(), lines.size(), "fuzz.dyn");
    Object3D copy;
    const ParconNode* root = parser.Root();
    for (std::size_t i = 1; root && i < root->Count(); ++i) {
        ParconCursor cursor(root->At(i));
        copy.ReadStateKeyword(cursor);
    }
    if (!Finite(copy.position) || !Finite(copy.heading) || !std::isfinite(copy.scale)) std::abort();
    copy.scriptId = id;
    std::string out;
    copy.WriteState(out);
    return out;
}

void RoundTrip(const Object3D& object)
{
    std::string first;
    object.WriteState(first);
    const std::string second = ReadBack(first, object.scriptId);
    if (ReadBack(second, object.scriptId) != second) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string& dir = fuzzcore::WorkDir("object3d_definition");
    std::filesystem::create_directories(dir);
    platform::SetGameDirectory(dir);
    const char* seedDir = std::getenv("FUZZ_WRITE_SEEDS");
    if (!seedDir) return 0;
    const char* seeds[] = {
        "(model \"data\\\\models\\\\arm\\\\arm.mdf\")\n(standardAnim \"wave\")\n(shadow 2 0.5)\n(drawShadow 0)\n"
        "(transparent 1)\n(name \"waver\")\n",
        "(attachedModel \"sword.mdf\" grip hand blade 0)\n(attachedModel \"a.mdf\" b c)\n"
        "(particle sparks \"fx\\\\s.par\" hand 1 2.5 0.5)\n(particle p f b 0 1 1 tex)\n",
        "(fxStatic fire.fx 2.5 flame)\n(fxStatic fire.fx -1)\n(manipModel \"data\\\\fx\\\\a.fx\")\n"
        "(layer frozen)\n(cylinderFromPathPos 0.5)\n(cylinderFromPathPosCol 2)\n",
        " (id 4)\n (angleUp 12.500)\n (angle 33.250)\n (scale 1.500)\n (vup 0.000 1.000 0.000)\n"
        " (dir 0.600 0.000 0.800)\n (pos 10.000 -2.000 7.125)\n",
        "(shadow)\n(pos 1 2)\n(model (x))\n(dir 0 0 0)\n(angleUp 400)\n(scale 0)\n",
        // Found: an empty texture string (or one cut off by the end of the file) read as an empty
        // texture name.
        "(particle p f b 0 1 1 \"\")\n(particle spark \"fx\\\\spark.par\" hand 0 2.5 r \"",
    };
    for (std::size_t i = 0; i < sizeof seeds / sizeof seeds[0]; ++i)
        WriteFile(std::string(seedDir) + "/object3d_" + std::to_string(i), seeds[i]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        Parcon parser;
        parser.ParseMemory(text.data(), text.size(), "fuzz");
        if (parser.Root()) ReadEveryList(*parser.Root());
    } catch (const Exception&) {
        // the parser's error
    }
    const std::string file = fuzzcore::WorkDir("object3d_definition") + "/fuzz.Object3D";
    WriteFile(file, text);
    Object3D object;
    try {
        object.Load("fuzz.Object3D", false);
    } catch (const Exception&) {
        // a malformed definition: the parser's or a reader's error
    }
    // The object's own lines read back, whatever the definition did to it.
    try {
        Parcon parser;
        parser.ParseMemory(text.data(), text.size(), "fuzz.dyn");
        const ParconNode* root = parser.Root();
        for (std::size_t i = 1; root && i < root->Count(); ++i) {
            ParconCursor cursor(root->At(i));
            try {
                object.ReadStateKeyword(cursor);
            } catch (const Exception&) {}
        }
    } catch (const Exception&) {}
    RoundTrip(object);
    return 0;
}
