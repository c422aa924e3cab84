// Torches: frame durations ("frame", "frameTime", "fileNameMask"), the flame step (in order,
// random, none without frames), the flame from the scale, copies, and the flame and body drawn
// through the real render device.
#include <gtest/gtest.h>

#include <memory>

#include "TerrainEffectTestUtil.h"
#include "core/engine/FrameTiming.h"
#include "location/LocationDrawFixture.h"
#include "scene/MdlMesh.h"
#include "scene/MdlMeshCache.h"
#include "terrain_effects/TeLightShaft.h"
#include "terrain_effects/TeTorch.h"
#include "terrain_effects/TerrainEffect.h"
#include "tools/location/LocationGenerator.h"
#include "tools/terrain_effects/TerrainEffectGenerator.h"

namespace {

// Builds a small stick model and uses it as the body of torches whose flame is tested first in
// numbers, then in pixels. The number tests load a torch from generated rows, drive it with tick
// calls or scale changes and read back its frames and flame size. The render tests scale a torch
// up, place it in a location and sample one point above the body. Meshes pass through a shared
// cache, which both fixtures empty after each test.
std::string TorchBody()
{
    return WriteMdl2({MakeBoxSubMesh("stick", Vector3(-0.1f, -0.1f, 0.0f), Vector3(0.1f, 0.1f, 0.5f))});
}

class TorchTest : public tetest::TerrainEffectFixture {
protected:
    void SetUp() override { Write("stick.mdl", TorchBody()); }
    void TearDown() override { MdlMeshCache::Clear(); }
    std::unique_ptr<TeTorch> Torch(const std::vector<DefinitionRow>& rows)
    {
        Write("torch.def", GenerateDefinitionText(rows));
        auto torch = std::make_unique<TeTorch>();
        EXPECT_TRUE(torch->Load("torch.def"));
        return torch;
    }
};

// A time only reaches a frame that is already listed. "2", "0.7" comes when there are two frames,
// so the first frame of the later mask keeps the default 0.05 s, while the second entry for frame
// 0 does set 0.2. Two named frames and three from the mask make five.
TEST_F(TorchTest, FrameDurations)
{
    auto t = Torch({{"frameTime", {"0", "0.2"}},
                    {"frame", {"f0"}},
                    {"frame", {"f1", "0.3"}},
                    {"frameTime", {"0", "0.2"}},
                    {"frameTime", {"2", "0.7"}},
                    {"fileNameMask", {"m%d", "3"}}});
    ASSERT_EQ(t->FrameCount(), 5);
    const float expected[5] = {0.2f, 0.3f, 0.05f, 0.05f, 0.05f};
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(t->FrameDuration(i), expected[i]) << i;
    EXPECT_EQ(t->GetCreateArgument(), "\"torch.def\"");
    EXPECT_TRUE(t->HasClass(TerrainEffect::kClassTorch));
    EXPECT_FALSE(t->pickable);
    EXPECT_TRUE(t->IsTransparent());
}

TEST_F(TorchTest, FlameStepsEveryFrameDuration)
{
    auto t =
        Torch({{"frame", {"a", "0.1"}}, {"frame", {"b", "0.1"}}, {"frame", {"c", "0.1"}}, {"frame", {"d", "0.1"}}});
    // Set by hand so that the expected sequence doesn't depend on the frame a torch starts with.
    t->SetCurrentFrame(0);
    std::vector<int> seen;
    for (int tick = 0; tick < 10; ++tick) {
        t->UpdateTickVisible();
        seen.push_back(t->CurrentFrame());
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 1, 2, 2, 3, 3, 0, 0, 1})) << "every second tick, back to 0 after 3";
    t->UpdateTick();
    EXPECT_EQ(t->CurrentFrame(), 1) << "off screen the flame stands";

    // With alwaysUpdate the step belongs to UpdateTick, and UpdateTickVisible must not add a
    // second one. The frames last the default 0.05 s, a single tick, so a double step would show
    // at once as a return to frame 0.
    auto always = Torch({{"frame", {"a"}}, {"frame", {"b"}}, {"alwaysUpdate", {"1"}}});
    always->SetCurrentFrame(0);
    always->UpdateTick();
    EXPECT_EQ(always->CurrentFrame(), 1);
    always->UpdateTickVisible();
    EXPECT_EQ(always->CurrentFrame(), 1) << "once a tick";

    // Random frames: every frame in range, repeats allowed.
    auto random = Torch({{"frame", {"a"}}, {"frame", {"b"}}, {"frame", {"c"}}, {"randomanim", {"1"}}});
    bool repeated = false;
    int previous = random->CurrentFrame();
    // The frame is compared with the one before it on each tick. With three frames and 200 ticks,
    // random choice without a single repeat is practically impossible, so a missing repeat means
    // that the previous frame is being left out of the draw.
    for (int tick = 0; tick < 200; ++tick) {
        random->UpdateTickVisible();
        ASSERT_GE(random->CurrentFrame(), 0);
        ASSERT_LT(random->CurrentFrame(), 3);
        repeated = repeated || random->CurrentFrame() == previous;
        previous = random->CurrentFrame();
    }
    EXPECT_TRUE(repeated);

    // Without frames: no flame and nothing to step.
    auto bare = Torch({{"model", {"stick.mdl"}}});
    EXPECT_EQ(bare->FrameCount(), 0);
    for (int tick = 0; tick < 5; ++tick) bare->UpdateTickVisible();
    EXPECT_EQ(bare->CurrentFrame(), 0);
}

TEST_F(TorchTest, FlameFollowsTheScale)
{
    auto t = Torch({{"model", {"stick.mdl"}}, {"frame", {"a"}}});
    EXPECT_EQ(t->GetScale(), Vector3(12.0f, 12.0f, 12.0f));
    // A freshly loaded torch has a flame of 4 by 8. Once a scale is set, the width is a quarter
    // and the height half of it, so 8 gives 2 by 4. The offset is 0.7 of the scale in both cases:
    // 8.4 at 12 and 5.6 at 8.
    EXPECT_EQ(t->FlameWidth(), 4.0f);
    EXPECT_EQ(t->FlameHeight(), 8.0f);
    EXPECT_NEAR(t->FlameOffset(), 8.4f, 1e-5f);
    // Box of body and flame: 0.65 of the width to each side, 0.55 of the height on top.
    EXPECT_NEAR(t->FlameMin().x, -0.1f - 0.13f, 1e-5f);
    // The shares are taken from the stick's own box, 0.2 wide and 0.5 high. That gives 0.13 more
    // on each side and 0.275 on top, so the box ends at 0.775, while its lower end stays at the
    // stick's 0.
    EXPECT_NEAR(t->FlameMax().z, 0.5f + 0.275f, 1e-5f);
    EXPECT_NEAR(t->FlameMin().z, 0.0f, 1e-5f);
    t->SetScale(Vector3(8.0f, 8.0f, 8.0f));
    EXPECT_EQ(t->FlameWidth(), 2.0f);
    EXPECT_EQ(t->FlameHeight(), 4.0f);
    EXPECT_NEAR(t->FlameOffset(), 5.6f, 1e-5f);
    // One step down on x is 0.5, and the flame width follows at once: 7.5 / 4 = 1.875.
    t->ScaleStep(2 | 4);
    EXPECT_EQ(t->GetScale().x, 7.5f);
    EXPECT_NEAR(t->FlameWidth(), 7.5f / 4.0f, 1e-6f) << "the scale keys go through the torch's scale";
}

TEST_F(TorchTest, CopiesShareTheFramesAndOtherClassesAreRefused)
{
    auto t = Torch({{"model", {"stick.mdl"}}, {"frame", {"a"}}, {"frame", {"b"}}, {"telight", {"1"}}});
    t->SetScale(Vector3(8.0f, 8.0f, 8.0f));
    t->SetPosition(Vector3(1.0f, 2.0f, 3.0f));
    std::unique_ptr<SceneObject> copy = t->Duplicate();
    auto* c = dynamic_cast<TeTorch*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->FrameCount(), 2);
    // A width of 2 belongs to the scale of 8 set after loading, so the copy takes the current
    // flame and not the one a fresh load would give.
    EXPECT_EQ(c->FlameWidth(), 2.0f);
    EXPECT_EQ(c->GetPosition(), Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(c->mesh, t->mesh);
    EXPECT_EQ(c->FileName(), "torch.def");
    EXPECT_TRUE(c->IsTransparent());
    // Destroying the copy must leave the shared frames in place for the original.
    copy.reset();
    EXPECT_EQ(t->FrameCount(), 2);

    Write("shaft.def", "(height 10)\n");
    TeLightShaft shaft;
    ASSERT_TRUE(shaft.Load("shaft.def"));
    shaft.SetPosition(Vector3(7.0f, 7.0f, 7.0f));
    // A light shaft is no torch, so nothing is taken from it, not even the position that all scene
    // objects have; 7, 7, 7 would show if it were.
    t->Assign(shaft);
    EXPECT_EQ(t->GetPosition(), Vector3(1.0f, 2.0f, 3.0f));

    EXPECT_FALSE(t->LoadChecked("bad)name.def"));
    EXPECT_FALSE(t->LoadChecked("/etc/passwd"));
    EXPECT_EQ(t->FileName(), "torch.def") << "a refused name changes nothing";
}

class TorchRender : public loctest::LocationDrawFixture {
protected:
    void SetUp() override
    {
        LocationDrawFixture::SetUp();
        const std::uint8_t grey[3] = {40, 40, 40}, orange[3] = {240, 160, 20};
        Write("data/ground.tga", MakeSolidTga(8, 8, grey));
        Write("data/flame.tga", MakeSolidTga(8, 8, orange));
        Write("data/stick.mdl", TorchBody());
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
        LocationDrawFixture::TearDown();
        MdlMeshCache::Clear();
    }
    // The ASSERT inside leaves only this helper, so a failed load ends here and the calling test
    // still goes on to its own checks.
    void AddTorch(const std::vector<DefinitionRow>& rows)
    {
        Write("data/torch.def", GenerateDefinitionText(rows));
        auto torch = std::make_unique<TeTorch>();
        torch->owner = loc.get();
        ASSERT_TRUE(torch->Load("data/torch.def"));
        torch->SetScale(Vector3(80.0f, 80.0f, 80.0f)); // a flame 20 wide and 40 high, 56 up
        torch->SetPosition(Vector3(0.0f, 0.0f, 100.0f));
        // Taken before release, because the unique_ptr is empty afterwards and the bounds and
        // cells still have to be updated.
        TeTorch* kept = torch.get();
        loc->AddSceneObject(torch.release());
        // Bounds come first, then the cells through which the location finds its objects; both
        // follow the final scale and position.
        kept->UpdateBounds();
        kept->UpdateCells();
        LoadPendingRegistryTextures();
    }
    std::uint32_t FlamePixel()
    {
        const std::vector<std::uint32_t> img = Draw();
        // At scale 80 the stick is 40 high and the flame sits 56 up, so a point at height 60 is
        // above the body and within the flame.
        const Vector3 s = Screen(Vector3(0.0f, 60.0f, 100.0f));
        return Pixel(img, static_cast<int>(s.x), static_cast<int>(s.y));
    }
    tetest::ScopedTerrainEffects effects;
    bool savedEditor_ = editorEnabled;
};

TEST_F(TorchRender, TheFlameBurnsAboveTheBody)
{
    AddTorch({{"model", {"data\\stick.mdl"}}, {"frame", {"data\\flame"}}});
    const std::uint32_t c = FlamePixel();
    // The grey ground has 40 in each channel and the background is black, so neither reaches 150
    // red, nor can either have twice as much green as blue.
    EXPECT_GT(Ch(c, 0), 150) << std::hex << c << ": the orange flame";
    EXPECT_GT(Ch(c, 1), 2 * Ch(c, 2)) << std::hex << c;
}

TEST_F(TorchRender, WithoutFramesThereIsNoFlame)
{
    AddTorch({{"model", {"data\\stick.mdl"}}});
    const std::uint32_t c = FlamePixel();
    // Ground at 40 or black background stays below 60, while the orange image has 240.
    EXPECT_LT(Ch(c, 0), 60) << std::hex << c << ": nothing above the body";
}

} // namespace
