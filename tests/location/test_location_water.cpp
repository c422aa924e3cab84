// Flooding and draining water, the shore wave generators and the water rings.
#include <gtest/gtest.h>

#include <cmath>

#include "LocationTestUtil.h"
#include "location/Location.h"

namespace {

using loctest::ShoreGenerators;
using loctest::WetCells;

// A 6 x 6 grid with a 2 x 2-cell basin one level deep in the middle (vertices 2..4 at -1).
std::unique_ptr<Location> Basin()
{
    auto loc = std::make_unique<Location>();
    EXPECT_TRUE(loc->CreateGrid(6, 6, 10.0f, 10.0f, 0.5f));
    for (int r = 2; r <= 4; ++r)
        for (int c = 2; c <= 4; ++c) {
            loc->grid.VertexAt(c, r)->level = -1;
            loc->grid.VertexAt(c, r)->UpdatePosition();
        }
    for (auto& cell : loc->grid.cells) cell->UpdateFromCorners();
    return loc;
}

TEST(LocationWater, FloodFillsTheBasinOnly)
{
    auto loc = Basin();
    const int start = loc->grid.CellAtColumnRow(2, 2)->Index();
    loc->FloodWater(start, 1, true);
    // Every cell with a corner in the basin has its floor at -1 and fills up to level 0 (its water
    // level -1); the cells around, whose floors stand at 0, stay dry.
    EXPECT_EQ(WetCells(*loc), 16);
    EXPECT_EQ(loc->grid.CellAtColumnRow(0, 0)->waterDepth, 0);
    EXPECT_EQ(loc->grid.CellAtColumnRow(5, 3)->waterDepth, 0);
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 4; ++c) {
            EXPECT_EQ(loc->grid.CellAtColumnRow(c, r)->waterDepth, 1);
            EXPECT_EQ(loc->grid.CellAtColumnRow(c, r)->waterLevel, -1);
        }
    // The inner vertex (3, 3) lies under water with neighbours above: shore generators along
    // the rim; the border vertices never get any.
    EXPECT_GT(ShoreGenerators(*loc), 0);
    for (int c = 0; c <= 6; ++c)
        for (WaveGenerator* g : loc->grid.VertexAt(c, 0)->shoreWave) EXPECT_EQ(g, nullptr);
}

TEST(LocationWater, NonPositiveDeltaChangesNothing)
{
    auto loc = Basin();
    loc->FloodWater(loc->grid.CellAtColumnRow(2, 2)->Index(), 0, true);
    EXPECT_EQ(WetCells(*loc), 0);
    loc->FloodWater(loc->grid.CellAtColumnRow(2, 2)->Index(), -3, true);
    EXPECT_EQ(WetCells(*loc), 0);
    loc->FloodWater(-5, 1, true);
    loc->FloodWater(9999, 1, true);
    EXPECT_EQ(WetCells(*loc), 0);
}

TEST(LocationWater, DrainEmptiesTheConnectedPond)
{
    auto loc = Basin();
    loc->FloodWater(loc->grid.CellAtColumnRow(2, 2)->Index(), 1, true);
    ASSERT_EQ(WetCells(*loc), 16);
    loc->DrainWater(loc->grid.CellAtColumnRow(3, 3)->Index(), true);
    EXPECT_EQ(WetCells(*loc), 0);
    EXPECT_EQ(ShoreGenerators(*loc), 0);
}

TEST(LocationWater, RebuildingKeepsFreeGeneratorsAndGivesTheSameShore)
{
    auto loc = Basin();
    loc->FloodWater(loc->grid.CellAtColumnRow(2, 2)->Index(), 1, true);
    WaveGenerator* free = loc->AddWaveGenerator(Vector3(1, 0, 1), Vector3(1, 0, 0));
    const int shore = ShoreGenerators(*loc);
    loc->RebuildShoreWaves();
    loc->RebuildShoreWaves();
    EXPECT_EQ(ShoreGenerators(*loc), shore);
    EXPECT_EQ(loc->waveGenerators.size(), static_cast<std::size_t>(shore) + 1u);
    loc->RemoveWaveGenerator(free);
    EXPECT_EQ(loc->waveGenerators.size(), static_cast<std::size_t>(shore));
    WaveGenerator stranger;
    loc->RemoveWaveGenerator(&stranger); // not in the list: nothing
    EXPECT_EQ(loc->waveGenerators.size(), static_cast<std::size_t>(shore));
}

TEST(LocationWater, SubStepVerticesGetNoShore)
{
    auto loc = Basin();
    LocationVertex& v = *loc->grid.VertexAt(3, 3);
    v.subStep = 2;
    LocationCell& cell = *loc->grid.CellAtColumnRow(3, 3);
    cell.waterDepth = 1;
    cell.waterLevel = -1;
    for (int side = 0; side < 4; ++side) EXPECT_EQ(loc->CreateShoreWave(v, -1, side), nullptr);
    EXPECT_EQ(loc->CreateShoreWave(v, -1, 7), nullptr);
}

TEST(WaterRipples, RingQuadSpansACellAcrossItsDrift)
{
    Location loc;
    ASSERT_TRUE(loc.CreateGrid(2, 2, 100.0f, 100.0f, 0.5f));
    WaterRipple ring;
    ring.Place(Vector3(0, 0, 0), Vector3(10, 0, 0), 0.238f, loc);
    const Vector3 expected[4] = {{40, 0, -50}, {40, 0, 50}, {-40, 0, 50}, {-40, 0, -50}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(ring.baseCorners[i].x, expected[i].x, 1e-3f);
        EXPECT_NEAR(ring.baseCorners[i].z, expected[i].z, 1e-3f);
        EXPECT_NEAR(ring.corners[i].x, expected[i].x * 0.7f, 1e-3f) << "drawn at 0.7 of its size at birth";
    }
    // The first update ages it by 0.9 x rate x dt; it dies at the latest past age 1.
    ASSERT_TRUE(ring.Update(0.1f));
    EXPECT_NEAR(ring.age, 0.9f * 0.238f * 0.1f, 1e-6f);
    for (int i = 0; i < 200 && ring.Update(0.1f); ++i) {}
    EXPECT_GT(ring.age, 0.66f);
}

TEST(WaterRipples, OppositeDirectionsGiveNoNan)
{
    Location loc;
    ASSERT_TRUE(loc.CreateGrid(2, 2, 10.0f, 10.0f, 0.5f));
    const std::uint32_t saved = effectsDetailMask;
    effectsDetailMask = 31;
    WaveGenerator* a = loc.AddWaveGenerator(Vector3(0, 0, 0), Vector3(1, 0, 0));
    WaveGenerator* b = loc.AddWaveGenerator(Vector3(10, 0, 0), Vector3(-1, 0, 0));
    a->next = b;
    a->visible = true; // the cached view test, renewed only on some ticks
    for (int i = 0; i < 2000; ++i) a->Emit(0);
    EXPECT_FALSE(loc.ripples.rings.empty());
    for (const auto& ring : loc.ripples.rings)
        for (const Vector3& c : ring->corners) EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.z));
    // Without the detail bit nothing is emitted, updated or drawn.
    effectsDetailMask = 0;
    const std::size_t count = loc.ripples.rings.size();
    a->Emit(0);
    loc.ripples.Update(0.5f);
    EXPECT_EQ(loc.ripples.rings.size(), count);
    effectsDetailMask = saved;
    // A generator without a next one never emits.
    loc.ripples.Clear();
    b->Emit(0);
    EXPECT_TRUE(loc.ripples.rings.empty());
}

} // namespace
