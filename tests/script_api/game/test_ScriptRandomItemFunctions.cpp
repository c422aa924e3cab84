// The random item script functions through the real script host on a generated location:
// LoadRandomItemDefs fills the generator, GenerateItem registers and selects a rolled item, and
// NewObject gives a new item the values of its random definition.
#include "script_api/ScriptApiTestUtil.h"

#include "actors/Item.h"
#include "actors/ItemClasses.h"
#include "actors/RandomItem.h"
#include "actors/Weapon.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "objects/ObjectRegistry.h"
#include "objects/ObjectsSubsystem.h"
#include "tests/TestUtil.h"
#include "tools/actors/RandomItemGenerator.h"
#include "tools/location/LocationGenerator.h"

namespace {

using scriptapitest::ScriptApiFixture;

class ScriptRandomItemTest : public ScriptApiFixture {
protected:
    void SetUp() override
    {
        ports::SetObjectsPort(&objects);
        ScriptApiFixture::SetUp();
        if (HasFatalFailure()) return;
        InstallItemClasses();
        scriptMethods.RegisterAll();
        ResetGenerator();
        LocationDescription d;
        d.path = "data\\locations\\s\\s.trn";
        d.width = 4;
        d.height = 4;
        GeneratedTexture grass;
        grass.name = "data\\locations\\s\\grass";
        d.textures.push_back(grass);
        ASSERT_TRUE(WriteGeneratedLocation(d, dir.str(), nullptr));
        std::string error;
        ASSERT_TRUE(WriteStandardRandomItems(2, "data\\config\\items.txt", dir.str(), &error)) << error;
    }
    void TearDown() override
    {
        GetLocationHost().FreeAll();
        ResetGenerator();
        scriptMethods.Clear();
        ScriptApiFixture::TearDown();
        ports::SetObjectsPort(nullptr);
    }
    static void ResetGenerator()
    {
        RandomItemDefs& root = RandomItems();
        root.Clear();
        root.maxFactor = 1.0f;
        root.dispFactor = 0.0f;
        root.mainDispFactor = root.mainDispRange = root.mainDispRangeLimMin = root.mainDispRangeLimMax = 0.0f;
    }
    ObjectRegistry& Registry() { return *dynamic_cast<ObjectRegistry*>(ActiveLocation()->objects.get()); }

    ObjectsSubsystem objects;
};

TEST_F(ScriptRandomItemTest, GenerateItemRegistersAndSelectsARolledItem)
{
    // Without a location nothing is made, even with definitions.
    ASSERT_EQ(Run("LoadRandomItemDefs('data\\\\config\\\\items.txt')"), 0) << LastError();
    EXPECT_EQ(RandomItems().CountDefinitions(), 6u);
    EXPECT_EQ(Eval("GenerateItem(0.5)"), "nil");
    ASSERT_EQ(Run(scriptapitest::kLoadSmallLocation), 0) << LastError();
    int made = 0;
    for (int i = 0; i < 20; ++i) {
        const std::string id = Eval("GenerateItem(0.4)");
        if (id == "nil") continue; // a category without a definition at the level, twice
        ++made;
        auto* item = dynamic_cast<Item*>(Registry().Find(std::stoi(id), true, Item::kClassBit));
        ASSERT_NE(item, nullptr) << id;
        EXPECT_EQ(ActiveLocation()->editorState.cursor.selectedGameObject, item);
        EXPECT_EQ(item->unidentified, item->propertyIndex <= 13 && item->propertyValue > 0.0f);
    }
    EXPECT_GT(made, 10);
}

TEST_F(ScriptRandomItemTest, NewObjectRollsItsItemAndBadArgumentsChangeNothing)
{
    ASSERT_EQ(Run(scriptapitest::kLoadSmallLocation), 0) << LastError();
    ASSERT_EQ(Run("LoadRandomItemDefs('data\\\\config\\\\items.txt')"), 0) << LastError();
    const std::string path = StandardRandomItemFiles(2)[1].path; // the sword
    std::string quoted;
    for (char c : path) quoted += c == '\\' ? std::string("\\\\") : std::string(1, c);
    const std::string id = Eval("NewObject('" + quoted + "')");
    ASSERT_NE(id, "nil");
    auto* sword = dynamic_cast<Weapon*>(Registry().Find(std::stoi(id), true, Item::kClassBit));
    ASSERT_NE(sword, nullptr);
    // The file has no durability: the sword's definition gives it 30, and its damage range.
    EXPECT_FLOAT_EQ(sword->maxDurability, 30.0f);
    EXPECT_GE(sword->damageMin, 8.0f);
    EXPECT_FALSE(sword->unidentified);

    ExpectArgErrors({{"LoadRandomItemDefs()", "LoadRandomItemDefs", 1}, {"GenerateItem()", "GenerateItem", 1}});
    // A file that cannot be read whole is reported and keeps the tree.
    testutil::WriteFile(dir.path() / "data/config/bad.txt", "(parent WEAPON (child X (occur 1)))");
    ASSERT_EQ(Run("LoadRandomItemDefs('data\\\\config\\\\bad.txt')"), 0) << LastError();
    EXPECT_EQ(RandomItems().CountDefinitions(), 6u);
    EXPECT_FALSE(RandomItems().LastError().empty());
}

} // namespace
