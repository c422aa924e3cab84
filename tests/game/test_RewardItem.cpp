// Reward items: the "item" list, the item made at the game's progress (identified, at full
// durability), the generator's dispersion range put back whatever happens, and the reward
// dropped at the listener's feet, or nothing when no definition gives an item.
#include <gtest/gtest.h>

#include <cmath>

#include "actors/ItemClasses.h"
#include "actors/RandomItem.h"
#include "actors/Weapon.h"
#include "core/base/Exception.h"
#include "core/text/Parcon.h"
#include "game/quests/RewardItem.h"
#include "tests/game/QuestTestUtil.h"
#include "tools/actors/RandomItemGenerator.h"

namespace {

RewardItem ReadReward(const std::string& text)
{
    Parcon parser;
    parser.ParseMemory(text.data(), text.size(), "quest.qst");
    ParconCursor cursor(parser.Root()->At(1), 0);
    RewardItem reward;
    reward.Read(cursor);
    return reward;
}

class RewardItemTest : public questtest::QuestWorld {
protected:
    void SetUp() override
    {
        QuestWorld::SetUp();
        InstallItemClasses();
        std::string error;
        ASSERT_TRUE(WriteStandardRandomItems(2, "data\\config\\ri.txt", game->dir.str(), &error)) << error;
        ASSERT_TRUE(RandomItems().LoadFile("data\\config\\ri.txt")) << RandomItems().LastError();
    }
    void TearDown() override
    {
        RandomItems().Clear();
        RandomItems().mainDispRange = 0.0f;
        QuestWorld::TearDown();
    }
    std::vector<GameObject*> Items() const
    {
        std::vector<GameObject*> items;
        for (int i = 0; i < registry->Object3DCount(); ++i)
            if (registry->Object3DAt(i)->typeMask & kTypeItem) items.push_back(registry->Object3DAt(i));
        return items;
    }
    int CountItems() const { return static_cast<int>(Items().size()); }
};

} // namespace

TEST(RewardItemRead, KeysAreExactAndOthersSkipped)
{
    const RewardItem all =
        ReadReward("(item (type WEAPON_HIT) (maxFactor 2.5) (progressMod -0.25) (progressDisp 0.5) (file \"a.weapon\") "
                   "(file \"b.weapon\") (MaxFactor 9) (colour red) loose)");
    EXPECT_NE(all.type, 0u);
    EXPECT_FLOAT_EQ(all.maxFactor, 2.5f);
    EXPECT_FLOAT_EQ(all.progressMod, -0.25f);
    EXPECT_FLOAT_EQ(all.progressDisp, 0.5f);
    EXPECT_EQ(all.file, "b.weapon"); // the later one replaces the earlier
    const RewardItem none = ReadReward("(item)");
    EXPECT_EQ(none.type, 0u);
    EXPECT_EQ(none.maxFactor, 0.0f);
    EXPECT_EQ(none.progressDisp, 0.0f);
    EXPECT_EQ(none.file, "");
    EXPECT_EQ(ReadReward("(item (type nothing))").type, 0u);
    // A key without its value is a clear error.
    for (const char* text : {"(item (type))", "(item (maxFactor))", "(item (file))"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ReadReward(text), Exception);
    }
}

TEST_F(RewardItemTest, MadeIdentifiedAtFullDurabilityAndTheRangeComesBack)
{
    const RewardItem reward = ReadReward("(item (type WEAPON) (maxFactor 1))");
    RandomItems().mainDispRange = 0.3f;
    for (int i = 0; i < 20; ++i) {
        std::unique_ptr<Item> item = reward.Create(0.5f, location.get());
        EXPECT_FLOAT_EQ(RandomItems().mainDispRange, 0.3f);
        if (!item) continue; // a category may miss the level
        EXPECT_NE(dynamic_cast<Weapon*>(item.get()), nullptr);
        EXPECT_FALSE(item->unidentified);
        EXPECT_FLOAT_EQ(item->durability, item->maxDurability);
    }
    // A file that names no definition: nothing, and the range is back too.
    const RewardItem missing = ReadReward("(item (file \"data\\items\\random\\none.weapon\"))");
    EXPECT_EQ(missing.Create(0.5f, location.get()), nullptr);
    EXPECT_FLOAT_EQ(RandomItems().mainDispRange, 0.3f);
    // No location: nothing.
    EXPECT_EQ(reward.Create(0.5f, nullptr), nullptr);
}

TEST_F(RewardItemTest, GivenAtTheListenersFeet)
{
    Actor& hero = Spawn("Hero");
    const int before = CountItems();
    const RewardItem missing = ReadReward("(item (file \"data\\items\\random\\none.weapon\"))");
    EXPECT_FALSE(missing.Give(hero));
    EXPECT_EQ(CountItems(), before);
    // A try may miss the level (a category chosen twice without a definition): a few tries.
    const RewardItem armour = ReadReward("(item (type ARMOUR))");
    bool given = false;
    for (int i = 0; i < 10 && !given; ++i) given = armour.Give(hero);
    ASSERT_TRUE(given);
    EXPECT_EQ(CountItems(), before + 1);
    Vector3 at;
    hero.GetPosition(at);
    bool near = false;
    for (GameObject* o : Items()) {
        Vector3 p;
        o->GetPosition(p);
        near = near || (std::abs(p.x - at.x) < 60.0f && std::abs(p.z - at.z) < 60.0f);
    }
    EXPECT_TRUE(near);
}
