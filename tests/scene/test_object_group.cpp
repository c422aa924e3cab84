// Object groups: members kept by id, the centre kept current as members come, the group moving
// and turning with one of its members, lookups by kind and name, and group files saved and
// loaded back into a location with an AREA's corners reconnected.
#include <gtest/gtest.h>

#include "SceneTestUtil.h"
#include "scene/Area.h"
#include "scene/DevModel.h"
#include "scene/Model.h"
#include "scene/ObjectGroup.h"
#include "scene/Point.h"

using scenetest::Box;
using scenetest::ExpectNear;
using scenetest::GameDir;
using scenetest::TestLocation;

namespace {

class GroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scenetest::WriteModel(dir, "data\\box.mdl", {Box("b", {-1, -1, 0}, {1, 1, 2})});
        dir.Write("data\\act.txt", "(objects HERO)\n");
        dir.Write("groups\\readme.txt", "group files\n");
    }

    MODEL* Model(const Vector3& at)
    {
        auto* m = new MODEL;
        m->SetMesh("data\\box.mdl");
        location.AddSceneObject(m);
        m->SetPosition(at);
        return m;
    }

    GameDir dir;
    TestLocation location;
};

} // namespace

TEST_F(GroupTest, MembersAreHeldByIdAndAddedOnce)
{
    auto* group = new ObjectGroup; // deleted with its last member
    MODEL* a = Model({0, 0, 0});
    MODEL* b = Model({0, 0, 0});
    MODEL* c = Model({0, 0, 0});
    a->id = 7;
    b->id = 3;
    c->id = 5;
    for (MODEL* m : {a, b, c}) group->Add(m);
    group->Add(a);
    ASSERT_EQ(group->Count(), 3);
    EXPECT_EQ(group->At(0).object, b);
    EXPECT_EQ(group->At(2).object, a);
    EXPECT_EQ(group->Find(5), c);
    EXPECT_EQ(group->Find(4), nullptr);
    EXPECT_EQ(a->group, group);
    // A member of another group moves over.
    auto* other = new ObjectGroup;
    other->Add(a);
    EXPECT_EQ(a->group, other);
    EXPECT_EQ(group->Count(), 2);
    group->Remove(a); // not a member: nothing
    EXPECT_EQ(group->Count(), 2);
    delete other;
    EXPECT_EQ(a->group, nullptr);
}

// A group is deleted by its last member leaving it, whichever way it leaves: an object that
// moves to another group takes the old one with it when it was the last (a location file naming
// one object in two groups left the first behind, owned by no one).
TEST_F(GroupTest, AGroupLeftEmptyByAMemberMovingOverIsDeleted)
{
    MODEL* a = Model({0, 0, 0});
    MODEL* b = Model({0, 0, 0});
    a->id = 1;
    b->id = 2;
    auto* pair = new ObjectGroup;
    pair->AddMany({a, b});
    ObjectGroup* pairWatch = pair;
    pair->SetWatcher(&pairWatch);
    auto* single = new ObjectGroup;
    single->Add(a);
    EXPECT_EQ(pairWatch, pair) << "a group that keeps a member stays";
    EXPECT_EQ(pair->Count(), 1);
    ObjectGroup* singleWatch = single;
    single->SetWatcher(&singleWatch);
    auto* third = new ObjectGroup;
    third->AddMany({a, b});
    EXPECT_EQ(singleWatch, nullptr);
    EXPECT_EQ(pairWatch, nullptr);
    EXPECT_EQ(a->group, third);
    EXPECT_EQ(b->group, third);
    EXPECT_EQ(third->Count(), 2);
}

TEST_F(GroupTest, MembersAddedOneByOneFollowAMovedMember)
{
    auto* group = new ObjectGroup;
    MODEL* a = Model({0, 0, 0});
    MODEL* b = Model({10, 0, 0});
    group->Add(a);
    ExpectNear(group->Centre(), {0, 0, 0});
    group->Add(b); // the centre is recomputed at once
    ExpectNear(group->Centre(), {5, 0, 0});
    a->PlaceAt(Vector3(10, 0, 0));
    ExpectNear(a->GetPosition(), {10, 0, 0});
    ExpectNear(b->GetPosition(), {20, 0, 0});
}

TEST_F(GroupTest, TurningOneMemberTurnsTheOthersAboutIt)
{
    auto* group = new ObjectGroup;
    MODEL* a = Model({0, 0, 0});
    MODEL* b = Model({10, 0, 0});
    group->AddMany({a, b});
    group->RotateAround(a, 90);
    ExpectNear(b->GetPosition(), {0, 0, 10}, 1e-3f);
    ExpectNear(b->GetDirection(), {-1, 0, 0}, 1e-4f);
    ExpectNear(group->Centre(), {0, 0, 5}, 1e-3f);
    group->RotateAround(nullptr, 90); // not a member: nothing
}

TEST_F(GroupTest, LookupsByKindAndName)
{
    auto* group = new ObjectGroup;
    MODEL* named = Model({1, 0, 0});
    named->SetName("Gate");
    MODEL* unnamed = Model({2, 0, 0});
    auto* point = new POINT;
    point->location = &location;
    point->AttachToLocation("data\\box.mdl");
    point->SetName("spawn");
    point->SetPosition(Vector3(4, 5, 6));
    group->AddMany({named, unnamed, point->ownerModel});
    EXPECT_EQ(group->FindByFlags(SceneObject::kClassModel, "gate"), named);
    EXPECT_EQ(group->FindByFlags(SceneObject::kClassModel, nullptr), unnamed);
    EXPECT_EQ(group->FindByFlags(SceneObject::kClassBridgeModel, nullptr), nullptr);
    EXPECT_EQ(group->FindDevObject(BASE_OBJECT::kPoint, "SPAWN"), point);
    EXPECT_EQ(group->FindDevObject(BASE_OBJECT::kPoint, nullptr), point);
    EXPECT_EQ(group->FindDevObject(BASE_OBJECT::kArea, nullptr), nullptr);
    Vector3 at;
    ASSERT_TRUE(group->FindPointPosition("Spawn", at));
    ExpectNear(at, {4, 5, 6});
    EXPECT_FALSE(group->FindPointPosition("gate", at));
    EXPECT_FALSE(group->FindPointPosition(nullptr, at));
}

TEST_F(GroupTest, ASavedGroupLoadsBackWithItsAreaCornersReconnected)
{
    auto* group = new ObjectGroup;
    MODEL* crate = Model({1, 0, 1});
    crate->SetName("crate");
    auto* area = new AREA;
    area->location = &location;
    area->Init("data\\box.mdl", "data\\box.mdl", "data\\act.txt");
    location.AddDevObject(area);
    area->CreatePoints(3, 10);
    group->AddMany({crate, area->ownerModel});
    ASSERT_TRUE(group->Save(crate, "groups\\house.gr", &location));
    const std::string text = dir.Read("groups\\house.gr");
    // The anchor first, then the AREA's model followed by its corner models.
    const std::size_t anchor = text.find("(_name \"crate\")");
    const std::size_t areaEntry = text.find("(devObj AREA");
    const std::size_t corner = text.find("(devObj AREA_POINT");
    ASSERT_NE(anchor, std::string::npos);
    ASSERT_NE(areaEntry, std::string::npos);
    EXPECT_LT(anchor, areaEntry);
    EXPECT_LT(areaEntry, corner);

    TestLocation target;
    ObjectGroup* loaded = new ObjectGroup;
    SceneObject* first = loaded->Load(&target, "groups\\house.gr");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->Name(), "crate");
    EXPECT_EQ(target.objects.size(), 5u);
    AREA* copy = nullptr;
    for (BASE_OBJECT* d : target.devObjects)
        if (auto* a = dynamic_cast<AREA*>(d)) copy = a;
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->CornerCount(), 3);
    for (AREA_POINT* c : copy->corners) {
        EXPECT_EQ(c->area, copy);
        EXPECT_EQ(c->ownerModel->owner, &target);
    }
    EXPECT_EQ(loaded->Count(), 2); // the crate and the area (corners are linked, not members)
}

TEST_F(GroupTest, MissingRefusedAndUnwritableGroupFiles)
{
    ObjectGroup group;
    EXPECT_EQ(group.Load(&location, "groups\\missing.gr"), nullptr);
    EXPECT_EQ(group.Load(&location, "/etc/hostname"), nullptr);
    EXPECT_EQ(group.Load(nullptr, "groups\\missing.gr"), nullptr);
    EXPECT_FALSE(group.Save(nullptr, "/etc/kesh_group.gr", &location));
    EXPECT_FALSE(group.Save(nullptr, nullptr, &location));
    dir.Write("groups\\odd.gr", "(obj NOTHING (init \"x\"))\n(other 1)\nleaf\n");
    EXPECT_EQ(group.Load(&location, "groups\\odd.gr"), nullptr);
    EXPECT_TRUE(location.objects.empty());
}
