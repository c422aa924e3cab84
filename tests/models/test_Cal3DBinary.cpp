// Binary Cal3D files: the files Cal3D's own saver writes (with springs, two texture maps, levels of
// detail) read exactly as Cal3D's loader reads them, in every file version it takes; damaged
// files (counts beyond the bytes, ids Cal3D would index with, values that are not numbers) are
// refused whole, and faces naming missing vertices are dropped before Cal3D sees the mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include <cal3d/buffersource.h>
#include <cal3d/corematerial.h>
#include <cal3d/coremodel.h>
#include <cal3d/loader.h>
#include <cal3d/model.h>
#include <cal3d/renderer.h>

#include "ModelTestUtil.h"
#include "models/Cal3DBinary.h"
#include "models/TextAnimation.h"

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

// ---------------------------------------------------------------- read as Cal3D reads them

std::string SavedSkeleton()
{
    testutil::TempDir dir;
    CalCoreSkeletonPtr skeleton(modeltest::NewArmSkeleton());
    const auto path = dir.path() / "arm.csf";
    EXPECT_TRUE(CalSaver::saveCoreSkeleton(path.string(), skeleton.get()));
    return testutil::ReadFile(path);
}

std::string SavedAnimation()
{
    testutil::TempDir dir;
    CalCoreAnimationPtr animation(modeltest::NewArmAnimation(1.5f, 1, 90.0f));
    const auto path = dir.path() / "raise.caf";
    EXPECT_TRUE(CalSaver::saveCoreAnimation(path.string(), animation.get()));
    modeltest::FreeTracks(animation.get());
    return testutil::ReadFile(path);
}

// The spring mesh with a level-of-detail collapse on its last vertex and two influences on each.
CalCoreMesh* NewDetailedMesh()
{
    CalCoreMesh* mesh = NewSpringMesh();
    CalCoreSubmesh* submesh = mesh->getCoreSubmesh(0);
    submesh->setLodCount(3);
    submesh->setCoreMaterialThreadId(2);
    for (CalCoreSubmesh::Vertex& v : submesh->getVectorVertex()) v.vectorInfluence.push_back({0, 0.5f});
    submesh->getVectorVertex().back().collapseId = 3;
    submesh->getVectorVertex().back().faceCollapseCount = 2;
    return mesh;
}

// Submeshes of flat triangles, one list of normal signs each: a triangle at height t whose
// winding agrees with its vertices' normals (1), disagrees (-1), or is degenerate (0).
CalCoreMesh* NewWindingMesh(const std::vector<std::vector<int>>& submeshes)
{
    auto* mesh = new CalCoreMesh();
    for (const std::vector<int>& signs : submeshes) {
        auto* submesh = new CalCoreSubmesh();
        const int n = static_cast<int>(signs.size());
        submesh->reserve(3 * n, 0, n, 0);
        for (int t = 0; t < n; ++t) {
            for (int k = 0; k < 3; ++k) {
                CalCoreSubmesh::Vertex v;
                const bool flat = signs[static_cast<std::size_t>(t)] == 0;
                v.position =
                    CalVector(!flat && k == 1 ? 1.0f : 0.0f, !flat && k == 2 ? 1.0f : 0.0f, static_cast<float>(t));
                v.normal = CalVector(0.0f, 0.0f, flat ? 1.0f : static_cast<float>(signs[static_cast<std::size_t>(t)]));
                v.collapseId = -1;
                v.faceCollapseCount = 0;
                submesh->setVertex(3 * t + k, v);
            }
            submesh->setFace(t, {{3 * t, 3 * t + 1, 3 * t + 2}});
        }
        mesh->addCoreSubmesh(submesh);
    }
    return mesh;
}

void ExpectSame(const CalVector& a, const CalVector& b, const char* what)
{
    EXPECT_EQ(a.x, b.x) << what;
    EXPECT_EQ(a.y, b.y) << what;
    EXPECT_EQ(a.z, b.z) << what;
}

void ExpectSame(const CalQuaternion& a, const CalQuaternion& b, const char* what)
{
    EXPECT_EQ(a.x, b.x) << what;
    EXPECT_EQ(a.y, b.y) << what;
    EXPECT_EQ(a.z, b.z) << what;
    EXPECT_EQ(a.w, b.w) << what;
}

void ExpectSameSkeleton(CalCoreSkeleton& ours, CalCoreSkeleton& theirs)
{
    ASSERT_EQ(ours.getVectorCoreBone().size(), theirs.getVectorCoreBone().size());
    EXPECT_EQ(ours.getVectorRootCoreBoneId(), theirs.getVectorRootCoreBoneId());
    for (std::size_t b = 0; b < ours.getVectorCoreBone().size(); ++b) {
        CalCoreBone& o = *ours.getVectorCoreBone()[b];
        CalCoreBone& t = *theirs.getVectorCoreBone()[b];
        EXPECT_EQ(o.getName(), t.getName());
        EXPECT_EQ(ours.getCoreBoneId(o.getName()), static_cast<int>(b));
        EXPECT_EQ(o.getParentId(), t.getParentId());
        EXPECT_EQ(o.getListChildId(), t.getListChildId());
        ExpectSame(o.getTranslation(), t.getTranslation(), "translation");
        ExpectSame(o.getRotation(), t.getRotation(), "rotation");
        ExpectSame(o.getTranslationBoneSpace(), t.getTranslationBoneSpace(), "bone-space translation");
        ExpectSame(o.getRotationBoneSpace(), t.getRotationBoneSpace(), "bone-space rotation");
        ExpectSame(o.getTranslationAbsolute(), t.getTranslationAbsolute(), "absolute translation");
        ExpectSame(o.getRotationAbsolute(), t.getRotationAbsolute(), "absolute rotation");
    }
}

void ExpectSameMesh(CalCoreMesh& ours, CalCoreMesh& theirs)
{
    ASSERT_EQ(ours.getCoreSubmeshCount(), theirs.getCoreSubmeshCount());
    for (int s = 0; s < ours.getCoreSubmeshCount(); ++s) {
        CalCoreSubmesh& o = *ours.getCoreSubmesh(s);
        CalCoreSubmesh& t = *theirs.getCoreSubmesh(s);
        EXPECT_EQ(o.getCoreMaterialThreadId(), t.getCoreMaterialThreadId());
        EXPECT_EQ(o.getLodCount(), t.getLodCount());
        ASSERT_EQ(o.getVertexCount(), t.getVertexCount());
        for (int v = 0; v < o.getVertexCount(); ++v) {
            const CalCoreSubmesh::Vertex& ov = o.getVectorVertex()[static_cast<std::size_t>(v)];
            const CalCoreSubmesh::Vertex& tv = t.getVectorVertex()[static_cast<std::size_t>(v)];
            ExpectSame(ov.position, tv.position, "position");
            ExpectSame(ov.normal, tv.normal, "normal");
            EXPECT_EQ(ov.collapseId, tv.collapseId);
            EXPECT_EQ(ov.faceCollapseCount, tv.faceCollapseCount);
            ASSERT_EQ(ov.vectorInfluence.size(), tv.vectorInfluence.size());
            for (std::size_t i = 0; i < ov.vectorInfluence.size(); ++i) {
                EXPECT_EQ(ov.vectorInfluence[i].boneId, tv.vectorInfluence[i].boneId);
                EXPECT_EQ(ov.vectorInfluence[i].weight, tv.vectorInfluence[i].weight);
            }
        }
        const auto& ouv = o.getVectorVectorTextureCoordinate();
        const auto& tuv = t.getVectorVectorTextureCoordinate();
        ASSERT_EQ(ouv.size(), tuv.size());
        for (std::size_t m = 0; m < ouv.size(); ++m) {
            ASSERT_EQ(ouv[m].size(), tuv[m].size());
            for (std::size_t v = 0; v < ouv[m].size(); ++v) {
                EXPECT_EQ(ouv[m][v].u, tuv[m][v].u);
                EXPECT_EQ(ouv[m][v].v, tuv[m][v].v);
            }
        }
        ASSERT_EQ(o.getVectorPhysicalProperty().size(), t.getVectorPhysicalProperty().size());
        for (std::size_t v = 0; v < o.getVectorPhysicalProperty().size(); ++v)
            EXPECT_EQ(o.getVectorPhysicalProperty()[v].weight, t.getVectorPhysicalProperty()[v].weight);
        ASSERT_EQ(o.getSpringCount(), t.getSpringCount());
        for (int i = 0; i < o.getSpringCount(); ++i) {
            const CalCoreSubmesh::Spring& os = o.getVectorSpring()[static_cast<std::size_t>(i)];
            const CalCoreSubmesh::Spring& ts = t.getVectorSpring()[static_cast<std::size_t>(i)];
            EXPECT_EQ(os.vertexId[0], ts.vertexId[0]);
            EXPECT_EQ(os.vertexId[1], ts.vertexId[1]);
            EXPECT_EQ(os.springCoefficient, ts.springCoefficient);
            EXPECT_EQ(os.idleLength, ts.idleLength);
        }
        ASSERT_EQ(o.getFaceCount(), t.getFaceCount());
        for (int f = 0; f < o.getFaceCount(); ++f)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(o.getVectorFace()[static_cast<std::size_t>(f)].vertexId[k],
                          t.getVectorFace()[static_cast<std::size_t>(f)].vertexId[k]);
    }
}

void ExpectSameAnimation(CalCoreAnimation& ours, CalCoreAnimation& theirs)
{
    EXPECT_EQ(ours.getDuration(), theirs.getDuration());
    ASSERT_EQ(ours.getTrackCount(), theirs.getTrackCount());
    auto o = ours.getListCoreTrack().begin();
    for (CalCoreTrack* t : theirs.getListCoreTrack()) {
        EXPECT_EQ((*o)->getCoreBoneId(), t->getCoreBoneId());
        ASSERT_EQ((*o)->getCoreKeyframeCount(), t->getCoreKeyframeCount());
        for (int k = 0; k < t->getCoreKeyframeCount(); ++k) {
            EXPECT_EQ((*o)->getCoreKeyframe(k)->getTime(), t->getCoreKeyframe(k)->getTime());
            ExpectSame((*o)->getCoreKeyframe(k)->getTranslation(), t->getCoreKeyframe(k)->getTranslation(), "key");
            ExpectSame((*o)->getCoreKeyframe(k)->getRotation(), t->getCoreKeyframe(k)->getRotation(), "key");
        }
        ++o;
    }
}

void ExpectSameMaterial(CalCoreMaterial& ours, CalCoreMaterial& theirs)
{
    for (auto colour :
         {&CalCoreMaterial::getAmbientColor, &CalCoreMaterial::getDiffuseColor, &CalCoreMaterial::getSpecularColor}) {
        const CalCoreMaterial::Color& o = (ours.*colour)();
        const CalCoreMaterial::Color& t = (theirs.*colour)();
        EXPECT_EQ(o.red, t.red);
        EXPECT_EQ(o.green, t.green);
        EXPECT_EQ(o.blue, t.blue);
        EXPECT_EQ(o.alpha, t.alpha);
    }
    EXPECT_EQ(ours.getShininess(), theirs.getShininess());
    ASSERT_EQ(ours.getMapCount(), theirs.getMapCount());
    for (int m = 0; m < ours.getMapCount(); ++m) EXPECT_EQ(ours.getMapFilename(m), theirs.getMapFilename(m));
}

TEST(Cal3DBinary, FilesTheSaverWritesReadAsCal3DsOwnLoaderReadsThemInEveryVersion)
{
    const std::string skeleton = SavedSkeleton(), mesh = SavedMesh(NewDetailedMesh()), animation = SavedAnimation(),
                      material = SavedMaterial();
    for (std::int32_t version : {699, 700, 1000, 1100}) {
        SCOPED_TRACE(version);
        std::string s = skeleton, m = mesh, a = animation, t = material;
        for (std::string* bytes : {&s, &m, &a, &t}) SetInteger(*bytes, 4, version);

        CalCoreModel model("test");
        ASSERT_TRUE(LoadSkeletonBytes(model, s.data(), s.size(), "arm.csf"));
        CalCoreSkeletonPtr theirSkeleton = CalLoader::loadCoreSkeleton(s.data());
        ASSERT_TRUE(theirSkeleton);
        ExpectSameSkeleton(*model.getCoreSkeleton(), *theirSkeleton);

        const int meshId = LoadMeshBytes(model, m.data(), m.size(), "arm.cmf");
        ASSERT_GE(meshId, 0);
        CalCoreMeshPtr theirMesh = CalLoader::loadCoreMesh(m.data());
        ASSERT_TRUE(theirMesh);
        ExpectSameMesh(*model.getCoreMesh(meshId), *theirMesh);

        const int animationId = LoadAnimationBytes(model, a.data(), a.size(), "raise.caf");
        ASSERT_GE(animationId, 0);
        CalCoreAnimationPtr theirAnimation = CalLoader::loadCoreAnimation(a.data());
        ASSERT_TRUE(theirAnimation);
        ExpectSameAnimation(*model.getCoreAnimation(animationId), *theirAnimation);
        FreeCoreAnimationTracks(*model.getCoreAnimation(animationId));
        FreeCoreAnimationTracks(*theirAnimation);

        const int materialId = LoadMaterialBytes(model, t.data(), t.size(), "arm.crf");
        ASSERT_GE(materialId, 0);
        CalCoreMaterialPtr theirMaterial = CalLoader::loadCoreMaterial(t.data());
        ASSERT_TRUE(theirMaterial);
        ExpectSameMaterial(*model.getCoreMaterial(materialId), *theirMaterial);
    }
}

// Cal3D's loader turns every face of a submesh when its first face's winding disagrees with the
// normal of that face's first vertex; the engine's reader does the same.
TEST(Cal3DBinary, FacesAreTurnedAsCal3DTurnsThem)
{
    const std::vector<std::vector<std::vector<int>>> meshes = {
        {{1, -1}}, {{-1, 1}}, {{0, -1}}, {{1, 1, -1, -1}}, {{-1}, {1, -1}}, {{1}, {-1, 1}},
    };
    for (const auto& submeshes : meshes) {
        const std::string bytes = SavedMesh(NewWindingMesh(submeshes));
        CalCoreModel model("test");
        const int id = LoadMeshBytes(model, bytes.data(), bytes.size(), "winding.cmf");
        ASSERT_GE(id, 0);
        std::string copy = bytes;
        CalCoreMeshPtr theirs = CalLoader::loadCoreMesh(copy.data());
        ASSERT_TRUE(theirs);
        ExpectSameMesh(*model.getCoreMesh(id), *theirs);
    }
}

TEST(Cal3DBinary, VersionsOutsideThoseCal3DReadsAreRefused)
{
    std::string skeleton = SavedSkeleton(), mesh = SavedMesh(NewSpringMesh()), animation = SavedAnimation(),
                material = SavedMaterial();
    for (std::int32_t version : {0, 698, 1101, -1}) {
        SCOPED_TRACE(version);
        for (std::string* bytes : {&skeleton, &mesh, &animation, &material}) SetInteger(*bytes, 4, version);
        CalCoreModel model("test");
        EXPECT_FALSE(LoadSkeletonBytes(model, skeleton.data(), skeleton.size(), "arm.csf"));
        EXPECT_EQ(LoadMeshBytes(model, mesh.data(), mesh.size(), "arm.cmf"), -1);
        EXPECT_EQ(LoadAnimationBytes(model, animation.data(), animation.size(), "raise.caf"), -1);
        EXPECT_EQ(LoadMaterialBytes(model, material.data(), material.size(), "arm.crf"), -1);
        EXPECT_EQ(model.getCoreMeshCount() + model.getCoreAnimationCount() + model.getCoreMaterialCount(), 0);
    }
}

// ---------------------------------------------------------------- damaged files

// Cal3D's loader followed a face's vertex ids while reading the mesh: an id far outside the
// submesh made it read at a wild address. The face is dropped and the rest of the mesh skins.
TEST(Cal3DBinary, AFaceNamingAVertexFarOutsideItsSubmeshIsDroppedBeforeCal3DSeesIt)
{
    const std::string arm = SavedMesh(modeltest::NewArmMesh({}));
    // The arm's 16 vertices (one map, one influence) take 52 bytes each after the headers; its
    // faces follow.
    const std::size_t firstFace = 12 + 24 + 16 * 52;
    ASSERT_EQ(arm.size(), firstFace + 24 * 12);
    for (std::int32_t id : {1000000, -1000000, std::numeric_limits<std::int32_t>::min()}) {
        SCOPED_TRACE(id);
        std::string bytes = arm;
        SetInteger(bytes, firstFace + 4, id);
        CalCoreModel core("test");
        core.setCoreSkeleton(modeltest::NewArmSkeleton());
        const int meshId = LoadMeshBytes(core, bytes.data(), bytes.size(), "arm.cmf");
        ASSERT_GE(meshId, 0);
        CalCoreSubmesh& submesh = *core.getCoreMesh(meshId)->getCoreSubmesh(0);
        EXPECT_EQ(submesh.getFaceCount(), 23);
        for (const CalCoreSubmesh::Face& face : submesh.getVectorFace())
            for (int v : face.vertexId) EXPECT_TRUE(v >= 0 && v < 16) << v;
        CalModel model(&core);
        ASSERT_TRUE(model.attachMesh(meshId));
        model.update(0.1f);
    }
}

// One int of a file changed: what it damages, its offset, its new value.
struct Damage {
    const char* what;
    std::size_t at;
    std::int32_t value;
};

// Ids Cal3D indexes with when it plays and skins the model, and counts and values no saver writes:
// the file is refused whole and the core model is left as it was.
TEST(Cal3DBinary, DamagedIdsAndValuesRefuseTheWholeFile)
{
    // Offsets in the spring mesh (two maps, one influence, springs): the submesh header at 12, its
    // level-of-detail count at 24; the first vertex at 36 (position, normal, collapse id and count,
    // two maps at 68, the influence count at 84 and the influence's bone at 88, the spring weight),
    // 64 bytes a vertex; the spring after the 16 vertices.
    const std::string springs = SavedMesh(NewSpringMesh());
    const std::size_t spring = 36 + 16 * 64;
    ASSERT_EQ(springs.size(), spring + 16 + 24 * 12);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::int32_t nanBits = 0, infBits = 0;
    std::memcpy(&nanBits, &nan, 4);
    std::memcpy(&infBits, &inf, 4);
    const Damage meshCases[] = {
        {"a spring past the vertices", spring, 16},
        {"a spring before the vertices", spring + 4, -1},
        {"a negative level-of-detail count", 24, -3},
        {"an influence on a negative bone", 88, -2},
        {"a position that is not a number", 36, nanBits},
        {"an infinite texture coordinate", 36 + 32, infBits},
        {"an infinite spring coefficient", spring + 8, infBits},
    };
    for (const auto& c : meshCases) {
        std::string bytes = springs;
        SetInteger(bytes, c.at, c.value);
        EXPECT_FALSE(MeshBytesValid(bytes.data(), bytes.size())) << c.what;
        EXPECT_EQ(LoadMesh(bytes), -1) << c.what;
    }

    // The arm skeleton: its two bones, 78 and 74 bytes, after 12 of headers (a bone: its name's
    // length and "arm_n" with its zero, 14 floats, its parent, its child count, its children);
    // bone 0's translation at 22, parent at 78 and child at 86, bone 1's parent at 156.
    const std::string skeleton = SavedSkeleton();
    ASSERT_EQ(skeleton.size(), 12u + 78u + 74u);
    const Damage skeletonCases[] = {
        {"a bone its own parent", 156, 1},        {"a parent past the bones", 156, 2},
        {"a child past the bones", 86, 5},        {"two bones each the other's parent", 78, 1},
        {"an infinite translation", 22, infBits},
    };
    for (const auto& c : skeletonCases) {
        std::string bytes = skeleton;
        SetInteger(bytes, c.at, c.value);
        EXPECT_FALSE(SkeletonBytesValid(bytes.data(), bytes.size())) << c.what;
        CalCoreModel model("test");
        EXPECT_FALSE(LoadSkeletonBytes(model, bytes.data(), bytes.size(), "arm.csf")) << c.what;
        EXPECT_EQ(model.getCoreSkeleton(), nullptr) << c.what;
    }

    // The raise animation: its duration at 8, track count at 12, the track's bone and keyframe
    // count at 16 and 20, the first keyframe's time at 24.
    const std::string animation = SavedAnimation();
    ASSERT_EQ(animation.size(), 24u + 2u * 32u);
    const Damage animationCases[] = {
        {"no keyframes", 20, 0},           {"a keyframe count past the file", 20, 3},
        {"a negative bone", 16, -1},       {"no tracks", 12, 0},
        {"a zero duration", 8, 0},         {"a duration that is not a number", 8, nanBits},
        {"an infinite time", 24, infBits},
    };
    for (const auto& c : animationCases) {
        std::string bytes = animation;
        SetInteger(bytes, c.at, c.value);
        CalCoreModel model("test");
        EXPECT_EQ(LoadAnimationBytes(model, bytes.data(), bytes.size(), "raise.caf"), -1) << c.what;
        EXPECT_EQ(model.getCoreAnimationCount(), 0) << c.what;
    }
}

} // namespace
