// Animated meshes: the definition's keyword order ("scale" before "model", "model" after
// "subMesh"), sub-mesh indexes out of range, loading twice, setting the mesh by name (a
// definition, read once), advancing only while visible, copies, and the frames drawn through the
// real render device.
#include <gtest/gtest.h>

#include <memory>

#include "TerrainEffectTestUtil.h"
#include "core/engine/FrameTiming.h"
#include "location/LocationDrawFixture.h"
#include "scene/MdlMesh.h"
#include "scene/MdlMeshCache.h"
#include "scene/Model.h"
#include "terrain_effects/TeAnimMesh.h"
#include "terrain_effects/TerrainEffect.h"
#include "terrain_effects/TerrainEffectsSubsystem.h"
#include "tools/location/LocationGenerator.h"
#include "tools/terrain_effects/TerrainEffectGenerator.h"

namespace {

// Two upright quads side by side, facing -y in mesh coordinates (toward the viewer once placed).
std::string TwoQuadMesh()
{
    // Mesh z is up here. The quads meet at x = 0, each 1 wide and 2 high, so a scale of 30 makes
    // them 30 by 60 units in the render test.
    const Vector3 left[4] = {{-1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 2.0f}, {0.0f, 0.0f, 2.0f}, {0.0f, 0.0f, 0.0f}};
    const Vector3 right[4] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f}, {1.0f, 0.0f, 2.0f}, {1.0f, 0.0f, 0.0f}};
    return WriteMdl2({MakeQuadSubMesh("left", left, Vector3(0.0f, -1.0f, 0.0f)),
                      MakeQuadSubMesh("right", right, Vector3(0.0f, -1.0f, 0.0f))});
}

// Gives each test a mesh with two sub-meshes and two plain textures in its own game directory. The
// frame time and the mesh cache are global, so TearDown has to put both back.
class AnimMeshTest : public tetest::TerrainEffectFixture {
protected:
    void SetUp() override
    {
        Write("two.mdl", TwoQuadMesh());
        const std::uint8_t red[3] = {220, 30, 30}, blue[3] = {30, 30, 220};
        Write("red.tga", MakeSolidTga(4, 4, red));
        Write("blue.tga", MakeSolidTga(4, 4, blue));
    }
    void TearDown() override
    {
        // The meshes a test body held as locals are already destroyed when this runs, so the cache
        // is cleared after their references are gone.
        actFrameTime = savedFrameTime_;
        MdlMeshCache::Clear();
    }
    // Writes the text to anim.def and loads it. Each call overwrites the same file, so an object
    // made earlier keeps what it read, while loading "anim.def" again reads the latest text. A
    // failed load is an EXPECT because a gtest ASSERT cannot be used in a function that returns a
    // value.
    std::unique_ptr<TeAnimMesh> Mesh(const std::string& text)
    {
        Write("anim.def", text);
        auto mesh = std::make_unique<TeAnimMesh>();
        EXPECT_TRUE(mesh->Load("anim.def"));
        return mesh;
    }
    // Initialised when the fixture is constructed, before a test can change the clock.
    double savedFrameTime_ = actFrameTime;
};

TEST_F(AnimMeshTest, KeywordOrderAndSubMeshIndexes)
{
    auto scaled = Mesh("(scale 3 3 3)\n(model \"two.mdl\")\n");
    EXPECT_EQ(scaled->GetScale(), Vector3(1.0f, 1.0f, 1.0f)) << "scale before model has no effect";
    auto after = Mesh("(model \"two.mdl\")\n(scale 3 4 5)\n");
    EXPECT_EQ(after->GetScale(), Vector3(3.0f, 4.0f, 5.0f));

    auto dropped = Mesh("(model \"two.mdl\")\n(subMesh 0 (frame \"red\"))\n(model \"two.mdl\")\n");
    // There is one animation slot for each sub-mesh of the model, with or without frames, so the
    // count stays 2 and the loss shows in the frame count.
    ASSERT_EQ(dropped->TextureAnims().Count(), 2);
    EXPECT_EQ(dropped->TextureAnims().Anim(0).FrameCount(), 0) << "a later model drops the animations before";

    struct Row {
        int index;
        int framesOn0, framesOn1;
    };
    // Indexes start at 0, so 2 is the first one past the end. An index out of range costs only
    // that subMesh record: the definition still loads and neither slot gets a frame.
    const Row rows[] = {{0, 1, 0}, {1, 0, 1}, {2, 0, 0}, {-1, 0, 0}, {1000, 0, 0}};
    for (const Row& row : rows) {
        auto m = Mesh("(model \"two.mdl\")\n(subMesh " + std::to_string(row.index) + " (frame \"red\"))\n");
        ASSERT_EQ(m->TextureAnims().Count(), 2);
        EXPECT_EQ(m->TextureAnims().Anim(0).FrameCount(), row.framesOn0) << row.index;
        EXPECT_EQ(m->TextureAnims().Anim(1).FrameCount(), row.framesOn1) << row.index;
    }

    // 256 is 0x100, whose low byte is 0, so collide reads as off.
    auto flags = Mesh("(model \"two.mdl\")\n(collide 256)\n(alwaysUpdate 1)\n(_maxForceAlpha \"vhi\")\n");
    EXPECT_FALSE(flags->collides) << "only the low byte counts";
    EXPECT_TRUE(flags->AlwaysUpdate());
    EXPECT_EQ(flags->forceAlpha, 34) << "without an owner the force alpha is skipped";
}

TEST_F(AnimMeshTest, LoadingAgainReleasesTheFirstMeshAndSetMeshReadsADefinition)
{
    // The same geometry under a second name gives the cache a separate entry, so the two meshes
    // can be told apart by file name.
    Write("one.mdl", TwoQuadMesh());
    auto m = Mesh("(model \"two.mdl\")\n(subMesh 0 (frame \"red\"))\n");
    MdlMesh* first = m->mesh;
    ASSERT_NE(first, nullptr);
    // Acquire returns the mesh already in use and adds a reference. That second reference keeps
    // the first mesh alive after the reload, so its count can still be read; it must be given back
    // with Release.
    MdlMesh* held = MdlMeshCache::Acquire("two.mdl");
    ASSERT_EQ(held, first);
    EXPECT_EQ(held->refCount, 2);
    Write("other.def", "(model \"one.mdl\")\n");
    ASSERT_TRUE(m->Load("other.def"));
    ASSERT_NE(m->mesh, nullptr);
    EXPECT_EQ(m->mesh->fileName, "one.mdl");
    EXPECT_EQ(m->FileName(), "other.def");
    EXPECT_EQ(m->TextureAnims().Anim(0).FrameCount(), 0) << "the first animations are gone";
    EXPECT_EQ(held->refCount, 1) << "the first mesh was released";
    MdlMeshCache::Release(held);

    // Through the mesh instance, a name on this object is a definition: its model is set by the
    // instance itself, so the definition is read once and the mesh is the model's.
    MdlMeshInstance& instance = *m;
    // anim.def still holds the text written by the Mesh call at the top, so the frame count goes
    // from the 0 that other.def left back to 1.
    instance.SetMesh("anim.def");
    EXPECT_EQ(m->FileName(), "anim.def");
    ASSERT_NE(m->mesh, nullptr);
    EXPECT_EQ(m->mesh->SubMeshCount(), 2);
    EXPECT_EQ(m->TextureAnims().Anim(0).FrameCount(), 1);

    // The create argument reads the same way, and refuses names a record cannot carry.
    EXPECT_EQ(m->GetCreateArgument(), "\"anim.def\"");
    auto made = NewTerrainEffectOfType("TE_MDL_ANIM");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->HasClass(TerrainEffect::kClassMdlAnim));
    EXPECT_FALSE(made->HasClass(SceneObject::kClassModel));
    EXPECT_TRUE(LoadTerrainEffectChecked(*made, "anim.def"));
    // A quote inside the name would end the quoted string of the record too early, and the next
    // name climbs out of the game directory.
    EXPECT_FALSE(LoadTerrainEffectChecked(*made, "bad\".def"));
    EXPECT_FALSE(LoadTerrainEffectChecked(*made, "../outside.def"));
}

TEST_F(AnimMeshTest, TexturesAdvanceOnlyWhileVisibleUnlessAlwaysUpdate)
{
    const std::string frames = "(subMesh 0 (frame \"red\" 0.5) (frame \"blue\" 0.5))\n";
    auto still = Mesh("(model \"two.mdl\")\n" + frames);
    // 0.6 seconds is more than the 0.5 of the first frame and less than the 1.0 of both together,
    // so a single advance ends on frame 1.
    actFrameTime = 0.6;
    still->UpdateFrame();
    EXPECT_EQ(still->TextureAnims().Anim(0).current, 0) << "off screen: the frame stays";
    still->UpdateFrameVisible();
    EXPECT_EQ(still->TextureAnims().Anim(0).current, 1);

    auto always = Mesh("(model \"two.mdl\")\n(alwaysUpdate 1)\n" + frames);
    always->UpdateFrame();
    EXPECT_EQ(always->TextureAnims().Anim(0).current, 1);
    always->UpdateFrameVisible();
    // A second advance by 0.6 would outlast frame 1 as well and move current away from 1, so this
    // catches an object that steps in both update calls.
    EXPECT_EQ(always->TextureAnims().Anim(0).current, 1) << "and not twice a frame";
}

TEST_F(AnimMeshTest, CopiesAndOtherClasses)
{
    auto m = Mesh("(model \"two.mdl\")\n(subMesh 1 (frame \"red\") (frame \"blue\"))\n(alwaysUpdate 1)\n");
    m->SetPosition(Vector3(1.0f, 2.0f, 3.0f));
    std::unique_ptr<SceneObject> copy = m->Duplicate();
    // Duplicate returns the base type; the cast shows that the copy is a full animated mesh and
    // not a plain scene object.
    auto* c = dynamic_cast<TeAnimMesh*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->mesh, m->mesh);
    // The copy shares the cached mesh instead of loading its own. Its reference takes the count
    // from 1 to 2, and destroying the copy brings it back to 1.
    EXPECT_EQ(m->mesh->refCount, 2);
    EXPECT_EQ(c->GetPosition(), Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(c->TextureAnims().Anim(1).FrameCount(), 2);
    EXPECT_TRUE(c->AlwaysUpdate());
    EXPECT_EQ(c->FileName(), "anim.def");
    copy.reset();
    EXPECT_EQ(m->mesh->refCount, 1);

    MODEL model;
    model.SetMesh("two.mdl");
    model.SetPosition(Vector3(9.0f, 9.0f, 9.0f));
    // Assign ignores a source of another class completely, even one that shows the same mesh file.
    m->Assign(model);
    EXPECT_EQ(m->GetPosition(), Vector3(1.0f, 2.0f, 3.0f)) << "a model is no animated mesh";

    // Editor keys: 0.5 steps, never below 0.5; rotation by the family's rule.
    m->SetScale(Vector3(0.7f, 1.0f, 1.0f));
    // Bit 2 shrinks, bits 4 and 8 select x and y. x would go from 0.7 to 0.2 and is held at 0.5; y
    // reaches 0.5 exactly.
    m->ScaleStep(2 | 4 | 8);
    EXPECT_NEAR(m->GetScale().x, 0.5f, 1e-6f);
    EXPECT_NEAR(m->GetScale().y, 0.5f, 1e-6f);
    EXPECT_EQ(m->RotateStep(1), 3.0f);
    // The sign gives the direction and the magnitude holds the key bits: 6 is 2 | 4 and turns by
    // 22.5 degrees, while 4 without 2 turns nothing.
    EXPECT_EQ(m->RotateStep(-6), -22.5f);
    EXPECT_EQ(m->RotateStep(4), 0.0f);
}

// Draws an animated mesh in a small location. The grey ground and black background favour neither
// red nor blue, so comparing those two channels tells which frame a sub-mesh shows.
class AnimMeshRender : public loctest::LocationDrawFixture {
protected:
    void SetUp() override
    {
        LocationDrawFixture::SetUp();
        const std::uint8_t grey[3] = {40, 40, 40}, red[3] = {230, 20, 20}, blue[3] = {20, 20, 230};
        Write("data/ground.tga", MakeSolidTga(8, 8, grey));
        Write("data/red.tga", MakeSolidTga(8, 8, red));
        Write("data/blue.tga", MakeSolidTga(8, 8, blue));
        Write("data/two.mdl", TwoQuadMesh());
        loc = std::make_unique<Location>();
        ASSERT_TRUE(loc->CreateGrid(4, 4, 50.0f, 50.0f, 0.5f));
        loc->AddTexture("data\\ground", 1, 1, 1, 1, 100);
        loc->SetAllVertexValues(1, true);
        loc->environment.bkgColor = 0xFF000000u;
        loc->camera.SetPosDir(Vector3(0.0f, 70.0f, 300.0f), Vector3(0.0f, 0.0f, -1.0f));
        editorEnabled = false;
    }
    void TearDown() override
    {
        editorEnabled = savedEditor_;
        actFrameTime = savedFrameTime_;
        LocationDrawFixture::TearDown();
        MdlMeshCache::Clear();
    }
    // As a member it is in place before SetUp runs and is undone only after TearDown, so loading
    // and drawing both happen with the port installed.
    tetest::ScopedTerrainEffects effects;
    // The member initialisers run before SetUp, so these hold the values from before the fixture
    // changed them.
    bool savedEditor_ = editorEnabled;
    double savedFrameTime_ = actFrameTime;
};

TEST_F(AnimMeshRender, SubMeshesShowTheirCurrentFrames)
{
    Write("data/anim.def", "(model \"data\\\\two.mdl\")\n(scale 30 30 30)\n"
                           "(subMesh 0 (frame \"data\\\\red\" 0.5) (frame \"data\\\\blue\" 0.5))\n"
                           "(subMesh 1 (frame \"data\\\\blue\"))\n");
    auto mesh = std::make_unique<TeAnimMesh>();
    // The owner is set before Load because some keywords need it; the force alpha, for one, is
    // skipped without an owner.
    mesh->owner = loc.get();
    ASSERT_TRUE(mesh->Load("data/anim.def"));
    mesh->SetPosition(Vector3(0.0f, 0.0f, 100.0f));
    mesh->SetDirection(Vector3(0.0f, 0.0f, -1.0f)); // the quads' front faces toward the camera
    // The location takes over the object at release(), so this plain pointer serves only to reach
    // it afterwards and must not be deleted.
    TeAnimMesh* kept = mesh.get();
    loc->AddSceneObject(mesh.release());
    // The mesh was placed after loading, so its bounds are renewed for the new position, then the
    // cells, before anything is drawn.
    kept->UpdateBounds();
    kept->UpdateCells();
    LoadPendingRegistryTextures();
    kept->UpdateFrameVisible(); // publishes the current frames

    std::vector<std::uint32_t> img = Draw();
    // These are the centres of the two quads. At scale 30 the left one covers x -30 to 0 and y 0
    // to 60, which puts its centre at (-15, 30).
    const Vector3 l = Screen(Vector3(-15.0f, 30.0f, 100.0f)), r = Screen(Vector3(15.0f, 30.0f, 100.0f));
    std::uint32_t left = Pixel(img, static_cast<int>(l.x), static_cast<int>(l.y));
    std::uint32_t right = Pixel(img, static_cast<int>(r.x), static_cast<int>(r.y));
    // Channel 0 is red and channel 2 is blue. Asking for a ratio of two instead of exact values
    // leaves room for lighting and filtering.
    EXPECT_GT(Ch(left, 0), 2 * Ch(left, 2)) << std::hex << left << ": sub-mesh 0 on its red frame";
    EXPECT_GT(Ch(right, 2), 2 * Ch(right, 0)) << std::hex << right << ": sub-mesh 1 blue";

    // 0.6 passes the 0.5 of the red frame. The update has to come before the draw, since it
    // publishes the frame that the draw uses.
    actFrameTime = 0.6;
    kept->UpdateFrameVisible();
    img = Draw();
    left = Pixel(img, static_cast<int>(l.x), static_cast<int>(l.y));
    EXPECT_GT(Ch(left, 2), 2 * Ch(left, 0)) << std::hex << left << ": sub-mesh 0 went on to blue";
}

} // namespace
