// Fuzz target for the text mesh reader: any bytes are read as a mesh of the generated three-bone
// seed model, with the influences its skeleton collected. A refused mesh adds no material; a
// mesh read has faces that name vertices of their own submesh, influences that name the
// skeleton's bones, and Cal3D skins every submesh
// (which indexes bones and vertices by those numbers) and flips its coordinates. The influence
// list is always empty afterwards. Never a crash, a hang or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <cal3d/cal3d.h>

#include "models/TextMesh.h"
#include "models/TextSkeleton.h"
#include "tests/fuzz/fuzz_text_model_common.h"

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz_text_mesh: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const GeneratedModel m = fuzztextmodel::SeedModel();
    fuzztextmodel::WriteSeeds(
        {GenerateMeshText(m, "seed"),
         "SubMeshCount 2 (SubMesh id 1 FacesCount 2 VertexCount 3 Material TextureName \"a.tga\" (p blendFunc ONE"
         " zero sort) TextureName b.tga (p twosided) TextureCoordinateCount 2\n"
         "  (vertex v 0 OryginalId 0 position 1 2 3 normal 0 1 0 uv 0 0.25 1 1) (vertex v 2 OryginalId 2 position 0 0"
         " 0 uv 1 1 0 0)\n  (face vertices 0 1 2) (face 0 1 2) (face vertices 2 1 0))\n"
         "(SubMesh id 0 VertexCount 1 TextureName c.tga TextureCoordinateCount 1 (vertex v 0 OryginalId 3))\n",
         // Found: a submesh reserved a second time with fewer vertices kept a face naming the ones cut.
         "(SubMesh id 0 FacesCount 1 VertexCount 3 TextureCoordinateCount 0 (vertex v 0) (vertex v 1) (vertex v 2)"
         " (face vertices 0 1 2) VertexCount 1 TextureCoordinateCount 0)\n"},
        "mesh");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const GeneratedModel m = fuzztextmodel::SeedModel();
    std::vector<InfluenceRecord> influences;
    CalCoreSkeletonPtr skeleton = LoadCal3DSkeletonText(GenerateSkeletonText(m), "fuzz_skeleton", influences);
    if (!skeleton) Fail("the seed skeleton is refused");
    const int bones = static_cast<int>(skeleton->getVectorCoreBone().size());
    // Records for vertices the seeds name in other submeshes, and two on one vertex.
    influences.push_back({1, 0, 2, 0.5f, 0.0f});
    influences.push_back({0, 3, 1, 1.0f, 0.0f});
    CalCoreModel core("fuzz");
    core.setCoreSkeleton(skeleton.get());

    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CalCoreMeshPtr mesh = LoadCal3DMeshText(bytes, "fuzz", core, influences);
    if (!influences.empty()) Fail("influences left after the mesh");
    if (!mesh) {
        if (core.getCoreMaterialCount() != 0) Fail("a refused mesh added materials");
        return 0;
    }
    for (int s = 0; s < mesh->getCoreSubmeshCount(); ++s) {
        CalCoreSubmesh* sub = mesh->getCoreSubmesh(s);
        const int vertices = sub->getVertexCount();
        for (const CalCoreSubmesh::Face& face : sub->getVectorFace())
            for (int v : face.vertexId)
                if (v < 0 || v >= vertices) Fail("a face names a vertex outside its submesh");
        for (const CalCoreSubmesh::Vertex& vertex : sub->getVectorVertex())
            for (const CalCoreSubmesh::Influence& i : vertex.vectorInfluence)
                if (i.boneId < 0 || i.boneId >= bones) Fail("an influence names a bone outside the skeleton");
    }
    const int meshId = core.addCoreMesh(mesh.get());
    {
        CalModel model(&core);
        if (!model.attachMesh(meshId)) Fail("Cal3D cannot attach the mesh");
        model.getSkeleton()->calculateState();
        CalMesh* instance = model.getMesh(meshId);
        for (int s = 0; s < instance->getSubmeshCount(); ++s) {
            CalSubmesh* sub = instance->getSubmesh(s);
            std::vector<float> xyz(static_cast<std::size_t>(sub->getVertexCount()) * 3 + 3);
            model.getPhysique()->calculateVertices(sub, xyz.data());
        }
    }
    for (int s = 0; s < mesh->getCoreSubmeshCount(); ++s) FlipTextureV(*mesh->getCoreSubmesh(s));
    return 0;
}
