// Object-list (".dyn") files: what is written for each visible object, reading back with new
// ids, entries that are skipped, and a file replaced whole or not at all.
#include <gtest/gtest.h>

#include <filesystem>

#include "ObjectsTestUtil.h"
#include "objects/ObjectRegistry.h"
#include "scene/SceneTestUtil.h"

using objtest::ScopedTestMaker;
using objtest::TestObject;
using scenetest::GameDir;

namespace {

// GoogleTest builds a new fixture for every test, so SetUp writes both definition files again each
// time. Tests address them by the same game paths that the object lists use, and make objects from
// them either through Make or by having a registry read a list.
class ObjectListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.Write("data\\crate.object3d", "(name \"Crate\")\n");
        dir.Write("data\\lamp.object3d", "(name \"Lamp\")\n");
    }
    // The cast is unchecked: it relies on the fixture's maker being in place, so that what is
    // created is a TestObject. A failed creation comes back as null, without a position being set.
    TestObject* Make(ObjectRegistry& registry, const char* file, const Vector3& at)
    {
        auto* o = static_cast<TestObject*>(CreateGameObject(registry, file, nullptr, true));
        if (o) o->position = at;
        return o;
    }

    GameDir dir;
    ScopedTestMaker maker;
};

} // namespace

TEST_F(ObjectListTest, WritesVisibleObjectsAndReadsThemBackWithNewIds)
{
    ObjectRegistry saved;
    Make(saved, "data\\crate.object3d", Vector3(1, 2, 3));
    TestObject* hidden = Make(saved, "data\\lamp.object3d", Vector3(0, 0, 0));
    TestObject* lamp = Make(saved, "data\\lamp.object3d", Vector3(4, 5, 6));
    // Removing id 1 empties slot 0 and raises its generation. The next object takes that slot, and
    // its id is 1 * 4096 + 0 + 1 = 4097.
    saved.Remove(saved.Find(1, true, 0), true);
    Make(saved, "data\\crate.object3d", Vector3(7, 8, 9)); // id 4097 in slot 0
    saved.Hide(hidden, nullptr);
    ASSERT_TRUE(lamp);

    // Entries follow slot order, not the order of creation: the crate added last sits in slot 0
    // and is written before the lamp in slot 2.
    EXPECT_EQ(saved.WriteText(), "(obj \"data\\crate.object3d\"\n (id 4097)\n (pos 7 8 9)\n)\n"
                                 "(obj \"data\\lamp.object3d\"\n (id 3)\n (pos 4 5 6)\n)\n");
    std::string error;
    ASSERT_TRUE(saved.WriteAll("data\\place.dyn", &error)) << error;

    ObjectRegistry read;
    ASSERT_TRUE(read.ReadFile("data\\place.dyn"));
    ASSERT_EQ(read.ObjectCount(), 2); // the hidden object is not in the file
    // Saved ids are not restored. The entries are numbered from 1 in file order, so 4097 becomes 1
    // and 3 becomes 2.
    auto* first = static_cast<TestObject*>(read.Find(1, true, 0));
    auto* second = static_cast<TestObject*>(read.Find(2, true, 0));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->Name(), "Crate");
    EXPECT_EQ(first->position.z, 9.0f);
    EXPECT_EQ(second->position.x, 4.0f);
}

TEST_F(ObjectListTest, EntriesThatCannotBeMadeAreSkippedAndTheRestKept)
{
    // Two of the six entries make objects: the lamp, despite its stray values, and the crate whose
    // position has too few numbers. They take ids 1 and 2.
    dir.Write("data\\odd.dyn", "(OBJ \"data\\crate.object3d\")\n" // keyword must be "obj"
                               "(obj \"data\\lamp.object3d\" 5 (id 17) x (pos 1 1 1))\n"
                               "(obj \"data\\gone.object3d\" (id 3))\n"   // missing definition
                               "(obj \"data\\crate.object3d\" (pos 2))\n" // a line missing values
                               "(obj \"data\\crate.chest\")\n"            // class not made yet
                               "(thing 1)\n");
    ObjectRegistry registry;
    // Entries that make nothing do not fail the read; it still returns true.
    ASSERT_TRUE(registry.ReadFile("data\\odd.dyn"));
    ASSERT_EQ(registry.ObjectCount(), 2);
    auto* lamp = static_cast<TestObject*>(registry.Find(1, true, 0));
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->Name(), "Lamp"); // its id 17 became the first free id
    EXPECT_EQ(lamp->position.y, 1.0f);
    EXPECT_NE(registry.Find(2, true, 0), nullptr);

    EXPECT_FALSE(registry.ReadFile("data\\none.dyn")); // missing: nothing
    EXPECT_FALSE(registry.ReadFile("..\\outside.dyn"));
    // An entry without its file path is no entry to skip: the whole list is refused, as a
    // location's is, and nothing of it is made.
    dir.Write("data\\nofile.dyn", "(obj \"data\\crate.object3d\")\n(obj)\n");
    EXPECT_FALSE(registry.ReadFile("data\\nofile.dyn"));
    // The refused list began with a valid crate, so a count of 3 would mean objects were made
    // before the bad entry was noticed.
    EXPECT_EQ(registry.ObjectCount(), 2);
}

TEST_F(ObjectListTest, AFailedWriteLeavesTheOldFileWhole)
{
    ObjectRegistry registry;
    Make(registry, "data\\crate.object3d", Vector3(1, 1, 1));
    dir.Write("data\\place.dyn", "old contents\n");
    std::string error;
    EXPECT_FALSE(registry.WriteAll("..\\outside.dyn", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(registry.WriteAll("data\\missing_dir\\place.dyn", &error));
    EXPECT_FALSE(registry.WriteAll(nullptr, &error));
    EXPECT_EQ(dir.Read("data\\place.dyn"), "old contents\n");
    ASSERT_TRUE(registry.WriteAll("data\\place.dyn", &error)) << error;
    EXPECT_EQ(dir.Read("data\\place.dyn"), registry.WriteText());
    // Neither the failed writes nor the successful one may leave a temporary file beside the list.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path() / "data"))
        EXPECT_EQ(entry.path().filename().string().find(".kesh-tmp"), std::string::npos) << entry.path();
}

TEST_F(ObjectListTest, ObjectsFromSavedStates)
{
    ObjectRegistry registry;
    std::vector<std::unique_ptr<GameObjectState>> records;
    // The record that cannot be made stands in the middle, which shows that its failure does not
    // stop the ones after it.
    for (const char* file : {"data\\crate.object3d", "data\\crate.chest", "data\\lamp.object3d"}) {
        records.push_back(std::make_unique<GameObjectState>());
        records.back()->definitionFile = file;
    }
    registry.CreateAllFromStates(records);
    ASSERT_NE(records[0]->object, nullptr);
    EXPECT_EQ(records[1]->object, nullptr);
    ASSERT_NE(records[2]->object, nullptr);
    EXPECT_EQ(records[2]->object->Name(), "Lamp");
    EXPECT_EQ(registry.ObjectCount(), 2);
}

TEST_F(ObjectListTest, AFileOfMoreObjectsThanALocationHoldsKeepsTheFirst)
{
    std::string text;
    // The bound is inclusive, so there is one lamp more than the slots hold, and the crate follows
    // that.
    for (int i = 0; i <= ObjectRegistry::kSlots; ++i) text += "(obj \"data\\lamp.object3d\")\n";
    text += "(obj \"data\\crate.object3d\")\n";
    dir.Write("data\\many.dyn", text);
    ObjectRegistry registry;
    // Adding to a full registry is a fatal error, so the reader has to stop at the last slot by
    // itself. The surplus is dropped and the read still succeeds.
    ASSERT_TRUE(registry.ReadFile("data\\many.dyn"));
    EXPECT_EQ(registry.ObjectCount(), ObjectRegistry::kSlots);
    EXPECT_TRUE(registry.IsFull());
    EXPECT_EQ(registry.FindByName("crate"), 0);
}

TEST_F(ObjectListTest, AFileTheParserRefusesIsSkippedWithItsMessage)
{
    // Each file opens with a valid lamp, so a count of 0 shows that nothing is made until the
    // whole text has parsed. The first file includes itself, and the second includes one that does
    // not exist.
    struct Case {
        const char* file;
        const char* text;
    } cases[] = {
        {"data\\loop.dyn", "(obj \"data\\lamp.object3d\")\n<data\\loop.dyn>\n"},    // includes nest too deep
        {"data\\gone.dyn", "(obj \"data\\lamp.object3d\")\n<data\\nothing.txt>\n"}, // a required include
    };
    for (const Case& c : cases) {
        dir.Write(c.file, c.text);
        ObjectRegistry registry;
        EXPECT_FALSE(registry.ReadFile(c.file)) << c.file;
        EXPECT_EQ(registry.ObjectCount(), 0) << c.file;
    }
}
