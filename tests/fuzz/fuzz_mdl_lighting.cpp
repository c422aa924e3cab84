// Fuzz target for the lighting records of the ".col" file, read against a mesh of three
// sub-meshes: a record that fits gives one colour per vertex, any other is consumed and refused;
// reading moves forward until fewer than four bytes are left, so a file of records ends; nothing is allocated that the
// input does not hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/io/Stream.h"
#include "scene/MdlMesh.h"

namespace {

MdlMesh& Mesh()
{
    static MdlMesh mesh;
    if (mesh.SubMeshCount() == 0) {
        const Vector3 q[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        const std::string bytes = WriteMdl2({MakeBoxSubMesh("a", {0, 0, 0}, {1, 1, 1}),
                                             MakeQuadSubMesh("b", q, {0, 0, 1}), MakeQuadSubMesh("c", q, {0, 0, 1})});
        FileStream in;
        in.OpenMemory(bytes.data(), bytes.size());
        if (!mesh.ReadFile(in)) std::abort();
    }
    return mesh;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* dir = std::getenv("FUZZ_WRITE_SEEDS");
    if (!dir) return 0;
    MdlLitColours colours;
    MdlBlockSizes sizes;
    for (const auto& sub : Mesh().subMeshes) {
        colours.emplace_back(static_cast<std::size_t>(sub->vertexCount), 0xFF808080u);
        sizes.push_back(static_cast<std::uint32_t>(sub->ColourBytes()));
    }
    std::string out;
    for (int seed = 0; seed < 2; ++seed) {
        FileStream file;
        const std::string path = std::string(dir) + "/col_" + std::to_string(seed);
        file.OpenEnginePath(path.c_str(), 'c');
        MdlMesh::WriteLighting(&file, &colours, sizes);
        MdlMesh::WriteLighting(&file, seed ? nullptr : &colours, sizes);
        file.Close();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const MdlMesh& mesh = Mesh();
    FileStream stream;
    stream.OpenMemory(size ? data : reinterpret_cast<const std::uint8_t*>(""), size);
    MdlBlockSizes sizes;
    while (stream.IsOk() && stream.Remaining() > 0) {
        const std::int64_t before = stream.Tell();
        const MdlLitColours colours = mesh.ReadLighting(&stream, &sizes);
        if (stream.Tell() <= before) {
            // Only the end of the file (fewer than four bytes) may stop the reader in place.
            if (!colours.empty() || stream.Remaining() >= 4) std::abort();
            break;
        }
        if (colours.empty()) {
            if (!sizes.empty()) std::abort();
            continue;
        }
        if (colours.size() != mesh.subMeshes.size() || sizes.size() != colours.size()) std::abort();
        for (std::size_t i = 0; i < colours.size(); ++i)
            if (colours[i].size() != static_cast<std::size_t>(mesh.subMeshes[i]->vertexCount)) std::abort();
    }
    return 0;
}
