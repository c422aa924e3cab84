// The registries of scene and developer objects: ids, names, removal (also while a pass walks
// the lists), developer-object positions and the picks over lists.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "location/Location.h"
#include "scene/DevModel.h"
#include "scene/LightPoint.h"
#include "scene/Model.h"
#include "scene/Point.h"

namespace {

// A model with a fixed answer to ray tests and a hook in its tick.
class TestModel : public MODEL {
public:
    bool IntersectRay(const Vector3& start, const Vector3& /*end*/, Vector3* hit, bool, bool, float*) override
    {
        if (!hits) return false;
        if (hit) *hit = start + Vector3(0.0f, 0.0f, distance);
        return true;
    }
    void UpdateTick() override
    {
        ++ticks;
        if (onTick) onTick();
    }

    bool hits = false;
    float distance = 0.0f;
    int ticks = 0;
    std::function<void()> onTick;
};

TestModel* Add(Location& loc, const char* name)
{
    auto* m = new TestModel;
    m->SetName(name);
    loc.AddSceneObject(m);
    return m;
}

DEV_MODEL* AddDev(Location& loc, std::unique_ptr<BASE_OBJECT> object, const char* name)
{
    BASE_OBJECT* raw = object.release();
    raw->location = &loc;
    raw->AttachToLocation(nullptr);
    raw->ownerModel->SetName(name);
    loc.AddDevObject(raw);
    return raw->ownerModel;
}

TEST(LocationRegistry, IdsCountUpAcrossBothLists)
{
    Location loc;
    Add(loc, "a");
    Add(loc, "b");
    Add(loc, "c");
    DEV_MODEL* dev = AddDev(loc, std::make_unique<POINT>(), "p");
    EXPECT_EQ(dev->id, 4);
    EXPECT_EQ(loc.FindSceneObject(4), dev);
    EXPECT_EQ(loc.FindSceneObject(5), nullptr);
    EXPECT_EQ(loc.FindSceneObject(0), nullptr);
    EXPECT_EQ(loc.FindSceneObject(-1), nullptr);
    EXPECT_TRUE(loc.RemoveSceneObject(2, true));
    EXPECT_FALSE(loc.RemoveSceneObject(2, true));
    EXPECT_EQ(loc.lists.lastSceneObjectId, 4) << "removal keeps the counter";
    EXPECT_EQ(Add(loc, "d")->id, 5);
}

TEST(LocationRegistry, NamesSortUnnamedFirstAndFollowRenames)
{
    Location loc;
    Add(loc, "b");
    Add(loc, nullptr);
    TestModel* a = Add(loc, "A");
    loc.SortSceneObjectsByName();
    EXPECT_EQ(loc.lists.sceneNames[0]->Name(), nullptr);
    EXPECT_STREQ(loc.lists.sceneNames[1]->Name(), "A");
    EXPECT_STREQ(loc.lists.sceneNames[2]->Name(), "b");
    loc.RenameSceneObject(a, "zeta");
    EXPECT_EQ(loc.FindSceneObjectByName("ZETA"), a);
    EXPECT_EQ(loc.FindSceneObjectByName("A"), nullptr);
}

TEST(LocationRegistry, DeveloperPositionsOnlyOfPoints)
{
    Location loc;
    DEV_MODEL* point = AddDev(loc, std::make_unique<POINT>(), "here");
    point->SetPosition(Vector3(5, 1, 7));
    AddDev(loc, std::make_unique<LIGHT_POINT>(), "lamp");
    const Vector3 p = loc.GetDevObjectPos("HERE");
    EXPECT_FLOAT_EQ(p.x, 5.0f);
    EXPECT_FLOAT_EQ(p.z, 7.0f);
    const Vector3 s = loc.GetDevObjectPos("lamp");
    EXPECT_FLOAT_EQ(s.x, 0.0f);
    EXPECT_FLOAT_EQ(s.z, 0.0f);
    // Deleting the model takes its developer object off the list.
    EXPECT_TRUE(loc.RemoveSceneObject(point->id, true));
    EXPECT_EQ(loc.FindDevObjectByName("here"), nullptr);
    EXPECT_EQ(loc.lists.devObjects.size(), 1u);
    loc.Clear();
    EXPECT_TRUE(loc.lists.devObjects.empty());
    EXPECT_TRUE(loc.lists.devModels.empty());
}

// Developer objects are found by name without regard to case through an index that follows
// every add, rename and removal; many objects named one after another all get names of their own,
// and a name that is freed is the first one given again.
TEST(LocationRegistry, ManyDeveloperObjectsGetNamesOfTheirOwnAndAreFoundByThem)
{
    Location loc;
    const int count = 3000;
    std::vector<BASE_OBJECT*> made;
    for (int i = 0; i < count; ++i) {
        BASE_OBJECT* o = AddDev(loc, std::make_unique<POINT>(), nullptr)->DevObject();
        o->AutoName();
        made.push_back(o);
    }
    std::set<std::string> names;
    for (BASE_OBJECT* o : made) {
        ASSERT_NE(o->GetName(), nullptr);
        std::string upper = o->GetName();
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        names.insert(upper);
        EXPECT_EQ(loc.FindDevObjectByName(upper.c_str()), o) << upper;
    }
    EXPECT_EQ(names.size(), made.size()) << "every name is an object's own";
    EXPECT_EQ(loc.lists.devObjects.back(), made.back()) << "lookups leave the list in the order of adding";

    // Removed: its name finds nothing and is the first one given again.
    const std::string freed = made[9]->GetName();
    ASSERT_TRUE(loc.RemoveSceneObject(made[9]->ownerModel->id, true));
    EXPECT_EQ(loc.FindDevObjectByName(freed.c_str()), nullptr);
    BASE_OBJECT* again = AddDev(loc, std::make_unique<POINT>(), nullptr)->DevObject();
    again->AutoName();
    EXPECT_STREQ(again->GetName(), freed.c_str());
    EXPECT_EQ(loc.FindDevObjectByName(freed.c_str()), again);

    // Renamed through the location, through its model, and behind the location's back.
    const std::string old = made[20]->GetName();
    loc.RenameDevObject(made[20], "Gate");
    EXPECT_EQ(loc.FindDevObjectByName("gATE"), made[20]);
    EXPECT_EQ(loc.FindDevObjectByName(old.c_str()), nullptr);
    loc.RenameSceneObject(made[21]->ownerModel, "tower");
    EXPECT_EQ(loc.FindDevObjectByName("TOWER"), made[21]);
    made[22]->ownerModel->SetName("Cellar");
    loc.RenameDevObject(made[23], "cellar"); // two objects of one name: either is an answer
    BASE_OBJECT* cellar = loc.FindDevObjectByName("CELLAR");
    EXPECT_TRUE(cellar == made[22] || cellar == made[23]);
    loc.RenameDevObject(made[23], "vault");
    EXPECT_EQ(loc.FindDevObjectByName("cellar"), made[22]);
    EXPECT_EQ(loc.FindDevObjectByName("vault"), made[23]);
    // An unnamed object is found by no name.
    BASE_OBJECT* unnamed = AddDev(loc, std::make_unique<POINT>(), nullptr)->DevObject();
    EXPECT_EQ(loc.FindDevObjectByName(nullptr), unnamed);
    EXPECT_EQ(loc.FindDevObjectByName(""), nullptr);
    loc.Clear();
    EXPECT_EQ(loc.FindDevObjectByName("vault"), nullptr);
}

TEST(LocationRegistry, FirstHitInListOrderWithoutASlotNearestWithOne)
{
    Location loc;
    TestModel* far = Add(loc, "far");
    TestModel* near = Add(loc, "near");
    far->hits = near->hits = true;
    far->distance = 9.0f;
    near->distance = 2.0f;
    std::vector<SceneObject*> list(loc.lists.sceneObjects);
    EXPECT_EQ(loc.PickObjectList(list, Vector3(), Vector3(0, 0, 10), nullptr, nullptr, false, false, nullptr), far);
    Vector3 hit;
    float distance = 100.0f;
    EXPECT_EQ(loc.PickObjectList(list, Vector3(), Vector3(0, 0, 10), &hit, &distance, false, false, nullptr), near);
    EXPECT_FLOAT_EQ(distance, 2.0f);
    near->hidden = true;
    distance = 100.0f;
    EXPECT_EQ(loc.PickObjectList(list, Vector3(), Vector3(0, 0, 10), &hit, &distance, false, false, nullptr), far);
}

TEST(LocationRegistry, RemovalDuringAPassIsDeferred)
{
    Location loc;
    ASSERT_TRUE(loc.CreateGrid(2, 2, 10.0f, 10.0f, 0.5f));
    TestModel* killer = Add(loc, "killer");
    TestModel* victim = Add(loc, "victim");
    TestModel* self = Add(loc, "self");
    const std::int32_t victimId = victim->id, selfId = self->id;
    killer->onTick = [&loc, victimId] { loc.RemoveSceneObject(victimId, true); };
    self->onTick = [&loc, selfId] { loc.RemoveSceneObject(selfId, true); };
    loc.UpdateEffects();
    // The victim left the lists at once and was not ticked afterwards; both were deleted after
    // the pass (a sanitizer run sees any use after that).
    EXPECT_EQ(loc.FindSceneObject(victimId), nullptr);
    EXPECT_EQ(loc.FindSceneObject(selfId), nullptr);
    EXPECT_EQ(loc.lists.sceneObjects.size(), 1u);
    EXPECT_EQ(killer->ticks, 1);
    loc.UpdateEffects();
    EXPECT_EQ(killer->ticks, 2);
}

} // namespace
