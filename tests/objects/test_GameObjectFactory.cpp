// The game-object factory: classes by name or definition-file extension, makers that are not
// installed, and definition files that are missing or outside the game directory.
#include <gtest/gtest.h>

#include "ObjectsTestUtil.h"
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
    };
    for (const Case& c : cases) {
        GameObject* o = CreateGameObject(registry, c.file, c.className, true);
        EXPECT_EQ(o != nullptr, c.made) << c.file;
    }
    EXPECT_EQ(registry.ObjectCount(), 2);
    EXPECT_EQ(registry.FindByName("crate"), 1);

    std::unique_ptr<GameObject> loose;
    GameObject* o = CreateGameObject(registry, "data\\crate.object3d", nullptr, false, &loose);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o, loose.get());
    EXPECT_EQ(o->registry, nullptr);
    EXPECT_EQ(o->GetLocation(), nullptr);
    EXPECT_STREQ(o->FilePath(), "data\\crate.object3d");
    EXPECT_EQ(registry.ObjectCount(), 2);

    EXPECT_STREQ(FindGameObjectClassName("HITECH"), "hiTech");
    EXPECT_EQ(FindGameObjectClassName("GameObject"), nullptr);
    EXPECT_FALSE(SetGameObjectMaker("lamp", objtest::MakeTestObject));
}
