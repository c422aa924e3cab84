// The game-object factory: classes by name or definition-file extension, makers that are not
// installed, and definition files that are missing or outside the game directory.
#include <gtest/gtest.h>

#include "ObjectsTestUtil.h"
#include "core/text/Local.h"
#include "objects/ObjectRegistry.h"
#include "scene/SceneTestUtil.h"

using objtest::ScopedTestMaker;
using objtest::TestObject;
using scenetest::GameDir;

TEST(GameObjectFactory, ClassesByNameOrExtension)
{
    GameDir dir;
    ScopedTestMaker maker;
    dir.Write("data\\crate.Object3D", "(name \"Crate\")\n");
    dir.Write("data\\chest.chest", "(name \"Chest\")\n");
    dir.Write("data\\plain", "(name \"Plain\")\n");
    dir.Write("data\\broken.object3d", "(renderLast 1)\n(name)\n");
    ObjectRegistry registry;
    struct Case {
        const char* file;
        const char* className;
        bool made;
    } cases[] = {
        {"data\\crate.Object3D", nullptr, true},    // the extension, any case
        {"data\\plain", "OBJECT3D", true},          // a class name given
        {"data\\plain", nullptr, false},            // no extension
        {"data\\crate.Object3D", "lamp", false},    // not a class of the table
        {"data\\chest.chest", nullptr, false},      // a class whose maker is not installed
        {"data\\missing.object3d", nullptr, false}, // a missing definition: skipped, not fatal
        {"..\\outside.object3d", nullptr, false},   // outside the game directory
        {"data\\broken.object3d", nullptr, true},   // a record without its value: kept
    };
    for (const Case& c : cases) {
        GameObject* o = CreateGameObject(registry, c.file, c.className, true);
        EXPECT_EQ(o != nullptr, c.made) << c.file;
    }
    EXPECT_EQ(registry.ObjectCount(), 3);
    EXPECT_EQ(registry.FindByName("crate"), 1);
    auto* broken = static_cast<GameObject*>(registry.Find(3, true, 0));
    ASSERT_NE(broken, nullptr);
    EXPECT_TRUE(broken->renderLast); // what was read before the fault

    std::unique_ptr<GameObject> loose;
    GameObject* o = CreateGameObject(registry, "data\\crate.object3d", nullptr, false, &loose);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o, loose.get());
    EXPECT_EQ(o->registry, nullptr);
    EXPECT_EQ(o->GetLocation(), nullptr);
    EXPECT_STREQ(o->FilePath(), "data\\crate.object3d");
    EXPECT_EQ(registry.ObjectCount(), 3);

    EXPECT_STREQ(FindGameObjectClassName("HITECH"), "hiTech");
    EXPECT_EQ(FindGameObjectClassName("GameObject"), nullptr);
    EXPECT_FALSE(SetGameObjectMaker("lamp", objtest::MakeTestObject));
}

TEST(GameObjectFactory, DisplayNamesOfClassesComeFromTheStringTable)
{
    localStrings.Set("obDyn.medkit", "Medical kit");
    EXPECT_STREQ(ObjectDisplayName("medkit"), "Medical kit");
    EXPECT_EQ(ObjectDisplayName("unknownThing"), nullptr);
    EXPECT_EQ(ObjectDisplayName(nullptr), nullptr);
    // A code name longer than any fixed key buffer is looked up whole.
    const std::string longName(200, 'k');
    localStrings.Set(("obDyn." + longName).c_str(), "Long");
    EXPECT_STREQ(ObjectDisplayName(longName.c_str()), "Long");
}
