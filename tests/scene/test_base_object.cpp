// Developer objects: their owner models, automatic and copied names, the "devObj" blocks of
// location files (written, read back, repeated, unknown), the property callbacks and the
// ownership between an object and its model.
#include <gtest/gtest.h>

#include "SceneTestUtil.h"
#include "core/script/HostTestUtil.h"
#include "core/text/Parcon.h"
#include "scene/Area.h"
#include "scene/DevModel.h"
#include "scene/PathCleaner.h"
#include "scene/Point.h"
#include "tests/graphics/ImageFixtures.h"

using imagefix::VectorStream;
using scenetest::Box;
using scenetest::GameDir;
using scenetest::TestLocation;

namespace {

// Make builds objects that live in the location, while Read returns a model that the caller owns.
// Tests that read therefore keep the result for as long as they look at its developer object.
class DevObjectTest : public ::testing::Test {
protected:
    void SetUp() override { scenetest::WriteModel(dir, "data\\marker.mdl", {Box("m", {-1, -1, 0}, {1, 1, 2})}); }

    // A new object of the class, attached to a marker model in the location.
    template <typename T>
    T* Make()
    {
        auto* object = new T; // the owner model takes it
        // The location is set before attaching, since attaching puts the new owner model into it.
        // AddDevObject then registers the object itself, which is a separate list from the models.
        object->location = &location;
        object->AttachToLocation("data\\marker.mdl");
        location.AddDevObject(object);
        return object;
    }

    std::unique_ptr<SceneObject> Read(const std::string& text, std::vector<BASE_OBJECT*>& devs)
    {
        Parcon parser;
        parser.ParseMemory(text.data(), text.size(), "entry");
        // The model list is emptied so that each entry is read on its own. The devs list belongs
        // to the caller and is not cleared here, so entries add to it.
        objects.clear();
        return ReadSceneObjectEntry(&location, *parser.Root()->At(1), nullptr, objects, devs, nullptr);
    }

    GameDir dir;
    TestLocation location;
    std::vector<SceneObject*> objects;
};

} // namespace

TEST_F(DevObjectTest, AttachingMakesAnOwnerModelInTheLocation)
{
    POINT* point = Make<POINT>();
    ASSERT_NE(point->ownerModel, nullptr);
    EXPECT_EQ(point->ownerModel->DevObject(), point);
    EXPECT_EQ(point->ownerModel->owner, &location);
    // An owner model starts hidden.
    EXPECT_FALSE(point->ownerModel->shown);
    EXPECT_EQ(location.objects.size(), 1u);
    EXPECT_EQ(point->devId, 1);
    // Attaching again replaces the model (the old one leaves the location). The old model is
    // deleted before the new one is made, so the new one may well sit at the same address: the
    // location's id tells them apart.
    const std::int32_t firstId = point->ownerModel->id;
    point->AttachToLocation("data\\marker.mdl");
    ASSERT_NE(point->ownerModel, nullptr);
    EXPECT_NE(point->ownerModel->id, firstId);
    EXPECT_EQ(point->ownerModel->DevObject(), point);
    EXPECT_EQ(location.objects.size(), 1u);
    EXPECT_EQ(location.objects[0].get(), point->ownerModel);
    // Deleting the object deletes its model, and the location forgets both.
    DestroyDevObject(point);
    EXPECT_TRUE(location.objects.empty());
    EXPECT_TRUE(location.devObjects.empty());
}

TEST_F(DevObjectTest, AutomaticNamesTakeTheFirstFreeNumber)
{
    BASE_OBJECT* a = Make<POINT>();
    a->AutoName();
    BASE_OBJECT* b = Make<POINT>();
    b->AutoName();
    EXPECT_STREQ(a->GetName(), "point_1");
    EXPECT_STREQ(b->GetName(), "point_2");
    // Deleting the first object frees number 1. The next automatic name fills that gap instead of
    // continuing with point_3.
    DestroyDevObject(a);
    BASE_OBJECT* c = Make<POINT>();
    c->AutoName();
    EXPECT_STREQ(c->GetName(), "point_1");
    PATH_CLEANER cleaner; // without a location: the bare prefix
    auto model = std::make_unique<DEV_MODEL>();
    cleaner.ownerModel = model.get();
    cleaner.MakeUniqueName("c_", 1);
    EXPECT_STREQ(model->Name(), "c_");
    // The model is declared after the cleaner and so is destroyed first. Clearing the link keeps
    // the cleaner from holding a pointer to a deleted model.
    cleaner.ownerModel = nullptr;
}

TEST_F(DevObjectTest, CopiesAreRenamedFromTheOriginalName)
{
    // A trailing "_" and digits count as a number, and the copy takes the next free one: lamp_4
    // tries 5, finds it taken and gets 6. A plain name counts as the first, so its copy is 2. If
    // what follows the last "_" is not purely digits, as in lamp_12x, the whole name is kept and
    // _1 is added.
    struct Case {
        const char* name;
        const char* taken; // another object already named so
        const char* copy;
    } cases[] = {
        {"lamp_4", "lamp_5", "lamp_6"},        {"lamp", nullptr, "lamp_2"},         {"lamp_", nullptr, "lamp__1"},
        {"lamp_a", nullptr, "lamp_a_1"},       {"lamp_12x", nullptr, "lamp_12x_1"}, {"", nullptr, "object_1"},
        {"lamp_1234567", nullptr, "lamp_1"}, // past the largest number: from 1 again
        {"lamp_123456789", nullptr, "lamp_1"},
    };
    for (const Case& c : cases) {
        // Each case has its own location, so names left by one case cannot take numbers from
        // another.
        TestLocation l;
        auto* original = new BASE_OBJECT;
        original->location = &l;
        original->AttachToLocation("data\\marker.mdl");
        l.AddDevObject(original);
        // The name is set after attaching because it is kept in the owner model; an object without
        // one has no name.
        original->SetName(c.name);
        if (c.taken) {
            auto* other = new BASE_OBJECT;
            other->location = &l;
            other->AttachToLocation("data\\marker.mdl");
            l.AddDevObject(other);
            other->SetName(c.taken);
        }
        // The copy is not added to the location, so it stays owned here. Being declared after the
        // location, it is destroyed before it.
        const std::unique_ptr<SceneObject> copy = original->ownerModel->Duplicate();
        const auto& model = static_cast<const DEV_MODEL&>(*copy);
        ASSERT_NE(model.DevObject(), nullptr);
        EXPECT_STREQ(model.DevObject()->GetName(), c.copy) << c.name;
        EXPECT_NE(model.DevObject(), original);
    }
}

TEST_F(DevObjectTest, AutomaticNamesKeepWithin35Characters)
{
    BASE_OBJECT* a = Make<POINT>();
    a->MakeUniqueName(std::string(40, 'p').c_str(), 12345);
    ASSERT_NE(a->GetName(), nullptr);
    // The text is cut, not the number: 35 characters less the 5 digits of 12345 leave 30 of the 40
    // letters. Cutting the end instead would lose the digits that make the name unique.
    EXPECT_EQ(std::string(a->GetName()), std::string(30, 'p') + "12345");
}

TEST_F(DevObjectTest, BlocksAreWrittenInsideTheModelEntryAndReadBack)
{
    BASE_OBJECT* point = Make<POINT>();
    point->SetName("spawn");
    point->SetPosition(Vector3(1, 2, 3));
    VectorStream file;
    WriteSceneObjectEntry(file, *point->ownerModel, nullptr);
    const std::string text = file.bytes;
    // The block comes last in the entry, so the closing brackets of the block and of the entry
    // follow each other.
    EXPECT_NE(text.find(" (devObj POINT\r\n  (id 1)\r\n )\r\n)\r\n"), std::string::npos) << text;

    std::vector<BASE_OBJECT*> devs;
    const std::unique_ptr<SceneObject> read = Read(text, devs);
    ASSERT_NE(read, nullptr);
    const auto& model = static_cast<const DEV_MODEL&>(*read);
    ASSERT_NE(model.DevObject(), nullptr);
    // The reader also reports the object it built through devs, as a plain pointer; the model that
    // was returned owns the object.
    EXPECT_EQ(devs, std::vector<BASE_OBJECT*>{model.DevObject()});
    EXPECT_STREQ(model.DevObject()->GetClassName(), "POINT");
    EXPECT_EQ(model.DevObject()->devId, 1);
    EXPECT_STREQ(model.DevObject()->GetName(), "spawn");
    // This follows the class of the developer object: it is true for a POINT and false for a
    // PATH_CLEANER.
    EXPECT_TRUE(model.placesFreely);
}

TEST_F(DevObjectTest, ASecondBlockReplacesTheFirstAndUnknownClassesBuildNothing)
{
    std::vector<BASE_OBJECT*> devs;
    auto read =
        Read("(obj DEV_MODEL (init \"data\\marker.mdl\") (devObj POINT (id 3)) (devObj PATH_CLEANER (id 4)))", devs);
    ASSERT_NE(read, nullptr);
    const auto& model = static_cast<const DEV_MODEL&>(*read);
    ASSERT_NE(model.DevObject(), nullptr);
    EXPECT_STREQ(model.DevObject()->GetClassName(), "PATH_CLEANER");
    EXPECT_EQ(devs, std::vector<BASE_OBJECT*>{model.DevObject()}); // the first left the list too
    EXPECT_FALSE(model.placesFreely);

    // The pointer in the list goes stale once read is replaced, and the list must be empty to show
    // that the next entry adds nothing to it.
    devs.clear();
    read = Read("(obj DEV_MODEL (init \"data\\marker.mdl\") (devObj UNKNOWN_THING (id 3) (x 1)) (_id 9))", devs);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(static_cast<const DEV_MODEL&>(*read).DevObject(), nullptr);
    EXPECT_EQ(read->id, 9); // the properties after it are read
    EXPECT_TRUE(devs.empty());

    // An unknown property inside a block is skipped without ending it: the name that follows is
    // still read.
    read = Read("(obj DEV_MODEL (init \"data\\marker.mdl\") (devObj POINT (id 3) (nothing 1) (name \"n\")))", devs);
    EXPECT_STREQ(static_cast<const DEV_MODEL&>(*read).DevObject()->GetName(), "n");
}

TEST_F(DevObjectTest, DeveloperModelsAreNeverListedInCells)
{
    // This location only counts requests to list a model in its cells. The calls below set the
    // mesh, the position and the direction and then ask for an update outright, and none of them
    // may lead to a request.
    class Counting : public TestLocation {
    public:
        void LinkSceneObjectToClusters(SceneObject*, const Vector3&, const Vector3&) override { ++links; }
        int links = 0;
    } counting;
    DEV_MODEL model;
    model.owner = &counting;
    model.SetMesh("data\\marker.mdl");
    model.SetPosition(Vector3(5, 0, 5));
    model.SetDirection(Vector3(1, 0, 0));
    model.UpdateCells();
    EXPECT_EQ(counting.links, 0);
    // The location was only lent to the model and never took it in, so the link is cut before the
    // model is destroyed.
    model.owner = nullptr;
}

TEST_F(DevObjectTest, WithoutAnOwnerTheObjectAnswersDefaults)
{
    POINT point;
    EXPECT_EQ(point.GetName(), nullptr);
    scenetest::ExpectNear(point.GetDirection(), {0, 0, -1});
    scenetest::ExpectNear(point.GetPosition(), {0, 0, 0});
    EXPECT_FALSE(point.IsVisible());
    EXPECT_EQ(point.GetSelectionState(), 0);
    // There is no owner model to receive these values; the calls only have to return without harm.
    point.SetName("x");
    point.SetPosition(Vector3(1, 1, 1));
    EXPECT_EQ(CreateDevObject("point"), nullptr); // class names are exact
    for (const char* name : {"BASE_OBJECT", "POINT", "LIGHT_POINT", "AREA", "AREA_POINT", "TELEPORT", "MOUSE_ACTION",
                             "FX_POINT", "PATH_CLEANER"}) {
        // The class name is what a devObj block stores, so each class must report exactly the name
        // that creates it, or a written object could not be read back.
        const auto made = CreateDevObject(name);
        ASSERT_NE(made, nullptr) << name;
        EXPECT_STREQ(made->GetClassName(), name);
    }
}

TEST_F(DevObjectTest, PathCleanersBlockTheirNodeInsideTheGrid)
{
    PATH_CLEANER cleaner;
    GridNodeList list;
    EXPECT_FALSE(cleaner.AcceptGridNode(0, 0, &list, false, false)); // no location
    cleaner.location = &location;
    // 16 is the last node index on each axis of this location's grid, so (16, 16) is accepted and
    // 17 is refused.
    EXPECT_TRUE(cleaner.AcceptGridNode(16, 16, &list, false, false));
    EXPECT_FALSE(cleaner.AcceptGridNode(17, 0, &list, false, false));
    // Only the accepted node was added; the two refusals left the list alone.
    EXPECT_EQ(list.size(), 1u);
    EXPECT_TRUE(cleaner.ClearsGroundPath());
    EXPECT_TRUE(cleaner.ClearsBridgePath());
    EXPECT_FALSE(cleaner.PlacesFreely());
}

// These tests need a running script host, which the other fixture lacks, so the model directory is
// repeated here.
class DevObjectScriptTest : public scripttest::ScriptFixture {
protected:
    GameDir models;
};

TEST_F(DevObjectScriptTest, PropertyCallbacksGetTheIdAndTheName)
{
    scenetest::WriteModel(models, "data\\marker.mdl", {Box("m", {-1, -1, 0}, {1, 1, 2})});
    // The callbacks copy their arguments into script globals, which the test then reads back. They
    // must be defined before EditProperties is called.
    ASSERT_EQ(Run("function C_DevPointProperties(id, name) pid, pname = id, name end "
                  "function C_ObjProperties(id, name) oid, oname = id, name end"),
              0);
    TestLocation location;
    auto* point = new POINT;
    point->location = &location;
    point->AttachToLocation("data\\marker.mdl");
    location.AddDevObject(point);
    point->ownerModel->EditProperties();
    EXPECT_EQ(Number("pid"), 1);
    // An object without a name passes nil to the script, not an empty string.
    EXPECT_TRUE(IsNil("pname"));
    point->SetName("spawn");
    point->ownerModel->EditProperties();
    EXPECT_EQ(String("pname"), "spawn");
    // A plain model has no developer object, so it calls the other callback and passes its own id.
    MODEL plain;
    plain.id = 4;
    plain.EditProperties();
    EXPECT_EQ(Number("oid"), 4);
    EXPECT_TRUE(IsNil("oname"));
    AREA_POINT corner; // no callback at all
    corner.EditProperties();
}
