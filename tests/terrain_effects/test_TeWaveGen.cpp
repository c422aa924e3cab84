// The ring of wave generators: how many a radius makes, where they point, how they follow the
// object, and who removes them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "TerrainEffectTestUtil.h"
#include "core/text/Parcon.h"
#include "location/Location.h"
#include "location/WaterRipples.h"
#include "terrain_effects/TeWaveGen.h"

namespace {

// Checks wave rings through two views of one state: the generators that a ring reports, and the
// list in the fixture's location, where a leftover or a missing generator shows as a wrong size.
// SetUp writes one definition for each direction, and Ring() loads either of them into a ring that
// belongs to loc. The rings of a test share that list, so the expected sizes are sums over the
// rings alive, plus what a detached ring left behind.
class WaveGenTest : public tetest::TerrainEffectFixture {
protected:
    void SetUp() override
    {
        Write("in.wave", "(goOutside 0)\n");
        Write("out.wave", "(goOutside 1)\n");
    }
    std::unique_ptr<TeWaveGen> Ring(int radius, const char* file = "in.wave")
    {
        auto ring = std::make_unique<TeWaveGen>();
        // The owner must be set before Load, since loading already fills the location's list. It
        // is a plain pointer, so rings have to die before loc; as locals of a test body they do.
        ring->owner = &loc;
        EXPECT_TRUE(ring->Load(file, radius));
        return ring;
    }
    Location loc;
};

TEST_F(WaveGenTest, RadiusGivesTheNumberOfGenerators)
{
    struct Row {
        int radius;
        std::size_t generators;
    };
    // Zero, negative and small radii stop at 4 generators and the huge one at 4096. Each pass
    // destroys its ring, so the list holds one ring at a time; a leftover would make the second
    // row 4 + 11 = 15.
    const Row rows[] = {{10, 4}, {40, 11}, {47, 12}, {0, 4}, {-20, 4}, {1000000, 4096}};
    for (const Row& row : rows) {
        auto ring = Ring(row.radius);
        EXPECT_EQ(ring->Generators().size(), row.generators) << row.radius;
        EXPECT_EQ(loc.waveGenerators.size(), row.generators) << row.radius;
        const WaveGenerator* first = ring->Generators().front();
        const WaveGenerator* last = ring->Generators().back();
        // The tolerance grows with the radius because float steps do: about 0.01 at radius 10, but
        // 1.01 at 1000000.
        EXPECT_NEAR(Vector3::Distance(first->ownPosition, last->ownPosition), 0.0f,
                    1e-2f + 1e-6f * std::fabs(static_cast<float>(row.radius)))
            << "the last closes the ring";
        EXPECT_EQ(last->next, first);
    }
    EXPECT_TRUE(loc.waveGenerators.empty()) << "destroyed rings remove their generators";
}

TEST_F(WaveGenTest, GeneratorsPointInwardOrOutward)
{
    for (const char* file : {"in.wave", "out.wave"}) {
        auto ring = Ring(10, file);
        const WaveGenerator* g = ring->Generators().front();
        EXPECT_NEAR(g->ownPosition.x, 10.0f, 1e-4f);
        EXPECT_NEAR(g->direction.x, ring->GoOutside() ? 1.0f : -1.0f, 1e-4f) << file;
        EXPECT_EQ(ring->GetCreateArgument(), std::string("\"") + file + "\" 10");
    }
}

TEST_F(WaveGenTest, GeneratorsFollowTheObject)
{
    auto ring = Ring(10);
    const Vector3 before = ring->Generators()[1]->ownPosition;
    ring->SetPosition(Vector3());
    EXPECT_EQ(ring->Generators()[1]->ownPosition, before);
    ring->SetPosition(Vector3(5.0f, 0.0f, 0.0f));
    EXPECT_NEAR(ring->Generators()[1]->ownPosition.x, before.x + 5.0f, 1e-4f);
    EXPECT_NEAR(ring->WorldMin().x, -5.0f, 1e-4f);
    EXPECT_NEAR(ring->WorldMax().x, 15.0f, 1e-4f);

    ring->ScaleStep(1 | 4 | 8);
    // Key mask 13 takes the radius from 10 to 12, and mask 30 below takes it from 12 to 9.
    EXPECT_EQ(ring->Radius(), 12);
    EXPECT_EQ(loc.waveGenerators.size(), 4u) << "the ring is made again, not added to";
    ring->ScaleStep(2 | 4 | 8 | 16);
    EXPECT_EQ(ring->Radius(), 9);
}

TEST_F(WaveGenTest, CopiesMakeTheirOwnRingAndDetachLeavesThemToTheLocation)
{
    auto ring = Ring(40);
    std::unique_ptr<SceneObject> copy = ring->Duplicate();
    EXPECT_EQ(loc.waveGenerators.size(), 22u);
    auto other = Ring(10);
    other->Assign(*ring);
    // The sum is 11 for ring, 11 for its copy and 11 for other, whose first 4 are gone.
    EXPECT_EQ(loc.waveGenerators.size(), 33u) << "the assigned ring replaced its own";
    copy->Detach();
    copy.reset();
    // The copy's 11 generators stay listed although no ring refers to them any more.
    EXPECT_EQ(loc.waveGenerators.size(), 33u);
}

TEST_F(WaveGenTest, RecordsCarryTheRadius)
{
    struct Row {
        const char* record;
        bool accepted;
        int radius;
    };
    // A radius of 0 in a record reads as 10, and a refused file name leaves the new ring's 10
    // untouched.
    const Row rows[] = {{"(init \"in.wave\" 40)", true, 40},
                        {"(init \"in.wave\" 0)", true, 10},
                        {"(init \"in\\\"x.wave\" 40)", false, 10}};
    for (const Row& row : rows) {
        Parcon parser;
        ASSERT_TRUE(parser.ParseMemory(row.record, std::strlen(row.record), "loc"));
        ParconCursor init(parser.Root()->At(1), 0);
        TeWaveGen ring;
        ring.owner = &loc;
        EXPECT_EQ(ring.ReadCreateArgument(init), row.accepted) << row.record;
        EXPECT_EQ(ring.Radius(), row.radius) << row.record;
    }
}

} // namespace
