// The actor generator: its definitions read back through the actor's reader with the values of
// their rows, its model carries the attack and step events, and paths outside the root are
// refused.
#include <gtest/gtest.h>

#include "ActorTestUtil.h"

#include <cstdlib>
#include <memory>

#include "actors/Actor.h"
#include "tools/actors/ActorGenerator.h"

TEST(ActorGenerator, StandardRowsReadBackThroughTheActor)
{
    actortest::ActorGameDir game;
    ASSERT_TRUE(game.written) << game.error;
    for (int variant = 0; variant < 8; ++variant) {
        ActorDefinition d;
        d.path = "data\\actors\\gen" + std::to_string(variant) + ".actor";
        d.modelPath = actortest::kActorModel;
        d.rows = StandardActorRows(variant);
        std::string error;
        ASSERT_TRUE(WriteActorDefinition(d, game.dir.str(), &error)) << error;
        Actor a;
        ASSERT_TRUE(a.Load(d.path.c_str(), false));
        ASSERT_NE(a.Model(), nullptr);
        for (const DefinitionRow& row : d.rows) {
            const float first = std::strtof(row.values[0].c_str(), nullptr);
            if (row.keyword == "walkSpeed") {
                EXPECT_FLOAT_EQ(a.walkSpeed, first);
            }
            if (row.keyword == "runSpeed") {
                EXPECT_FLOAT_EQ(a.runSpeed, first);
            }
            if (row.keyword == "energy") {
                EXPECT_FLOAT_EQ(a.energyMax, first);
            }
            if (row.keyword == "armour") {
                EXPECT_FLOAT_EQ(a.armour, first);
            }
            if (row.keyword == "hitProbability") {
                EXPECT_EQ(a.hitProbability, static_cast<int>(first));
            }
            if (row.keyword == "attackSpeed") {
                EXPECT_GE(a.attackSpeed, 0.9f);
                EXPECT_LE(a.attackSpeed, 1.1f);
            }
            if (row.keyword == "resist") {
                const float value = std::strtof(row.values[1].c_str(), nullptr);
                EXPECT_FLOAT_EQ(a.GetResist(EnergyKindIndexOfName(row.values[0].c_str())), value);
            }
        }
    }
}

TEST(ActorGenerator, ModelHasItsEventsAndPathsStayInside)
{
    const GeneratedModel m = ActorModel("guard", 1.0f, false);
    bool attack = false, step = false, bore = false;
    for (const GeneratedAnimation& a : m.animations) {
        if (a.name == "bore") bore = true;
        for (const std::string& e : a.events) {
            if (a.name == "attack" && e.rfind("(attack", 0) == 0) attack = true;
            if (a.name == "walk" && e.rfind("(step", 0) == 0) step = true;
        }
    }
    EXPECT_TRUE(attack);
    EXPECT_TRUE(step);
    EXPECT_FALSE(bore);
    testutil::TempDir dir;
    std::string error;
    for (const char* path : {"..\\out.actor", "/etc/out.actor", "c:\\out.actor"}) {
        ActorDefinition d;
        d.path = path;
        EXPECT_FALSE(WriteActorDefinition(d, dir.str(), &error)) << path;
    }
    ActorDefinition outsideModel;
    outsideModel.path = "data\\a.actor";
    outsideModel.modelPath = "..\\..\\m.mdf";
    EXPECT_FALSE(WriteActorDefinition(outsideModel, dir.str(), &error));
}
