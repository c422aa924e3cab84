// Shared helpers of the model tests: a two-bone "arm" model built in code with Cal3D and saved
// as binary Cal3D files (skeleton, mesh, animations) into a game directory, with its model
// description, box files and textures, so the tests read it through the engine's own paths.
//
// The arm: bone arm_0 at the origin, bone arm_1 at (20, 0, 0) its child. Box 0 spans x 0..20
// and follows arm_0; box 1 spans x 20..40 and follows arm_1 (both y and z -5..5). "idle" leaves
// the pose; "raise" holds arm_1 turned a quarter about z for the whole animation.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <cal3d/coreanimation.h>
#include <cal3d/corebone.h>
#include <cal3d/corekeyframe.h>
#include <cal3d/coremesh.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/coresubmesh.h>
#include <cal3d/coretrack.h>
#include <cal3d/saver.h>

#include "TestUtil.h"
#include "core/engine/Console.h"
#include "core/math/Matrix.h"
#include "models/Cal3DCoreModel.h"

namespace modeltest {

struct ArmOptions {
    float duration = 1.0f;      // of both animations
    float raiseDegrees = 90.0f; // arm_1's turn about z in "raise"
    int trackBone = 1;          // the bone "raise" moves (a bad id makes a damaged file)
    int influenceBone = 1;      // the bone box 1 follows (likewise)
    int extraVertices = 0;      // unused vertices added to the submesh (large meshes)
    int badFaceIndex = -1;      // a face index written past the vertices when >= 0
};

inline CalCoreSkeleton* NewArmSkeleton()
{
    auto* skeleton = new CalCoreSkeleton();
    const char* names[2] = {"arm_0", "arm_1"};
    for (int b = 0; b < 2; ++b) {
        auto* bone = new CalCoreBone(names[b]);
        bone->setParentId(b - 1);
        bone->setCoreSkeleton(skeleton);
        bone->setTranslation(CalVector(b == 0 ? 0.0f : 20.0f, 0.0f, 0.0f));
        bone->setRotation(CalQuaternion(0.0f, 0.0f, 0.0f, 1.0f));
        bone->setTranslationBoneSpace(CalVector(b == 0 ? 0.0f : -20.0f, 0.0f, 0.0f));
        bone->setRotationBoneSpace(CalQuaternion(0.0f, 0.0f, 0.0f, 1.0f));
        const int id = skeleton->addCoreBone(bone);
        if (b > 0) skeleton->getCoreBone(id - 1)->addChildId(id);
    }
    skeleton->calculateState();
    return skeleton;
}

inline void AddBox(std::vector<CalCoreSubmesh::Vertex>& vertices, std::vector<CalCoreSubmesh::Face>& faces, float x0,
                   float x1, int bone)
{
    const int base = static_cast<int>(vertices.size());
    for (int i = 0; i < 8; ++i) {
        CalCoreSubmesh::Vertex v;
        v.position = CalVector((i & 1) ? x1 : x0, (i & 2) ? 5.0f : -5.0f, (i & 4) ? 5.0f : -5.0f);
        v.normal = CalVector(0.0f, 0.0f, (i & 4) ? 1.0f : -1.0f);
        v.collapseId = -1;
        v.faceCollapseCount = 0;
        v.vectorInfluence.push_back({bone, 1.0f});
        vertices.push_back(v);
    }
    // clang-format off
    const int quads[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    // clang-format on
    for (const auto& q : quads) {
        faces.push_back({{base + q[0], base + q[1], base + q[2]}});
        faces.push_back({{base + q[0], base + q[2], base + q[3]}});
    }
}

inline CalCoreMesh* NewArmMesh(const ArmOptions& o)
{
    std::vector<CalCoreSubmesh::Vertex> vertices;
    std::vector<CalCoreSubmesh::Face> faces;
    AddBox(vertices, faces, 0.0f, 20.0f, 0);
    AddBox(vertices, faces, 20.0f, 40.0f, o.influenceBone);
    for (int i = 0; i < o.extraVertices; ++i) vertices.push_back(vertices.front());
    if (o.badFaceIndex >= 0) faces.back().vertexId[2] = o.badFaceIndex;
    auto* submesh = new CalCoreSubmesh();
    submesh->reserve(static_cast<int>(vertices.size()), 1, static_cast<int>(faces.size()), 0);
    submesh->setCoreMaterialThreadId(0);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        submesh->setVertex(static_cast<int>(i), vertices[i]);
        // u along x, v along y: the flip on loading turns v into 1 - v.
        CalCoreSubmesh::TextureCoordinate t{vertices[i].position.x / 40.0f, vertices[i].position.y > 0 ? 0.25f : 0.75f};
        submesh->setTextureCoordinate(static_cast<int>(i), 0, t);
    }
    for (std::size_t i = 0; i < faces.size(); ++i) submesh->setFace(static_cast<int>(i), faces[i]);
    auto* mesh = new CalCoreMesh();
    mesh->addCoreSubmesh(submesh);
    return mesh;
}

// An animation of one track for the bone; tracks built in code are freed by FreeTracks (the
// animation's destructor leaves them).
inline CalCoreAnimation* NewArmAnimation(float duration, int bone, float degrees)
{
    auto* animation = new CalCoreAnimation();
    animation->setDuration(duration);
    auto* track = new CalCoreTrack();
    track->create();
    track->setCoreBoneId(bone);
    const float half = degrees * 3.14159265f / 360.0f;
    for (int k = 0; k < 2; ++k) {
        auto* key = new CalCoreKeyframe();
        key->create();
        key->setTime(k == 0 ? 0.0f : duration);
        key->setTranslation(CalVector(bone == 0 ? 0.0f : 20.0f, 0.0f, 0.0f));
        key->setRotation(CalQuaternion(0.0f, 0.0f, std::sin(half), std::cos(half)));
        track->addCoreKeyframe(key);
    }
    animation->addCoreTrack(track);
    return animation;
}

inline void FreeTracks(CalCoreAnimation* animation)
{
    for (CalCoreTrack* track : animation->getListCoreTrack()) {
        track->destroy();
        delete track;
    }
    animation->getListCoreTrack().clear();
}

// Writes arm.csf, arm.cmf, idle.caf and raise.caf into the native directory.
inline void WriteArmFiles(const std::filesystem::path& dir, const ArmOptions& o = {})
{
    std::filesystem::create_directories(dir);
    CalCoreSkeletonPtr skeleton(NewArmSkeleton());
    ASSERT_TRUE(CalSaver::saveCoreSkeleton((dir / "arm.csf").string(), skeleton.get()));
    CalCoreMeshPtr mesh(NewArmMesh(o));
    ASSERT_TRUE(CalSaver::saveCoreMesh((dir / "arm.cmf").string(), mesh.get()));
    CalCoreAnimationPtr idle(NewArmAnimation(o.duration, 1, 0.0f));
    CalCoreAnimationPtr raise(NewArmAnimation(o.duration, o.trackBone, o.raiseDegrees));
    const bool saved = CalSaver::saveCoreAnimation((dir / "idle.caf").string(), idle.get()) &&
                       CalSaver::saveCoreAnimation((dir / "raise.caf").string(), raise.get());
    FreeTracks(idle.get());
    FreeTracks(raise.get());
    ASSERT_TRUE(saved);
}

// A box file: the count, a spare word, then the boxes.
inline std::string BoxFile(std::int32_t count, const std::vector<FrameBox>& boxes)
{
    std::string bytes(8, '\0');
    std::memcpy(&bytes[0], &count, 4);
    for (const FrameBox& b : boxes) {
        const float f[6] = {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z};
        bytes.append(reinterpret_cast<const char*>(f), sizeof(f));
    }
    return bytes;
}

// The arm's description with extra entries (inside the "raise" animation and at the end).
inline std::string ArmDescription(const std::string& raiseExtra = "", const std::string& extra = "")
{
    return "(skeleton \"arm.csf\")\n"
           "(mesh \"arm.cmf\" (m \"arm\" twosided))\n"
           "(animation \"idle.caf\" \"idle\")\n"
           "(animation \"raise.caf\" \"raise\" " +
           raiseExtra + ")\n(scale 1.0)\n(pivot 0 0 0)\n" + extra;
}

// A game directory of the test's own (the working directory while it lives) holding the arm
// under data\models\arm\.
class ArmDir {
public:
    explicit ArmDir(const ArmOptions& o = {}, const std::string& raiseExtra = "", const std::string& extra = "")
        : cwd_(dir_.path())
    {
        WriteArmFiles(Native("data\\models\\arm"), o);
        Write("data\\models\\arm\\arm.mdf", ArmDescription(raiseExtra, extra));
    }
    std::filesystem::path Native(const std::string& dataPath) const
    {
        std::string native = dataPath;
        std::replace(native.begin(), native.end(), '\\', '/');
        return dir_.path() / native;
    }
    void Write(const std::string& dataPath, const std::string& bytes) const
    {
        testutil::WriteFile(Native(dataPath), bytes);
    }

private:
    testutil::TempDir dir_;
    testutil::ScopedCwd cwd_;
};

// The console's lines while it lives.
class ConsoleCapture {
public:
    ConsoleCapture() { console.Init(64, 8192); }
    ~ConsoleCapture() { console.Free(); }
    bool Has(const std::string& part) const
    {
        for (int i = 0; i < console.Output().Count(); ++i) {
            if (std::string(console.Output().Get(i)).find(part) != std::string::npos) return true;
        }
        return false;
    }
};

inline constexpr const char* kArm = "data\\models\\arm\\arm.mdf";

} // namespace modeltest
