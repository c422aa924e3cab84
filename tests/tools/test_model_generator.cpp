// The skeletal model generator: the files it writes, the paths it refuses, and its binary files
// read back by Cal3D's loader agreeing with the generator's own kinematics.
#include <gtest/gtest.h>

#include <cal3d/cal3d.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/SkeletalTestUtil.h"
#include "tests/TestUtil.h"
#include "tools/models/ModelGenerator.h"

namespace {

using testutil::ReadFile;
using testutil::TempDir;

// Drives the model generator from descriptions or ready models and inspects what reaches the disk:
// exact file lists, definition text, raw box bytes, and binary skeletons, meshes and animations
// loaded through Cal3D. Most tests write into a fresh temporary root, then compare files with
// expected values or with the generator's own functions. FilesUnder() serves both directions,
// proving that a model's files are complete and that a refused model left none behind. The
// two-bone arm from the test utilities is the usual input; later tests parse their models from
// text instead.
std::vector<std::string> FilesUnder(const std::filesystem::path& root)
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.push_back(std::filesystem::relative(e.path(), root).generic_string());
    // Directory iteration has no fixed order, so the expected lists are kept sorted by byte value
    // too: '.' comes before '_', which puts arm.mdf ahead of arm_0.tga.
    std::sort(out.begin(), out.end());
    return out;
}

// Copies the bytes because a string's data need not be aligned for a float. The caller checks the
// size first, as offset + 4 must not pass the end.
float FloatAt(const std::string& bytes, std::size_t offset)
{
    float f;
    std::memcpy(&f, bytes.data() + offset, sizeof f);
    return f;
}

TEST(ModelGenerator, WritesEveryFileOfTheTextAndTheBinaryModel)
{
    struct Case {
        bool binary;
        std::vector<std::string> files;
    };
    // clang-format off
    const Case cases[] = {
        {false, {"data/models/arm/arm.box", "data/models/arm/arm.mdf", "data/models/arm/arm_0.tga",
                 "data/models/arm/arm_1.tga", "data/models/arm/arm_mesh.raw", "data/models/arm/arm_raise.box",
                 "data/models/arm/arm_raise.raw", "data/models/arm/arm_skeleton.raw", "data/models/arm/arm_wave.box",
                 "data/models/arm/arm_wave.raw", "data/objects/arm.Object3D"}},
        {true,  {"data/models/arm/arm.box", "data/models/arm/arm.cmf", "data/models/arm/arm.csf",
                 "data/models/arm/arm.mdf", "data/models/arm/arm_0.tga", "data/models/arm/arm_1.tga",
                 "data/models/arm/arm_raise.box", "data/models/arm/arm_raise.caf", "data/models/arm/arm_wave.box",
                 "data/models/arm/arm_wave.caf", "data/objects/arm.Object3D"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        TempDir root;
        GeneratedModel m = testutil::TwoBoneModel();
        m.objectPath = "data\\objects\\arm.Object3D";
        // This must name one of the model's animations, here the second, and ends up in the object
        // definition.
        m.standardAnim = "wave";
        std::string error;
        const bool ok = c.binary ? WriteGeneratedModelBinary(m, root.str(), "data\\models\\arm\\arm.mdf", &error)
                                 : WriteGeneratedModel(m, root.str(), "data\\models\\arm\\arm.mdf", &error);
        ASSERT_TRUE(ok) << error;
        // The whole list is compared, so a file left over from the other format fails as surely as
        // a missing one. Both formats share the description, boxes and textures and differ in
        // skeleton, mesh and animation files.
        EXPECT_EQ(FilesUnder(root.path()), c.files) << "binary " << c.binary;

        // One colour per box, as its TGA's first pixel (B, G, R, A).
        const std::string tga = ReadFile(root / "data/models/arm/arm_1.tga");
        // An 18-byte header plus one 4-byte pixel makes 22, so the pixel's bytes are at 18 to 21.
        ASSERT_GE(tga.size(), 22u);
        EXPECT_EQ(static_cast<unsigned char>(tga[18]), 0x20);
        EXPECT_EQ(static_cast<unsigned char>(tga[19]), 0xC0);
        EXPECT_EQ(static_cast<unsigned char>(tga[20]), 0x20);

        const std::string object = ReadFile(root / "data/objects/arm.Object3D");
        EXPECT_NE(object.find("(model \"data\\models\\arm\\arm.mdf\")"), std::string::npos) << object;
        EXPECT_NE(object.find("(standardAnim \"wave\")"), std::string::npos) << object;
        const std::string description = ReadFile(root / "data/models/arm/arm.mdf");
        EXPECT_NE(description.find(c.binary ? "(skeleton \"arm.csf\")" : "(skeleton \"arm_skeleton.raw\")"),
                  std::string::npos)
            << description;
    }
}

TEST(ModelGenerator, RefusesPathsOutsideTheRootAndWritesNothing)
{
    struct Case {
        const char* description;
        const char* object;
        const char* animation;
    };
    // The rows cover climbing out, absolute and drive paths, a path that enters data and then
    // climbs two levels, and the same through the object path. Animation names become part of file
    // names, so they are held to the same rule, and an empty one is refused as well.
    const Case cases[] = {
        {"..\\arm.mdf", "", "raise"},
        {"/tmp/arm.mdf", "", "raise"},
        {"c:\\arm.mdf", "", "raise"},
        {"data\\..\\..\\arm.mdf", "", "raise"},
        {"data\\arm.mdf", "..\\arm.Object3D", "raise"},
        {"data\\arm.mdf", "", "..\\..\\up"},
        {"data\\arm.mdf", "", ""},
    };
    for (const Case& c : cases) {
        for (bool binary : {false, true}) {
            TempDir base;
            // The root is one level below the temporary directory, so a file that escaped by one
            // level would land in base and be seen there.
            const std::filesystem::path root = base / "game";
            std::filesystem::create_directories(root);
            GeneratedModel m = testutil::TwoBoneModel();
            m.objectPath = c.object;
            m.animations[0].name = c.animation;
            std::string error;
            const bool ok = binary ? WriteGeneratedModelBinary(m, root.string(), c.description, &error)
                                   : WriteGeneratedModel(m, root.string(), c.description, &error);
            EXPECT_FALSE(ok) << c.description << " " << c.object << " " << c.animation;
            EXPECT_NE(error.find("refused"), std::string::npos) << error;
            // Only regular files are listed, so the empty game directory does not count.
            EXPECT_TRUE(FilesUnder(base.path()).empty()) << c.description;
        }
    }
}

TEST(ModelGenerator, BinaryFilesReadByCalThreeDPoseAsTheGeneratorComputes)
{
    TempDir root;
    const GeneratedModel m = testutil::TwoBoneModel();
    std::string error;
    ASSERT_TRUE(WriteGeneratedModelBinary(m, root.str(), "arm.mdf", &error)) << error;

    CalCoreModel core("arm");
    CalCoreSkeletonPtr skeleton = CalLoader::loadCoreSkeleton((root / "arm.csf").string());
    ASSERT_TRUE(skeleton);
    core.setCoreSkeleton(skeleton.get());
    ASSERT_EQ(skeleton->getVectorCoreBone().size(), 2u);
    // Bones are named after the skeleton with their index, and each hangs on the one before it.
    EXPECT_EQ(skeleton->getCoreBone(1)->getName(), "arm_1");
    EXPECT_EQ(skeleton->getCoreBone(1)->getParentId(), 0);
    CalCoreMeshPtr mesh = CalLoader::loadCoreMesh((root / "arm.cmf").string());
    ASSERT_TRUE(mesh);
    // Each box becomes its own submesh with its own material number. It has 24 vertices, 6 faces
    // of 4 corners that are not shared between faces, and 12 triangles, two to a face.
    ASSERT_EQ(mesh->getCoreSubmeshCount(), 2);
    EXPECT_EQ(mesh->getCoreSubmesh(1)->getVertexCount(), 24);
    EXPECT_EQ(mesh->getCoreSubmesh(1)->getFaceCount(), 12);
    EXPECT_EQ(mesh->getCoreSubmesh(1)->getCoreMaterialThreadId(), 1);
    const int raise = core.loadCoreAnimation((root / "arm_raise.caf").string());
    const int wave = core.loadCoreAnimation((root / "arm_wave.caf").string());
    ASSERT_GE(raise, 0);
    ASSERT_GE(wave, 0);

    struct Case {
        int animation;
        float time;
    };
    // Animation -1 stands for the rest pose, which the generator computes from a null animation.
    // The times take in the start, the middle and the end of the raise.
    const Case cases[] = {{-1, 0.0f}, {raise, 0.0f}, {raise, 0.5f}, {raise, 1.0f}, {wave, 1.0f}, {wave, 1.5f}};
    for (const Case& c : cases) {
        const GeneratedAnimation* a = c.animation < 0        ? nullptr
                                      : c.animation == raise ? &m.animations[0]
                                                             : &m.animations[1];
        const GeneratedPose expected = PoseModel(m, a, c.time);
        const auto bones = testutil::CalBonePositions(core, c.animation, c.time);
        ASSERT_EQ(bones.size(), 2u);
        // The pose holds one joint more than there are bones, since the last entry is the free end
        // of the last bone; Cal3D gives only the bones' starts, so two are compared.
        for (std::size_t b = 0; b < 2; ++b)
            for (std::size_t k = 0; k < 3; ++k)
                EXPECT_NEAR(bones[b][k], expected.joints[b][k], 1e-4f)
                    << "animation " << c.animation << " time " << c.time << " bone " << b << " axis " << k;
    }
    // The raise ends with bone 1 turned a quarter: its end lies 0.5 to the -x side of its start.
    const GeneratedPose end = PoseModel(m, &m.animations[0], 1.0f);
    // Bone 0 stands 1 high and bone 1 is 0.5 long, so a quarter turn puts the end at (-0.5, 1)
    // instead of (0, 1.5).
    EXPECT_NEAR(end.joints[2][0], -0.5f, 1e-5f);
    EXPECT_NEAR(end.joints[2][1], 1.0f, 1e-5f);
    for (int i = 0; i < core.getCoreAnimationCount(); ++i) FreeAnimationTracks(*core.getCoreAnimation(i));
}

TEST(ModelGenerator, CalThreeDRefusesBinaryAnimationsWithoutKeysOrDuration)
{
    // The generator writes them (damaged files for the binary path); Cal3D's loader refuses both.
    TempDir root;
    GeneratedModel m = testutil::TwoBoneModel();
    // The first animation, raise, loses its keys and the second, wave, its duration, so each file
    // has a single reason to be refused.
    m.animations[0].keys.clear();
    m.animations[1].duration = 0.0f;
    std::string error;
    ASSERT_TRUE(WriteGeneratedModelBinary(m, root.str(), "arm.mdf", &error)) << error;
    for (const char* file : {"arm_raise.caf", "arm_wave.caf"}) {
        // The existence check comes first, because loading a missing file would fail too and hide
        // the reason.
        ASSERT_TRUE(std::filesystem::exists(root / file)) << file;
        EXPECT_FALSE(CalLoader::loadCoreAnimation((root / file).string())) << file;
    }
}

TEST(ModelGenerator, BoxFilesHoldTheRestBoxAndOneBoxPerSample)
{
    TempDir root;
    GeneratedModel m = testutil::TwoBoneModel();
    // Three samples spread over the animation put the last one, index 2, at its end.
    m.animations[0].frameBoxes = 3;
    std::string error;
    ASSERT_TRUE(WriteGeneratedModel(m, root.str(), "arm.mdf", &error)) << error;
    const std::string rest = ReadFile(root / "arm.box");
    // A box file is an 8-byte header and then 24 bytes for each box: six floats, the minimum x, y,
    // z followed by the maximum.
    ASSERT_EQ(rest.size(), 8u + 24u);
    // The count comes first with its low byte in front, so one byte is enough for small counts.
    EXPECT_EQ(rest[0], 1);
    // Rest pose: 0.4 wide, 1.5 tall, 0.3 deep, standing on the origin.
    const float expected[6] = {-0.2f, 0.0f, -0.15f, 0.2f, 1.5f, 0.15f};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(FloatAt(rest, 8 + 4 * static_cast<std::size_t>(i)), expected[i], 1e-5f);
    const std::string raise = ReadFile(root / "arm_raise.box");
    // Three boxes make 8 + 72 = 80 bytes. The third starts at 56, and its maximum y lies four
    // floats further, at 72.
    ASSERT_EQ(raise.size(), 8u + 3u * 24u);
    EXPECT_EQ(raise[0], 3);
    // At the end of the raise bone 1 lies along -x: the box reaches x = -0.5 at its far end.
    EXPECT_NEAR(FloatAt(raise, 8 + 2 * 24), -0.5f, 1e-5f);
    EXPECT_NEAR(FloatAt(raise, 8 + 2 * 24 + 16), 1.1f, 1e-5f); // max y: the 0.2 thick arm over y 1

    // A damaged file may claim more boxes than it holds.
    const std::string claims = MakeBoxFile({{0, 0, 0, 1, 1, 1}}, 0x7FFFFFFFu);
    ASSERT_EQ(claims.size(), 8u + 24u);
    // The claimed count 0x7FFFFFFF appears with its lowest byte first.
    EXPECT_EQ(claims.substr(0, 4), std::string("\xFF\xFF\xFF\x7F"));
}

TEST(ModelGenerator, DescriptionFileGivesTheModelOrTheParsersError)
{
    // A box lists length, width, depth and three colour bytes, then optionally a texture and
    // properties. A key is a time followed by one angle for each bone. Events, entries and object
    // keys are quoted pieces of definition text that are passed on as they are, which is why their
    // inner quotes are escaped.
    const std::string text =
        "(model \"data\\models\\w\\w.mdf\" (skeleton \"arm\") (origin 1 2 3) (scale 2) (rotate90 1)\n"
        "  (box 1 0.5 0.5 255 0 0) (box 0.5 0.2 0.2 0 0 255 \"hand\" \"twosided\")\n"
        "  (animation \"raise\" 1.5 (key 0 0 0) (key 1.5 0 90) (event \"(sound 0.5 \\\"a.wav\\\")\") (pr 30)"
        " (frameBoxes 4))\n"
        "  (entry \"(animationGroup \\\"g\\\" \\\"raise\\\" 1)\")\n"
        "  (object \"data\\objects\\w.Object3D\" (standardAnim \"raise\") (key \"(shadow 1)\"))\n"
        "  (binary 1))\n";
    std::vector<ModelDescription> out;
    std::string error;
    ASSERT_TRUE(ParseModelDescriptions(text, "w.skelgen", &out, &error)) << error;
    ASSERT_EQ(out.size(), 1u);
    const ModelDescription& d = out[0];
    EXPECT_EQ(d.path, "data\\models\\w\\w.mdf");
    EXPECT_TRUE(d.binary);
    EXPECT_EQ(d.model.skeletonName, "arm");
    EXPECT_EQ(d.model.origin[2], 3.0f);
    EXPECT_EQ(d.model.scale, 2.0f);
    EXPECT_TRUE(d.model.rotate90);
    ASSERT_EQ(d.model.boxes.size(), 2u);
    // The three colour numbers are packed as red, green, blue from the high byte down, so 0 0 255
    // becomes 0x0000FF.
    EXPECT_EQ(d.model.boxes[1].colour, 0x0000FFu);
    EXPECT_EQ(d.model.boxes[1].texture, "hand");
    EXPECT_EQ(d.model.boxes[1].properties, "twosided");
    ASSERT_EQ(d.model.animations.size(), 1u);
    const GeneratedAnimation& a = d.model.animations[0];
    EXPECT_EQ(a.duration, 1.5f);
    ASSERT_EQ(a.keys.size(), 2u);
    // The key's first number, 1.5, is its time and does not appear among the angles.
    EXPECT_EQ(a.keys[1].angles, (std::vector<float>{0.0f, 90.0f}));
    // The parser has already removed one level of escapes, so the text is ready to be written to a
    // file.
    EXPECT_EQ(a.events, (std::vector<std::string>{"(sound 0.5 \"a.wav\")"}));
    EXPECT_EQ(a.pr, 30);
    EXPECT_EQ(a.frameBoxes, 4);
    EXPECT_EQ(d.model.entries, (std::vector<std::string>{"(animationGroup \"g\" \"raise\" 1)"}));
    EXPECT_EQ(d.model.objectPath, "data\\objects\\w.Object3D");
    EXPECT_EQ(d.model.standardAnim, "raise");
    EXPECT_EQ(d.model.objectKeys, (std::vector<std::string>{"(shadow 1)"}));

    // A list that ends early is the parser's error, naming the file; the output stays as it was.
    std::vector<ModelDescription> kept(2);
    EXPECT_FALSE(ParseModelDescriptions("(model \"a.mdf\" (box 1 2))", "bad.skelgen", &kept, &error));
    EXPECT_NE(error.find("bad.skelgen"), std::string::npos) << error;
    EXPECT_EQ(kept.size(), 2u);
}

TEST(ModelGenerator, MissilesAndTargetsFromTheDescriptionAreWrittenBesideTheModel)
{
    const std::string text =
        "(model \"data\\models\\b\\b.mdf\" (box 1 0.5 0.5 255 0 0)\n"
        "  (missile \"data\\objects\\bolt.missile\" (speed 50 80) (lifeTime 2) (raduis 0.5)\n"
        "    (maxDamageCount 3) (skew 1 40) (targetType \"TO_DESTROY\" \"ENEMY\")\n"
        "    (fx \"fxHit\" \"data\\fx\\hit.fxlight\") (fx \"fxStop\" \"data\\fx\\stop.fxlight\"))\n"
        "  (target \"data\\objects\\barrel.ToDestroy\" (hp 40) (boundingRadius 6) (key \"(onDie \\\"Died\\\")\")))\n";
    std::vector<ModelDescription> out;
    std::string error;
    ASSERT_TRUE(ParseModelDescriptions(text, "b.skelgen", &out, &error)) << error;
    ASSERT_EQ(out.size(), 1u);
    const GeneratedModel& m = out[0].model;
    ASSERT_EQ(m.missiles.size(), 1u);
    ASSERT_EQ(m.targets.size(), 1u);
    // The model's path is added in front, and each fx pair turns into a key named by its first
    // string. The key "raduis" is spelled this way in the input and the output alike, and the
    // comparison is exact, so the spelling has to stay the same in both.
    EXPECT_EQ(GenerateMissileDefinition(m.missiles[0], "data\\models\\b\\b.mdf"),
              "(model \"data\\models\\b\\b.mdf\")\n(speed 50 80)\n(lifeTime 2)\n(raduis 0.5)\n"
              "(maxDamageCount 3)\n(skew 1 40)\n(targetType \"TO_DESTROY\" \"ENEMY\")\n"
              "(fxHit \"data\\fx\\hit.fxlight\")\n(fxStop \"data\\fx\\stop.fxlight\")\n");
    // The free-form key loses its escapes and becomes a line of its own at the end.
    EXPECT_EQ(GenerateTargetDefinition(m.targets[0], "data\\models\\b\\b.mdf"),
              "(model \"data\\models\\b\\b.mdf\")\n(hp 40)\n(boundingRadius 6)\n(onDie \"Died\")\n");

    TempDir dir;
    ASSERT_TRUE(WriteGeneratedModel(m, dir.path().string(), out[0].path, &error)) << error;
    // The files must match the text functions byte for byte, with the model path taken from the
    // description.
    EXPECT_EQ(ReadFile(dir / "data/objects/bolt.missile"), GenerateMissileDefinition(m.missiles[0], out[0].path));
    EXPECT_EQ(ReadFile(dir / "data/objects/barrel.ToDestroy"), GenerateTargetDefinition(m.targets[0], out[0].path));

    // A definition path outside the root is refused before anything is written.
    GeneratedModel outside = m;
    outside.missiles[0].path = "..\\bolt.missile";
    TempDir other;
    EXPECT_FALSE(WriteGeneratedModel(outside, other.path().string(), out[0].path, &error));
    EXPECT_NE(error.find("refused"), std::string::npos) << error;
    EXPECT_TRUE(FilesUnder(other.path()).empty());
}

} // namespace

namespace {

TEST(ModelGenerator, SticksAreWrittenBesideTheModelAndNamedInItsDefinition)
{
    // After the path come the host bone, a name, the visible flag, the grip, then length, width
    // and depth, and three colour bytes. The second stick has no name, no grip and is visible, to
    // cover the short form of its record.
    const std::string text = "(model \"data\\models\\w\\w.mdf\" (box 1 0.5 0.5 255 0 0)\n"
                             "  (object \"data\\objects\\w.Object3D\")\n"
                             "  (stick \"data\\models\\s\\s.mdf\" \"arm_0\" \"held\" 0 1 2 0.1 0.2 0 0 200)\n"
                             "  (stick \"data\\models\\s\\t.mdf\" \"arm_0\" \"\" 1 0 1 0.1 0.1 0 200 0))\n";
    std::vector<ModelDescription> out;
    std::string error;
    ASSERT_TRUE(ParseModelDescriptions(text, "s.skelgen", &out, &error)) << error;
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].model.sticks.size(), 2u);
    const GeneratedStick& s = out[0].model.sticks[0];
    EXPECT_EQ(s.descriptionPath, "data\\models\\s\\s.mdf");
    EXPECT_EQ(s.hostBone, "arm_0");
    EXPECT_EQ(s.name, "held");
    EXPECT_FALSE(s.visible);
    EXPECT_EQ(s.grip, 1.0f);
    EXPECT_EQ(s.length, 2.0f);
    EXPECT_EQ(s.depth, 0.2f);
    // Blue 200 is 0xC8 in the low byte.
    EXPECT_EQ(s.colour, 0x0000C8u);

    // The stick model: a grip that draws nothing, then the stick's box.
    const GeneratedModel stick = StickModel(s);
    EXPECT_EQ(stick.skeletonName, "stick");
    ASSERT_EQ(stick.boxes.size(), 2u);
    EXPECT_EQ(stick.boxes[0].length, 1.0f);
    // Zero width keeps the grip from showing, while its length of 1 still moves the next bone's
    // start up by 1.
    EXPECT_EQ(stick.boxes[0].width, 0.0f);
    EXPECT_EQ(stick.boxes[1].length, 2.0f);
    const GeneratedPose pose = PoseModel(stick, nullptr, 0.0f);
    EXPECT_NEAR(pose.joints[1][1], 1.0f, 1e-5f) << "the stick starts at the grip's end";
    ASSERT_EQ(stick.animations.size(), 1u);
    // The single animation's name gives the file s_idle.box that is looked for below.
    EXPECT_EQ(stick.animations[0].name, "idle");

    for (bool binary : {false, true}) {
        TempDir root;
        const GeneratedModel& m = out[0].model;
        ASSERT_TRUE(binary ? WriteGeneratedModelBinary(m, root.str(), out[0].path, &error)
                           : WriteGeneratedModel(m, root.str(), out[0].path, &error))
            << error;
        const std::vector<std::string> files = FilesUnder(root.path());
        // Only names that both formats share are checked, so one list serves both passes.
        for (const char* f : {"data/models/s/s.mdf", "data/models/s/t.mdf", "data/models/s/s_idle.box"})
            EXPECT_NE(std::find(files.begin(), files.end(), f), files.end()) << f;
        const std::string definition = ReadFile(root.path() / "data" / "objects" / "w.Object3D");
        // A stick is its own model with a skeleton called "stick", so its first bone, stick_0, is
        // tied to the host's arm_0. The name and the 0 for hidden follow.
        EXPECT_NE(definition.find("(attachedModel \"data\\models\\s\\s.mdf\" \"stick_0\" \"arm_0\" \"held\" 0)"),
                  std::string::npos)
            << definition;
        // With no name and a visible stick, the last two values are left out of the record.
        EXPECT_NE(definition.find("(attachedModel \"data\\models\\s\\t.mdf\" \"stick_0\" \"arm_0\")"),
                  std::string::npos)
            << definition;
    }

    // A stick path that leaves the root refuses the whole model before anything is written.
    GeneratedModel m = out[0].model;
    // The first stick stays valid, so an empty directory afterwards shows that the paths are
    // checked before the first file is written.
    m.sticks[1].descriptionPath = "..\\t.mdf";
    TempDir base;
    EXPECT_FALSE(WriteGeneratedModel(m, (base / "game").string(), out[0].path, &error));
    EXPECT_NE(error.find("refused"), std::string::npos) << error;
    EXPECT_TRUE(FilesUnder(base.path()).empty());
}

} // namespace
