// Plants: frames and their times, the frame and sway animation, blade geometry, copies, the
// detail gate, and the fan drawn through the real render device.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "TerrainEffectTestUtil.h"
#include "core/engine/FrameTiming.h"
#include "location/LocationDrawFixture.h"
#include "terrain_effects/TePlant.h"
#include "tools/location/LocationGenerator.h"
#include "tools/terrain_effects/TerrainEffectGenerator.h"

namespace {

// Tests set the global frame time to suit their own numbers, and TearDown puts the old one back.
class PlantTest : public tetest::TerrainEffectFixture {
protected:
    void SetUp() override { savedFrameTime_ = actFrameTime; }
    void TearDown() override { actFrameTime = savedFrameTime_; }

    std::unique_ptr<TePlant> Plant(const std::vector<DefinitionRow>& rows)
    {
        Write("plant.def", GenerateDefinitionText(rows));
        auto plant = std::make_unique<TePlant>();
        EXPECT_TRUE(plant->Load("plant.def"));
        return plant;
    }

private:
    double savedFrameTime_ = 0.0;
};

TEST_F(PlantTest, FramesTakeTheirOwnTimeOrTheFrameTime)
{
    struct Row {
        std::vector<DefinitionRow> rows;
        std::vector<float> durations;
    };
    // A frame without a time of its own gets 0.05 s, or one over frameRate: 10 gives 0.1, even
    // when that row comes after the frames. A frameTime row names its frame by an index from 0, so
    // {1, 0.3} changes the second, and an index with no frame yet is ignored. The mask with 2 and
    // 4 makes three frames, both ends included. A mask with %s or a range running backwards adds
    // none.
    const Row rows[] = {
        {{{"frame", {"a"}}, {"frame", {"b", "0.5"}}}, {0.05f, 0.5f}},
        {{{"frame", {"a"}}, {"frame", {"b", "0.5"}}, {"frameRate", {"10"}}}, {0.1f, 0.5f}},
        {{{"frame", {"a"}}, {"frame", {"b"}}, {"frameTime", {"3", "2"}}}, {0.05f, 0.05f}},
        {{{"frameTime", {"0", "2"}}, {"frame", {"a"}}}, {0.05f}},
        {{{"fileNameMask", {"leaf%02d", "2", "4"}}, {"frameTime", {"1", "0.3"}}}, {0.05f, 0.3f, 0.05f}},
        {{{"fileNameMask", {"leaf%s", "4"}}, {"frame", {"a"}}}, {0.05f}},
        {{{"fileNameMask", {"leaf%d", "4", "1"}}}, {}},
    };
    for (const Row& row : rows) {
        auto plant = Plant(row.rows);
        ASSERT_EQ(plant->FrameCount(), static_cast<int>(row.durations.size())) << GenerateDefinitionText(row.rows);
        for (int i = 0; i < plant->FrameCount(); ++i)
            EXPECT_NEAR(plant->FrameDuration(i), row.durations[static_cast<std::size_t>(i)], 1e-6f)
                << GenerateDefinitionText(row.rows);
    }
}

TEST_F(PlantTest, FramesAdvanceWithTheFrameTime)
{
    auto plant = Plant({{"frame", {"a", "0.1"}}, {"frame", {"b", "0.1"}}, {"frame", {"c", "0.1"}}});
    actFrameTime = 0.06;
    // Frames last 0.1 s and an update adds 0.06 s, so one update is too short and the second
    // passes the limit. The frame changes on updates 2, 4 and 6, the last time from 2 back to 0.
    const int expected[] = {0, 1, 1, 2, 2, 0};
    for (int frame : expected) {
        plant->UpdateFrameVisible();
        EXPECT_EQ(plant->CurrentFrame(), frame);
    }
    // Every update is longer than this frame's 0.01 s, but with one frame there is nothing to
    // change to.
    auto single = Plant({{"frame", {"a", "0.01"}}});
    for (int i = 0; i < 5; ++i) single->UpdateFrameVisible();
    EXPECT_EQ(single->CurrentFrame(), 0);
}

TEST_F(PlantTest, TheTopSwaysAndTheBottomStays)
{
    actFrameTime = 0.1;
    // It has a moveSpeed but no moveTop, so its phase must stay at 0.
    auto still = Plant({{"width", {"10"}}, {"height", {"20"}}, {"moveSpeed", {"3"}}});
    auto top =
        Plant({{"width", {"10"}}, {"height", {"20"}}, {"moveTop", {"1"}}, {"moveSpeed", {"3"}}, {"angle", {"2"}}});
    for (int i = 0; i < 7; ++i) {
        still->UpdateFrameVisible();
        top->UpdateFrameVisible();
        EXPECT_EQ(still->SwayPhase(), 0.0f);
        EXPECT_EQ(top->Vertices()[0].u, 0.99f);
        EXPECT_EQ(top->Vertices()[1].u, 0.01f);
        // The 0.1 is the angle 2 times 0.05, the largest offset the sway can reach. After seven
        // updates the phase is 2.1, its sine about 0.86, and u about 1.076. Vertices 0 and 1 are
        // the bottom edge and keep their values.
        EXPECT_NEAR(top->Vertices()[2].u, 0.99f + std::sin(top->SwayPhase()) * 0.1f, 1e-5f);
        EXPECT_LE(std::fabs(top->SwayOffset()), 2.0f * 0.05f + 1e-6f);
    }
    EXPECT_NEAR(top->SwayPhase(), 7 * 0.3f, 1e-4f);
    // Near ten million, neighbouring floats are 1 apart, so the usual step of 0.3 would be rounded
    // away. A frame time of 1.0 makes the step 3, which does count.
    top->SetSwayPhase(9999999.0f);
    actFrameTime = 1.0;
    top->UpdateFrameVisible();
    EXPECT_LT(top->SwayPhase(), 100.0f) << "the phase is brought back";
}

TEST_F(PlantTest, BladesFanAroundTheVerticalAxis)
{
    auto one = Plant({{"width", {"10"}}, {"height", {"20"}}});
    // A single blade is flat: width 10 reaches 10 to both sides in x, y stays 0, and the height
    // runs along z.
    EXPECT_EQ(one->LocalMin(), Vector3(-10.0f, 0.0f, 0.0f));
    EXPECT_EQ(one->LocalMax(), Vector3(10.0f, 0.0f, 20.0f));
    auto three = Plant({{"width", {"10"}}, {"height", {"20"}}, {"divisions", {"3"}}});
    ASSERT_EQ(three->Vertices().size(), 12u);
    // A blade has four vertices, so index 4 starts the second blade and index 6 is one of its top
    // corners. A blade reaches to both sides of the axis, so three of them share a half turn: 180
    // / 3 = 60 degrees apart.
    const PrimVertex& second = three->Vertices()[4];
    EXPECT_NEAR(std::atan2(second.y, second.x) * 180.0f / 3.14159265f, 60.0f, 1e-3f);
    EXPECT_EQ(three->Vertices()[6].z, 20.0f);
    for (int bad : {-1, 8193}) {
        Write("bad.def", GenerateDefinitionText({{"divisions", {std::to_string(bad)}}}));
        TePlant plant;
        EXPECT_FALSE(plant.Load("bad.def")) << bad;
    }
}

TEST_F(PlantTest, CopiesStartAtTheFirstFrame)
{
    actFrameTime = 0.2;
    auto a = Plant({{"frame", {"a", "0.1"}}, {"frame", {"b", "0.1"}}, {"frame", {"c", "0.1"}}});
    auto b = Plant({{"frame", {"x", "0.1"}}, {"frame", {"y", "0.1"}}});
    b->UpdateFrameVisible();
    // If this plant were still at frame 0, the check after Assign would prove nothing, so the test
    // stops here.
    ASSERT_EQ(b->CurrentFrame(), 1);
    b->Assign(*a);
    EXPECT_EQ(b->CurrentFrame(), 0);
    EXPECT_EQ(b->FrameCount(), 3);
    EXPECT_EQ(b->FileName(), "plant.def");

    // With moveallTogether the copy takes over the phase, so both sway in step.
    auto together = Plant({{"moveTop", {"1"}}, {"moveSpeed", {"1"}}, {"moveallTogether", {"1"}}});
    together->UpdateFrameVisible();
    std::unique_ptr<SceneObject> copy = together->Duplicate();
    EXPECT_EQ(static_cast<TePlant&>(*copy).SwayPhase(), together->SwayPhase());

    // The source is not a plant and has no frames to give, so the plant keeps its three.
    SceneObject plain;
    b->Assign(plain);
    EXPECT_EQ(b->FrameCount(), 3);
}

TEST_F(PlantTest, ClosedGateAndShrinking)
{
    auto plant = Plant({{"frame", {"a", "0.01"}}, {"frame", {"b", "0.01"}}});
    // The update is ten times as long as a frame, so only the closed gate can hold the plant at
    // frame 0.
    effectsDetailMask = 1;
    actFrameTime = 0.1;
    plant->UpdateFrameVisible();
    EXPECT_EQ(plant->CurrentFrame(), 0);
    EXPECT_FALSE(plant->IsInView());
    effectsDetailMask = 31;
    plant->SetScale(Vector3(0.7f, 0.7f, 0.7f));
    plant->ScaleStep(2 | 4 | 8 | 16);
    EXPECT_EQ(plant->GetScale(), Vector3(0.5f, 0.5f, 0.5f));
}

// ---------------------------------------------------------------- pixels

class PlantRender : public loctest::LocationDrawFixture {
protected:
    // The leaf is blue and the ground green on a black background, so one pixel's colour tells
    // which of them was hit.
    void SetUp() override
    {
        LocationDrawFixture::SetUp();
        const std::uint8_t green[3] = {40, 200, 40}, blue[3] = {30, 40, 220};
        Write("data/ground.tga", MakeSolidTga(8, 8, green));
        Write("data/leaf.tga", MakeSolidTga(8, 8, blue));
        loc = std::make_unique<Location>();
        ASSERT_TRUE(loc->CreateGrid(4, 4, 50.0f, 50.0f, 0.5f));
        loc->AddTexture("data\\ground", 1, 1, 1, 1, 100);
        loc->SetAllVertexValues(1, true);
        loc->environment.bkgColor = 0xFF000000u;
        loc->camera.SetPosDir(Vector3(0.0f, 40.0f, 200.0f), Vector3(0.0f, 0.0f, -1.0f));
    }
    tetest::ScopedTerrainEffects effects;
};

TEST_F(PlantRender, TheFanShowsItsFrame)
{
    // The blade stands at the origin and is 80 high. The camera looks level from height 40, so the
    // centre of the picture falls halfway up it.
    Write("data/leaf.plant",
          GenerateDefinitionText({{"frame", {"data\\leaf"}}, {"width", {"40"}}, {"height", {"80"}}}));
    auto plant = std::make_unique<TePlant>();
    plant->owner = loc.get();
    ASSERT_TRUE(plant->Load("data/leaf.plant"));
    loc->AddSceneObject(plant.release());
    LoadPendingRegistryTextures();
    const std::uint32_t c = Pixel(Draw(), kWidth / 2, kHeight / 2);
    // The leaf has blue 220 against green 40 and passes. The ground, 40 against 200, fails, and so
    // does the black background, where 0 is not greater than 0.
    EXPECT_GT(Ch(c, 2), 2 * Ch(c, 1)) << std::hex << c << ": the blue blade";
}

} // namespace
