// The moving effects' saved switch: a record of the moving-effect kind, the switch written into
// it and through the game-state file's lines, and taken back through Enable (so a subclass
// reacts).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "StateFileTestUtil.h"
#include "TerrainEffectTestUtil.h"
#include "location/Location.h"
#include "scene/SceneObjectState.h"
#include "terrain_effects/TeMovingObject.h"
#include "tools/terrain_effects/TerrainEffectGenerator.h"

namespace {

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
    Location loc;
};

TEST_F(MovingSavedState, EveryMovingEffectKeepsAMovingEffectRecord)
{
    TeMovingObject mover;
    mover.owner = &loc;
    ASSERT_TRUE(mover.Load("move.def"));
    EXPECT_TRUE(mover.HasSavedState());
    std::unique_ptr<SceneObjectState> record = mover.CreateStateRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->flags, 9u);
}

TEST_F(MovingSavedState, TheSwitchGoesThroughTheFileAndComesBackThroughEnable)
{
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

        // Written whether on or off, and read back from the file.
        const std::string text = statetest::Entry(*record, "S_TE_MOV");
        EXPECT_NE(text.find(on ? " (enabled 1)\n" : " (enabled 0)\n"), std::string::npos) << text;
        EXPECT_NE(text.find(" (acceptOnPath 6)\n"), std::string::npos) << text;
        SceneObjectState read(SceneObjectState::kMovingEffect);
        statetest::ReadEntry(read, text);

        CountingMover restored;
        restored.owner = &loc;
        ASSERT_TRUE(restored.Load("move.def"));
        restored.RestoreState(read);
        EXPECT_EQ(restored.Enabled(), on);
        EXPECT_EQ(restored.switches, 1);
        EXPECT_EQ(restored.walkMask, 6);
    }
}

} // namespace
