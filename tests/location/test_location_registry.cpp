// The registries of scene and developer objects: ids, names, removal (also while a pass walks
// the lists), developer-object positions and the picks over lists.
#include <gtest/gtest.h>

#include "location/Location.h"
#include "scene/DevModel.h"
#include "scene/LightPoint.h"
#include "scene/Model.h"
#include "scene/Point.h"

namespace {

// A model with a fixed answer to ray tests and a hook in its tick.
class TestModel : public MODEL {
public:
    // Answers from the two fields alone: the end point, the flags and the last pointer are
    // ignored. The hit lies along +z from the start, so for a ray down +z the distance field is
    // the true distance to the hit. The hit pointer may be null.
    bool IntersectRay(const Vector3& start, const Vector3& /*end*/, Vector3* hit, bool, bool, float*) override
    {
        if (!hits) return false;
        if (hit) *hit = start + Vector3(0.0f, 0.0f, distance);
        return true;
    }
    // Counts before calling the hook, because the hook may remove this very model; no member is
    // touched after it returns.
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

// The location takes over the new model, so the returned pointer is good only until the model is
// removed. A null name makes an unnamed model.
TestModel* Add(Location& loc, const char* name)
{
    auto* m = new TestModel;
    m->SetName(name);
    loc.AddSceneObject(m);
    return m;
}

// Attaching has to come before the naming, which already goes through ownerModel. Callers get the
// model, since ids and positions are handled through it.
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
    // The three models took ids 1 to 3, and the developer model draws the next one from the same
    // counter.
    EXPECT_EQ(dev->id, 4);
    EXPECT_EQ(loc.FindSceneObject(4), dev);
    EXPECT_EQ(loc.FindSceneObject(5), nullptr);
    EXPECT_EQ(loc.FindSceneObject(0), nullptr);
    EXPECT_EQ(loc.FindSceneObject(-1), nullptr);
    EXPECT_TRUE(loc.RemoveSceneObject(2, true));
    EXPECT_FALSE(loc.RemoveSceneObject(2, true));
    EXPECT_EQ(loc.lastSceneObjectId, 4) << "removal keeps the counter";
    EXPECT_EQ(Add(loc, "d")->id, 5);
}

TEST(LocationRegistry, NamesSortUnnamedFirstAndFollowRenames)
{
    Location loc;
    Add(loc, "b");
    Add(loc, nullptr);
    TestModel* a = Add(loc, "A");
    loc.SortSceneObjectsByName();
    EXPECT_EQ(loc.sceneNames[0]->Name(), nullptr);
    EXPECT_STREQ(loc.sceneNames[1]->Name(), "A");
    EXPECT_STREQ(loc.sceneNames[2]->Name(), "b");
    // Renamed after the sort, so the lookup must find the new name, in either case, and no longer
    // the old one.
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
    // The lamp exists under this name, but as it is no POINT the answer is the zero vector.
    const Vector3 s = loc.GetDevObjectPos("lamp");
    EXPECT_FLOAT_EQ(s.x, 0.0f);
    EXPECT_FLOAT_EQ(s.z, 0.0f);
    // Deleting the model takes its developer object off the list.
    EXPECT_TRUE(loc.RemoveSceneObject(point->id, true));
    EXPECT_EQ(loc.FindDevObjectByName("here"), nullptr);
    EXPECT_EQ(loc.devObjects.size(), 1u);
    loc.Clear();
    EXPECT_TRUE(loc.devObjects.empty());
    EXPECT_TRUE(loc.devModels.empty());
}

TEST(LocationRegistry, FirstHitInListOrderWithoutASlotNearestWithOne)
{
    Location loc;
    TestModel* far = Add(loc, "far");
    TestModel* near = Add(loc, "near");
    far->hits = near->hits = true;
    far->distance = 9.0f;
    near->distance = 2.0f;
    std::vector<SceneObject*> list(loc.sceneObjects);
    // With null slots the first hit ends the search: far, at 9, wins over near, at 2, because it
    // was added first.
    EXPECT_EQ(loc.PickObjectList(list, Vector3(), Vector3(0, 0, 10), nullptr, nullptr, false, false, nullptr), far);
    Vector3 hit;
    float distance = 100.0f;
    EXPECT_EQ(loc.PickObjectList(list, Vector3(), Vector3(0, 0, 10), &hit, &distance, false, false, nullptr), near);
    EXPECT_FLOAT_EQ(distance, 2.0f);
    near->hidden = true;
    // The last pick left 2 here; starting again from 100 leaves room for the hit at 9.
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
    // The ids are copied now because both models are deleted by the time the checks below use
    // them.
    const std::int32_t victimId = victim->id, selfId = self->id;
    killer->onTick = [&loc, victimId] { loc.RemoveSceneObject(victimId, true); };
    // This removal runs inside the model's own tick, so deleting at once would destroy the hook
    // while it is still executing.
    self->onTick = [&loc, selfId] { loc.RemoveSceneObject(selfId, true); };
    loc.UpdateEffects();
    // The victim left the lists at once and was not ticked afterwards; both were deleted after
    // the pass (a sanitizer run sees any use after that).
    EXPECT_EQ(loc.FindSceneObject(victimId), nullptr);
    EXPECT_EQ(loc.FindSceneObject(selfId), nullptr);
    EXPECT_EQ(loc.sceneObjects.size(), 1u);
    EXPECT_EQ(killer->ticks, 1);
    // The killer's hook asks again for an id that is already gone, which must do no harm.
    loc.UpdateEffects();
    EXPECT_EQ(killer->ticks, 2);
}

} // namespace
