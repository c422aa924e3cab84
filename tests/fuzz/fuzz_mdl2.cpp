// Fuzz target for the MDL2 reader: any input is read whole or refused with a reason; a mesh that
// was read is used the way the engine uses it (vertex copies, blends, picking) so that every index
// and count it kept is exercised. Never a crash, a hang or an allocation beyond the input's size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/io/Stream.h"
#include "scene/MdlMesh.h"

namespace {

void WriteSeeds(const std::vector<std::string>& seeds)
{
    const char* dir = std::getenv("FUZZ_WRITE_SEEDS");
    if (!dir) return;
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        std::ofstream f(std::string(dir) + "/mdl2_" + std::to_string(i), std::ios::binary);
        f.write(seeds[i].data(), static_cast<std::streamsize>(seeds[i].size()));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    MdlSubMeshData two = MakeBoxSubMesh("two.tga", {0, 0, 0}, {1, 2, 3});
    two.frameCount = 2;
    const std::vector<Vector3> frame1 = two.positions;
    two.positions.insert(two.positions.end(), frame1.begin(), frame1.end());
    two.normals.insert(two.normals.end(), two.normals.begin(), two.normals.end());
    two.uvSets.push_back(two.uvSets[0]);
    const Vector3 q[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    WriteSeeds({
        WriteMdl2({}),
        WriteMdl2({MakeBoxSubMesh("textures\\box.tga", {-8, -8, 0}, {8, 8, 16})}),
        WriteMdl2({MakeQuadSubMesh("q.tga", q, {0, 0, 1}), two}),
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FileStream stream;
    stream.OpenMemory(size ? data : reinterpret_cast<const std::uint8_t*>(""), size);
    MdlMesh mesh;
    if (!mesh.ReadFile(stream)) {
        if (mesh.Error().empty() || mesh.SubMeshCount() != 0) std::abort();
        return 0;
    }
    std::size_t bytes = 0;
    for (const auto& sub : mesh.subMeshes) {
        bytes += sub->positions.size() * 24 + sub->colours.size() * 4 + sub->indices.size() * 2;
        for (std::uint16_t i : sub->indices)
            if (i >= sub->vertexCount) std::abort();
    }
    if (bytes > size * 2 + 64) std::abort(); // nothing beyond what the input holds
    MdlVertexCopies copies;
    CopyVertices(copies, mesh);
    InterpolateVertices(copies, mesh, mesh, 0.5f);
    Matrix43 m;
    Vector3 hit;
    float distance = 1e9f;
    mesh.IntersectRay(m, Vector3(0.5f, 0.5f, 100.0f), Vector3(0.25f, 0.5f, -100.0f), &hit, &distance, &copies);
    mesh.IntersectRay(m, Vector3(-100.0f, 0.5f, 0.5f), Vector3(100.0f, 0.5f, 0.25f), nullptr, nullptr, nullptr);
    return 0;
}
