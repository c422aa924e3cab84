// ObjectRegistry: ids of slot and generation, lookups by id, visibility, class and name, the
// sub-lists and their rebuild, the frame pass with handlers that remove objects, removals while
// the engine is busy (deleted after its work, let go of by the location at once), and picking.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "FatalUtil.h"
#include "ObjectsTestUtil.h"
#include "core/script/EngineBusy.h"
#include "location/Location.h"
#include "objects/ObjectRegistry.h"

using objtest::TestObject;

namespace {

TestObject* AddTest(ObjectRegistry& registry, std::uint32_t bit = kTypeObject3D, const char* name = nullptr)
{
    auto owned = std::make_unique<TestObject>(bit);
    TestObject* object = owned.get();
    if (name) object->SetName(name);
    registry.Add(std::move(owned));
    return object;
}

} // namespace

TEST(ObjectRegistry, IdsNameTheirSlotAndGeneration)
{
    ObjectRegistry registry;
    TestObject* first = AddTest(registry);
    EXPECT_EQ(first->scriptId, 1);
    registry.Remove(first, true);
    TestObject* second = AddTest(registry);
    EXPECT_EQ(second->scriptId, 4097);
    EXPECT_EQ(registry.Find(1, true, 0), nullptr); // an earlier occupant's id
    EXPECT_EQ(registry.Find(1, false, 0), second); // the slot's current occupant
    EXPECT_EQ(registry.Find(0, false, 0), nullptr);
    EXPECT_EQ(registry.Find(-5, false, 0), nullptr);
    EXPECT_EQ(registry.Find(4097, true, kTypeActor), nullptr);
    EXPECT_EQ(registry.Find(4097, true, kTypeObject3D | kTypeActor), second);

    // Slot 4095 holds the multiples of 4096, updated and written like every other.
    for (int i = 1; i < ObjectRegistry::kSlots; ++i) AddTest(registry);
    GameObject* last = registry.SlotObject(4095);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->scriptId, 4096);
    EXPECT_EQ(registry.Find(4096, true, 0), last);
    registry.UpdateAll(false);
    EXPECT_EQ(static_cast<TestObject*>(last)->updates, 1);
    EXPECT_NE(registry.WriteText().find(" (id 4096)\n"), std::string::npos);

    // A full registry is the fatal error naming the list.
    const std::string message = testutil::FatalMessage([&] { AddTest(registry); });
    EXPECT_NE(message.find("MAIN"), std::string::npos) << message;
}

TEST(ObjectRegistry, GenerationsWrapBeforeIdsLeaveInt32)
{
    ObjectRegistry registry;
    std::int32_t highest = 0;
    for (std::int32_t g = 0; g < ObjectRegistry::kGenerationLimit; ++g) {
        TestObject* o = AddTest(registry);
        highest = std::max(highest, o->scriptId);
        registry.Remove(o, true);
    }
    EXPECT_EQ(highest, (ObjectRegistry::kGenerationLimit - 1) * 4096 + 1);
    EXPECT_EQ(registry.SlotGeneration(0), 0);
    EXPECT_EQ(AddTest(registry)->scriptId, 1);
}

TEST(ObjectRegistry, HiddenObjectsAreFoundOnlyAsHidden)
{
    ObjectRegistry registry;
    TestObject* crate = AddTest(registry, kTypeObject3D, "Crate");
    TestObject* guard = AddTest(registry, kTypeObject3D | kTypeActor, "Guard");
    registry.Hide(crate, nullptr);
    registry.Hide(crate, "again"); // hiding a hidden object changes nothing
    EXPECT_EQ(crate->HideTag(), nullptr);
    EXPECT_EQ(registry.Find(crate->scriptId, true, 0), nullptr);
    EXPECT_EQ(registry.FindByName("crate"), 0);
    EXPECT_EQ(registry.FindHidden(crate->scriptId, true, 0), crate);
    EXPECT_EQ(registry.FindHiddenByName("CRATE"), crate->scriptId);
    EXPECT_EQ(registry.FindHidden(guard->scriptId, true, 0), nullptr);
    EXPECT_EQ(registry.FindByName("guard"), guard->scriptId);
    EXPECT_TRUE(registry.IsDirty());
    registry.RebuildSubLists();
    ASSERT_EQ(registry.Object3DCount(), 1);
    EXPECT_EQ(registry.Object3DAt(0), guard);
    EXPECT_EQ(registry.ActorCount(), 1);

    registry.Reveal(guard); // revealing a visible object changes nothing
    registry.Reveal(crate);
    ASSERT_EQ(registry.Object3DCount(), 2);
    EXPECT_EQ(registry.Object3DAt(1), crate); // revealed objects go to the end
    EXPECT_EQ(registry.FindByName("crate"), crate->scriptId);
}

TEST(ObjectRegistry, SubListsKeepEmptiedEntriesUntilTheRebuild)
{
    ObjectRegistry registry;
    TestObject* a = AddTest(registry, kTypeObject3D, "same");
    TestObject* b = AddTest(registry, kTypeObject3D, "same");
    AddTest(registry, kTypeItem, "item"); // no OBJECT3D bit: in neither list
    EXPECT_EQ(registry.FindObject3DByName("same"), a);
    EXPECT_EQ(registry.FindObject3DByName("SAME"), nullptr); // case-sensitive
    registry.Remove(a, true);
    EXPECT_EQ(registry.Object3DCount(), 2);
    EXPECT_EQ(registry.FindObject3DByName("same"), b);
    registry.RebuildSubLists();
    EXPECT_EQ(registry.Object3DCount(), 1);
    EXPECT_FALSE(registry.IsDirty());
}

TEST(ObjectRegistry, NameListsGrowUntilALookupSortsThem)
{
    ObjectRegistry registry;
    std::vector<TestObject*> objects;
    for (int i = 0; i < 10; ++i) objects.push_back(AddTest(registry, kTypeObject3D, ("n" + std::to_string(i)).c_str()));
    for (int i = 0; i < 8; ++i) registry.Remove(objects[i], true);
    for (int i = 0; i < 3; ++i) AddTest(registry, kTypeObject3D, "m");
    EXPECT_EQ(registry.FindByName("n9"), objects[9]->scriptId);
    EXPECT_EQ(registry.FindByName("n0"), 0);
    EXPECT_NE(registry.FindByName("M"), 0);
    EXPECT_EQ(registry.FindByName(nullptr), 0);
}

TEST(ObjectRegistry, HandlersMayRemoveObjectsDuringTheFramePass)
{
    ObjectRegistry registry;
    TestObject* first = AddTest(registry);
    TestObject* second = AddTest(registry);
    TestObject* third = AddTest(registry);
    TestObject* marked = AddTest(registry);
    TestObject* hidden = AddTest(registry);
    registry.Hide(hidden, nullptr);
    marked->remove = true;
    TestObject* bornEarlier = nullptr;
    TestObject* bornLater = nullptr;
    // The first removes itself and the third, then adds two objects: one into its own slot
    // (already passed) and one into the third's (still to come). It keeps using itself after its
    // own removal: it is deleted only after the pass.
    first->onUpdate = [&](TestObject& self) {
        registry.Remove(&self, true);
        registry.Remove(third, true);
        registry.Remove(third, true); // twice: nothing
        bornEarlier = AddTest(registry);
        bornLater = AddTest(registry);
        self.capacity = 5;
    };
    registry.UpdateAll(false);
    EXPECT_EQ(registry.ObjectCount(), 4); // second, hidden and the two born
    EXPECT_EQ(second->updates, 1);
    EXPECT_EQ(hidden->updates, 0);
    ASSERT_TRUE(bornEarlier && bornLater);
    EXPECT_EQ(bornEarlier->scriptId, 4097);
    EXPECT_EQ(bornEarlier->updates, 0);
    EXPECT_EQ(bornLater->scriptId, 4099);
    EXPECT_EQ(bornLater->updates, 1);
    EXPECT_EQ(registry.SlotObject(3), nullptr); // the marked object went

    // Paused: only transforms.
    registry.UpdateAll(true);
    EXPECT_EQ(second->updates, 1);
    EXPECT_EQ(second->transformUpdates, 1);

    // A handler deleting everything mid-pass.
    second->onUpdate = [&](TestObject&) { registry.DeleteAll(); };
    registry.UpdateAll(false);
    EXPECT_EQ(registry.ObjectCount(), 0);
}

// An object marked to go (RemoveObject, a missile that hit) has left at once: nothing finds it by
// id or by name, no walk the registry offers holds it, and a second object of its name is found
// in its place; the frame pass then takes it out for good.
TEST(ObjectRegistry, AnObjectMarkedToGoLeavesEveryLookupAndWalkAtOnce)
{
    ObjectRegistry registry;
    const std::uint32_t actorBits = kTypeObject3D | kTypeActor | kTypeToDestroy;
    TestObject* gone = AddTest(registry, actorBits, "trader");
    TestObject* twin = AddTest(registry, actorBits, "Trader");
    TestObject* hiddenGone = AddTest(registry, kTypeObject3D, "crate");
    registry.Hide(hiddenGone, nullptr);
    gone->position = twin->position = Vector3(0, 0, 5);
    gone->position.z = 4; // the nearer of the two
    const std::int32_t goneId = gone->scriptId, hiddenId = hiddenGone->scriptId;
    gone->remove = hiddenGone->remove = true;

    Vector3 hit;
    float nearest = 10000000.0f;
    std::vector<GameObject*> walked;
    for (int i = 0; i < registry.Object3DCount(); ++i) walked.push_back(registry.Object3DAt(i));
    for (int i = 0; i < registry.ActorCount(); ++i) walked.push_back(registry.ActorAt(i));
    for (int slot = 0; slot < 3; ++slot) walked.push_back(registry.SlotObject(slot));
    for (GameObject* o : registry.HiddenObjects3D()) walked.push_back(o);
    LocationObjects& asLocation = registry;
    const struct {
        const char* lookup;
        const void* found;
        const void* expected;
    } cases[] = {
        {"Find", registry.Find(goneId, true, 0), nullptr},
        {"Find, any generation", registry.Find(goneId, false, 0), nullptr},
        {"the location's Find", asLocation.Find(goneId, kTypeActor), nullptr},
        {"FindHidden", registry.FindHidden(hiddenId, true, 0), nullptr},
        {"FindHiddenByName", registry.Find(registry.FindHiddenByName("crate"), true, 0), nullptr},
        {"FindByName", registry.Find(registry.FindByName("TRADER"), true, 0), twin},
        {"FindObject3DByName", registry.FindObject3DByName("trader"), nullptr},
        {"FindActorByName", registry.FindActorByName("trader"), nullptr},
        {"PickObject3D", registry.PickObject3D(Vector3(0, 0, 0), Vector3(0, 0, 20), hit, nearest, true, true), twin},
    };
    for (const auto& c : cases) EXPECT_EQ(c.found, c.expected) << c.lookup;
    EXPECT_EQ(std::count(walked.begin(), walked.end(), gone), 0);
    EXPECT_EQ(std::count(walked.begin(), walked.end(), hiddenGone), 0);
    EXPECT_EQ(std::count(walked.begin(), walked.end(), twin), 3) << "its lists and its slot";
    EXPECT_EQ(registry.CountAlive(kTypeActor, 5), 1);
    EXPECT_EQ(registry.WriteText().find("(id " + std::to_string(goneId) + ")"), std::string::npos);

    registry.UpdateAll(false);
    EXPECT_EQ(registry.ObjectCount(), 2) << "the pass took the visible one out";
    EXPECT_EQ(twin->updates, 1);
}

namespace {

// A test object that tells when it is deleted.
class WatchedObject : public TestObject {
public:
    explicit WatchedObject(int* deletions) : deletions_(deletions) {}
    ~WatchedObject() override { ++*deletions_; }

private:
    int* deletions_;
};

WatchedObject* AddWatched(ObjectRegistry& registry, int* deletions)
{
    auto owned = std::make_unique<WatchedObject>(deletions);
    WatchedObject* object = owned.get();
    registry.Add(std::move(owned));
    return object;
}

} // namespace

TEST(ObjectRegistry, ObjectsRemovedWhileTheEngineIsBusyAreDeletedWhenItsWorkEnds)
{
    Location location;
    location.objects = std::make_unique<ObjectRegistry>(&location);
    ObjectRegistry& registry = static_cast<ObjectRegistry&>(*location.objects);
    int deletions = 0;
    WatchedObject* carried = AddWatched(registry, &deletions);
    WatchedObject* selected = AddWatched(registry, &deletions);
    WatchedObject* other = AddWatched(registry, &deletions);
    EditorCursor& cursor = location.editorState.cursor;
    cursor.cursorObject = cursor.heldGameObject = carried;
    cursor.selectedGameObject = selected;
    location.lists.frameObjects = {carried, selected, other};
    const std::int32_t carriedId = carried->scriptId;
    // The location finds its game objects by id (a teleport keeps its traveller so).
    EXPECT_EQ(location.FindGameObject(carriedId), carried);
    {
        const EngineBusy walk;
        registry.Remove(carried, true);
        // Out of every list and out of the editor's hands at once, passed over by the walks.
        EXPECT_EQ(registry.Find(carriedId, true, 0), nullptr);
        EXPECT_EQ(location.FindGameObject(carriedId), nullptr);
        EXPECT_EQ(cursor.cursorObject, nullptr);
        EXPECT_EQ(cursor.heldGameObject, nullptr);
        EXPECT_EQ(cursor.selectedGameObject, selected);
        EXPECT_TRUE(location.IsRemoved(carried));
        EXPECT_EQ(location.lists.frameObjects, (std::vector<WorldObject*>{selected, other}));
        // A handler clearing the whole list: the rest waits as well.
        {
            const EngineBusy handler;
            registry.DeleteAll();
        }
        EXPECT_EQ(registry.ObjectCount(), 0);
        EXPECT_EQ(cursor.selectedGameObject, nullptr);
        EXPECT_TRUE(location.IsRemoved(other));
        EXPECT_EQ(deletions, 0) << "the walk still holds them";
        carried->position = Vector3(1, 2, 3); // still a live object
    }
    EXPECT_EQ(deletions, 3);
    EXPECT_FALSE(location.IsRemoved(carried));

    // Outside the engine's work a removal deletes at once.
    WatchedObject* alone = AddWatched(registry, &deletions);
    cursor.cursorObject = alone;
    registry.Remove(alone, true);
    EXPECT_EQ(deletions, 4);
    EXPECT_EQ(cursor.cursorObject, nullptr);
}

// The pass visits only the slots that hold objects; it must still see them in slot order, across
// the boundaries of its 64-slot words, up to the last slot, with the changes handlers make.
TEST(ObjectRegistry, TheFramePassVisitsHeldSlotsInOrderAcrossWords)
{
    ObjectRegistry registry;
    std::vector<int> order;
    std::vector<TestObject*> objects;
    for (int i = 0; i < ObjectRegistry::kSlots; ++i) {
        TestObject* o = AddTest(registry);
        o->onUpdate = [&order](TestObject& self) { order.push_back(self.registrySlot); };
        objects.push_back(o);
    }
    // Slots 100 and 150 emptied before the pass; 10 fills 100 again (a later word), 120 empties
    // 125 (its own word) and 130 (the next one); 4095, the last bit of the last word, stays.
    for (int slot : {100, 150}) registry.Remove(objects[static_cast<std::size_t>(slot)], true);
    TestObject* born = nullptr;
    objects[10]->onUpdate = [&](TestObject& self) {
        order.push_back(self.registrySlot);
        born = AddTest(registry);
        born->onUpdate = [&order](TestObject& o) { order.push_back(o.registrySlot); };
    };
    objects[120]->onUpdate = [&](TestObject& self) {
        order.push_back(self.registrySlot);
        registry.Remove(objects[125], true);
        registry.Remove(objects[130], true);
    };
    registry.UpdateAll(false);
    ASSERT_TRUE(born);
    EXPECT_EQ(born->registrySlot, 100);
    std::vector<int> expected;
    for (int slot = 0; slot < ObjectRegistry::kSlots; ++slot)
        if (slot != 125 && slot != 130 && slot != 150) expected.push_back(slot);
    EXPECT_EQ(order, expected);

    // Emptied slots stay out of later passes; DeleteAll leaves nothing to visit. The handlers
    // that changed the registry only record from now on (125 and 130 are gone).
    for (int slot : {10, 120})
        objects[static_cast<std::size_t>(slot)]->onUpdate = [&order](TestObject& self) {
            order.push_back(self.registrySlot);
        };
    order.clear();
    registry.Remove(objects[4095], true);
    registry.Remove(objects[0], true);
    registry.UpdateAll(false);
    EXPECT_EQ(order.size(), expected.size() - 2);
    EXPECT_EQ(order.front(), 1);
    EXPECT_EQ(order.back(), 4094);
    registry.DeleteAll();
    order.clear();
    registry.UpdateAll(false);
    EXPECT_TRUE(order.empty());
}

TEST(ObjectRegistry, PickingFindsTheNearestHitInView)
{
    ObjectRegistry registry;
    TestObject* far = AddTest(registry);
    far->position = Vector3(0, 0, 10);
    TestObject* nearer = AddTest(registry);
    nearer->position = Vector3(0, 0, 5);
    TestObject* hiddenFromView = AddTest(registry);
    hiddenFromView->position = Vector3(0, 0, 2);
    hiddenFromView->inView = false;
    AddTest(registry, kTypeItem)->position = Vector3(0, 0, 1); // not in the OBJECT3D list

    Vector3 hit;
    float nearest = 10000000.0f;
    EXPECT_EQ(registry.PickObject3D(Vector3(0, 0, 0), Vector3(0, 0, 20), hit, nearest, true, true), nearer);
    EXPECT_NEAR(nearest, 4.0f, 1e-4f);
    EXPECT_NEAR(hit.z, 4.0f, 1e-4f);
    nearest = 10000000.0f;
    EXPECT_EQ(registry.PickObject3D(Vector3(0, 0, 0), Vector3(0, 0, 20), hit, nearest, true, false), hiddenFromView);
    nearest = 10000000.0f;
    EXPECT_EQ(registry.PickObject3D(Vector3(0, 0, 0), Vector3(0, 0, 20), hit, nearest, false, true), nullptr);
    nearest = 10000000.0f;
    EXPECT_EQ(registry.PickObject3D(Vector3(5, 0, 0), Vector3(5, 0, 20), hit, nearest, true, false), nullptr);
}

TEST(ObjectRegistry, TheLocationsViewOfItsObjects)
{
    ObjectRegistry registry;
    TestObject* actor = AddTest(registry, kTypeObject3D | kTypeActor | kTypeToDestroy);
    actor->position = Vector3(3, 0, 4);
    std::vector<Object3DView> views;
    registry.CollectObjects3D(views);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].object, actor);
    EXPECT_EQ(views[0].typeFlags, kTypeObject3D | kTypeActor | kTypeToDestroy);
    EXPECT_EQ(views[0].position.x, 3.0f);
    LocationObjects& asLocation = registry;
    EXPECT_EQ(asLocation.Find(actor->scriptId, kTypeActor), actor);
    EXPECT_EQ(asLocation.TypeFlagsOf(actor), actor->typeMask);
    EXPECT_EQ(asLocation.PositionOf(actor).z, 4.0f);
    EXPECT_EQ(registry.CountAlive(kTypeActor, 5), 1);
    EXPECT_EQ(registry.CountAlive(kTypeItem, 5), 0);
    registry.DeleteActors();
    EXPECT_EQ(registry.ObjectCount(), 0);
}

TEST(ObjectRegistry, WholeRegistryPassesKeepGenerations)
{
    ObjectRegistry registry;
    TestObject* keep = AddTest(registry, kTypeObject3D, "keep");
    TestObject* go = AddTest(registry, kTypeObject3D, "go");
    TestObject* hiddenGo = AddTest(registry, kTypeObject3D, "hidden");
    go->persistent = false;
    hiddenGo->persistent = false;
    registry.Hide(hiddenGo, "x");
    registry.RemoveNonPersistent(); // hidden ones included
    EXPECT_EQ(registry.ObjectCount(), 1);
    EXPECT_EQ(registry.FindHiddenByName("hidden"), 0);
    EXPECT_EQ(registry.Find(keep->scriptId, true, 0), keep);

    registry.DeleteAll();
    EXPECT_EQ(registry.ObjectCount(), 0);
    EXPECT_EQ(registry.FindByName("keep"), 0);
    EXPECT_EQ(registry.Object3DCount(), 0);
    EXPECT_EQ(AddTest(registry)->scriptId, 4097); // slot 0 held one object before
}
