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

TEST(ActorGenerator, AFigureStandsOnItsBoxesAndAFighterFallsFlatInDie)
{
    const std::vector<GeneratedBox> body = {
        {30, 12, 10, 0x3a3a50, "", ""}, {26, 20, 12, 0x2a6ad0, "", ""}, {11, 11, 11, 0xe8b890, "", ""}};
    const GeneratedModel fighter = FigureModel("figure", 2.0f, body, true);
    ASSERT_EQ(fighter.boxes.size(), 3u);
    EXPECT_FLOAT_EQ(fighter.boxes[1].width, 40.0f); // scaled by the size
    // At rest the figure stands: its top is the sum of its lengths above its feet.
    const GeneratedPose rest = PoseModel(fighter, nullptr, 0.0f);
    EXPECT_NEAR(rest.joints.back()[1], 2.0f * (30 + 26 + 11), 0.01f);
    const GeneratedAnimation* die = nullptr;
    for (const GeneratedAnimation& a : fighter.animations) {
        if (a.name == "die") die = &a;
        for (const GeneratedKey& key : a.keys) EXPECT_EQ(key.angles.size(), 3u) << a.name;
    }
    ASSERT_NE(die, nullptr);
    // At the end of "die" it lies on the ground: no joint higher than a box is wide.
    const GeneratedPose lying = PoseModel(fighter, die, die->duration);
    for (const auto& joint : lying.joints) EXPECT_LT(joint[1], 2.0f * 20.0f);
    // A figure that does not fight has no reactions of a fight; an event joins the animation named.
    GeneratedModel walker = FigureModel("walker", 1.0f, body, false);
    for (const GeneratedAnimation& a : walker.animations)
        EXPECT_TRUE(a.name != "hit" && a.name != "guard" && a.name != "die") << a.name;
    EXPECT_TRUE(AddAnimationEvent(walker, "walk", "(sound 0.1 \"a.wav\")"));
    EXPECT_FALSE(AddAnimationEvent(walker, "die", "(sound 0.1 \"a.wav\")"));
}
