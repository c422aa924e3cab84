// Binary Cal3D files with damaged counts: a mesh or material file whose counts ask for more than
// its bytes hold is refused before Cal3D's loader sizes anything from them, while the files
// Cal3D's own saver writes (with springs and two texture maps too) still load whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <cal3d/corematerial.h>
#include <cal3d/coremodel.h>

#include "ModelTestUtil.h"
#include "models/Cal3DBinary.h"

namespace {

// The arm mesh with a spring between its first two vertices and a second texture map.
CalCoreMesh* NewSpringMesh()
{
    CalCoreMesh* mesh = modeltest::NewArmMesh({});
    CalCoreSubmesh* old = mesh->getCoreSubmesh(0);
    auto* submesh = new CalCoreSubmesh();
    const int vertices = old->getVertexCount();
    submesh->reserve(vertices, 2, old->getFaceCount(), 1);
    for (int v = 0; v < vertices; ++v) {
        submesh->setVertex(v, old->getVectorVertex()[static_cast<std::size_t>(v)]);
        for (int map = 0; map < 2; ++map) submesh->setTextureCoordinate(v, map, {0.5f, 0.5f});
        submesh->setPhysicalProperty(v, {1.0f});
    }
    for (int f = 0; f < old->getFaceCount(); ++f)
        submesh->setFace(f, old->getVectorFace()[static_cast<std::size_t>(f)]);
    submesh->setSpring(0, {{0, 1}, 2.0f, 20.0f});
    auto* springy = new CalCoreMesh();
    springy->addCoreSubmesh(submesh);
    CalCoreMeshPtr release(mesh);
    return springy;
}

std::string SavedMesh(CalCoreMesh* mesh)
{
    testutil::TempDir dir;
    CalCoreMeshPtr owner(mesh);
    const auto path = dir.path() / "mesh.cmf";
    EXPECT_TRUE(CalSaver::saveCoreMesh(path.string(), mesh));
    return testutil::ReadFile(path);
}

std::string SavedMaterial()
{
    testutil::TempDir dir;
    CalCoreMaterialPtr material(new CalCoreMaterial());
    material->reserve(1);
    material->setMap(0, {"arm.tga", nullptr});
    const auto path = dir.path() / "material.crf";
    EXPECT_TRUE(CalSaver::saveCoreMaterial(path.string(), material.get()));
    return testutil::ReadFile(path);
}

void SetInteger(std::string& bytes, std::size_t at, std::int32_t value)
{
    ASSERT_LE(at + 4, bytes.size());
    std::memcpy(&bytes[at], &value, 4);
}

int LoadMesh(const std::string& bytes)
{
    CalCoreModel model("test");
    return LoadMeshBytes(model, bytes.data(), bytes.size(), "test.cmf");
}

TEST(Cal3DBinary, MeshesAndMaterialsTheSaverWritesLoadWhole)
{
    for (CalCoreMesh* mesh : {modeltest::NewArmMesh({}), NewSpringMesh()}) {
        const std::string bytes = SavedMesh(mesh);
        EXPECT_TRUE(MeshBytesValid(bytes.data(), bytes.size()));
        CalCoreModel model("test");
        const int id = LoadMeshBytes(model, bytes.data(), bytes.size(), "test.cmf");
        ASSERT_GE(id, 0);
        EXPECT_EQ(model.getCoreMesh(id)->getCoreSubmesh(0)->getVertexCount(), 16);
        // One byte short: the last face no longer fits.
        EXPECT_FALSE(MeshBytesValid(bytes.data(), bytes.size() - 1));
    }
    const std::string material = SavedMaterial();
    EXPECT_TRUE(MaterialBytesValid(material.data(), material.size()));
    CalCoreModel model("test");
    const int id = LoadMaterialBytes(model, material.data(), material.size(), "test.crf");
    ASSERT_GE(id, 0);
    EXPECT_EQ(model.getCoreMaterial(id)->getMapFilename(0), "arm.tga");
}

TEST(Cal3DBinary, CountsBeyondTheFileAreRefusedBeforeLoading)
{
    // Offsets in the arm mesh: the header (magic, version, submesh count), the submesh header
    // (material thread, vertices, faces, levels of detail, springs, maps), then the first vertex,
    // whose influence count follows its 40 bytes of position, normal, collapse and map values.
    const std::string arm = SavedMesh(modeltest::NewArmMesh({}));
    const struct {
        const char* what;
        std::size_t at;
        std::int32_t value;
    } cases[] = {
        {"submeshes", 8, 0x10000000},    {"vertices", 16, 0x08000000},  {"faces", 20, 0x08000000},
        {"springs", 28, 0x01000000},     {"maps", 32, 0x01000000},      {"influences", 76, 0x08000000},
        {"negative influences", 76, -1}, {"negative vertices", 16, -5},
    };
    for (const auto& c : cases) {
        std::string bytes = arm;
        SetInteger(bytes, c.at, c.value);
        EXPECT_FALSE(MeshBytesValid(bytes.data(), bytes.size())) << c.what;
        EXPECT_EQ(LoadMesh(bytes), -1) << c.what;
    }
    // The material's map count follows its magic, version, three colours and shininess.
    std::string material = SavedMaterial();
    SetInteger(material, 24, 0x20000000);
    EXPECT_FALSE(MaterialBytesValid(material.data(), material.size()));
    CalCoreModel model("test");
    EXPECT_EQ(LoadMaterialBytes(model, material.data(), material.size(), "test.crf"), -1);
}

} // namespace
