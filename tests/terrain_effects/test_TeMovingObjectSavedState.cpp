// The moving effects' saved switch: a record of the moving-effect kind only when the game's saves
// keep that kind, the switch written into it, and the switch taken back through Enable (so a
// subclass reacts).
#include <gtest/gtest.h>

#include <memory>

#include "TerrainEffectTestUtil.h"
#include "core/engine/GameFlowPort.h"
#include "location/Location.h"
#include "scene/SceneObjectState.h"
#include "terrain_effects/TeMovingObject.h"
#include "tools/terrain_effects/TerrainEffectGenerator.h"

namespace {

class KeepsMovingEffects : public GameFlowPort {
public:
    bool KeepsSceneStateKind(unsigned kind) const override { return kind == SceneObjectState::kMovingEffect; }
};

// Counts the switches it is given, as the particle emitter starts and stops its effect.
class CountingMover : public TeMovingObject {
public:
    void Enable(bool on) override
    {
        TeMovingObject::Enable(on);
        ++switches;
    }
    int switches = 0;
};

class MovingSavedState : public tetest::TerrainEffectFixture {
protected:
    void SetUp() override { Write("move.def", GenerateDefinitionText({{"speed", {"3"}}})); }
    void TearDown() override { ports::SetGameFlowPort(nullptr); }
    Location loc;
};

TEST_F(MovingSavedState, NoRecordUntilTheSavesKeepTheKind)
{
    TeMovingObject mover;
    mover.owner = &loc;
    ASSERT_TRUE(mover.Load("move.def"));
    EXPECT_TRUE(mover.HasSavedState());
    EXPECT_EQ(mover.CreateStateRecord(), nullptr);

    KeepsMovingEffects saves;
    ports::SetGameFlowPort(&saves);
    std::unique_ptr<SceneObjectState> record = mover.CreateStateRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->flags, 9u);
}

TEST_F(MovingSavedState, TheSwitchGoesIntoTheRecordAndComesBackThroughEnable)
{
    KeepsMovingEffects saves;
    ports::SetGameFlowPort(&saves);
    for (const bool on : {false, true}) {
        TeMovingObject mover;
        mover.owner = &loc;
        ASSERT_TRUE(mover.Load("move.def"));
        mover.Enable(on);
        mover.walkMask = 6;
        std::unique_ptr<SceneObjectState> record = mover.CreateStateRecord();
        ASSERT_NE(record, nullptr);
        mover.SaveState(*record);
        EXPECT_EQ(record->enabled, on);
        EXPECT_EQ(record->acceptOnPath, 6) << "the scene object's part too";

        CountingMover restored;
        restored.owner = &loc;
        ASSERT_TRUE(restored.Load("move.def"));
        restored.RestoreState(*record);
        EXPECT_EQ(restored.Enabled(), on);
        EXPECT_EQ(restored.switches, 1);
        EXPECT_EQ(restored.walkMask, 6);
    }
}

} // namespace
