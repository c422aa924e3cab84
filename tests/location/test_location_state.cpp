// Bringing a loaded location back to a saved state: map marks, game objects, scene-object
// records, the camera and the object it follows, and nothing left pointing at deleted objects.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "LocationTestUtil.h"
#include "core/engine/ObjectsPort.h"
#include "location/Location.h"
#include "scene/SceneObject.h"
#include "scene/SceneObjectState.h"

namespace {

// Global because the registry made by NewLocationObjects gets no reference to the fixture. While
// it is null, Note drops its text, so calls outside a running test leave no trace.
std::vector<std::string>* journal = nullptr;

void Note(const std::string& what)
{
    if (journal) journal->push_back(what);
}

class RecordingRegistry : public LocationObjects {
public:
    void DeleteActors() override { Note("delete actors"); }
    void DeleteAll() override { Note("delete all"); }
    void CreateAllFromStates(const LocationSavedState& /*state*/) override { Note("create from states"); }
};

class RecordingObjects : public ObjectsPort {
public:
    LocationObjects* NewLocationObjects(Location& /*location*/) override { return new RecordingRegistry(); }
};

// A scene object that notes what the location asks of it.
class Prop : public SceneObject {
public:
    // The id is read when the call comes, so the note carries whatever savedId the fixture has
    // assigned by then.
    void ClearSavedState() override { Note("clear " + std::to_string(savedId)); }
    void RestoreState(const SceneObjectState& record) override
    {
        Note("restore " + std::to_string(savedId) + " from " + std::to_string(record.id));
    }
    void ResetRuntime() override { Note("reset " + std::to_string(savedId)); }
    void Activate(int value, int second, bool restoring) override
    {
        Note("activate " + std::to_string(savedId) + " " + std::to_string(value) + " " + std::to_string(second) +
             (restoring ? " restoring" : ""));
    }
};

class SavedState : public LocationSavedState {
public:
    std::vector<std::int32_t> SeenCells() const override { return seen; }
    bool Camera(Vector3* position, Vector3* direction) const override
    {
        *position = cameraPosition;
        *direction = cameraDirection;
        return true;
    }
    std::int32_t TracedObjectId() const override { return traced; }
    // An id missing from restoredIds yields the caller's fallback, so the value seen for an
    // unrestored object is chosen by the location, not by this fake.
    std::int32_t MapDynamicId(std::int32_t savedId, std::int32_t fallback) const override
    {
        auto it = restoredIds.find(savedId);
        return it != restoredIds.end() ? it->second : fallback;
    }
    std::vector<std::int32_t> seen;
    Vector3 cameraPosition{10.0f, 300.0f, 20.0f};
    Vector3 cameraDirection{0.0f, -1.0f, 0.0f};
    std::int32_t traced = 0;
    std::map<std::int32_t, std::int32_t> restoredIds;
};

class Records : public SceneStateLookup {
public:
    // The pointer leads into the map itself, so it holds only as long as Records lives and the
    // entry is not erased.
    const SceneObjectState* Find(std::int32_t savedId) const override
    {
        auto it = records.find(savedId);
        return it != records.end() ? &it->second : nullptr;
    }
    std::map<std::int32_t, SceneObjectState> records;
};

class LocationState : public ::testing::Test {
protected:
    void SetUp() override
    {
        journal = &notes;
        // The port goes in before the load, so the location can obtain its registry from
        // RecordingObjects.
        ports::SetObjectsPort(&extensions);
        location = loctest::LoadGenerated(loctest::FlatDescription(6, 6));
        ASSERT_NE(location, nullptr);
        for (std::int32_t savedId : {0, 7, 9}) {
            auto* p = new Prop;
            location->AddSceneObject(p);
            // Set after the add, so 0, 7 and 9 stand whatever the add did to the field.
            p->savedId = savedId;
        }
        // Drops anything noted during loading and adding, so each test starts from an empty
        // journal.
        notes.clear();
    }
    void TearDown() override
    {
        // The location must go first, while the journal and the port are still valid. Left to the
        // member destructors, it would outlive notes, which is declared after it, and a late Note
        // would write into a destroyed vector.
        location.reset();
        journal = nullptr;
        ports::SetObjectsPort(nullptr);
    }

    loctest::GameDir dir;
    RecordingObjects extensions;
    std::unique_ptr<Location> location;
    std::vector<std::string> notes;
};

TEST_F(LocationState, RestoreBringsBackTheSavedLocation)
{
    // Marks the first and last of the 36 cells beforehand. Neither is in the saved list, so the
    // loop below also proves that old marks are wiped.
    location->grid.Cell(0)->SetPartsState(true);
    location->grid.Cell(35)->SetPartsState(true);
    // The recording registry deletes nothing, so this local stays alive, and the pointers to it
    // can vanish only if the location itself drops them.
    WorldObject stale;
    location->editorState.cursor.cursorObject = &stale;
    location->editorState.cursor.selectedGameObject = &stale;
    location->editorState.itemUnderCursor = &stale;
    location->grid.sectors[0].gameObjects.push_back(&stale);
    location->needsStateRestore = true;

    SavedState state;
    // The 6 by 6 grid has indices 0 to 35, so 36 is one past the end and -1 is below the start.
    state.seen = {3, 20, 36, -1}; // cells beyond the grid are passed over
    state.traced = 12;
    // Saved id 12 maps to 40, which is the target the camera must end up with.
    state.restoredIds[12] = 40;
    Records records;
    // Only object 7 has a record. Objects 0 and 9 get a clear with no restore after it.
    records.records[7] = SceneObjectState();
    records.records[7].id = 7;
    location->RestoreState(state, &records);

    // The order matters as much as the content: each clear comes before that object's restore, and
    // activation waits until the game objects have been created.
    const std::vector<std::string> expected = {
        "reset 0",
        "reset 7",
        "reset 9", // runtime stopped
        "delete actors",
        "delete all", // then the game objects go
        "clear 0",
        "clear 7",
        "restore 7 from 7",
        "clear 9", // records by saved id
        "create from states",
        "activate 0 1 1 restoring",
        "activate 7 1 1 restoring",
        "activate 9 1 1 restoring",
    };
    EXPECT_EQ(notes, expected);
    for (int i = 0; i < location->grid.CellCount(); ++i)
        EXPECT_EQ(location->grid.Cell(i)->Seen(), i == 3 || i == 20) << i;
    EXPECT_EQ(location->camera.GetPos(), state.cameraPosition);
    EXPECT_EQ(location->camera.targetId, 40);
    EXPECT_FALSE(location->needsStateRestore);
    EXPECT_EQ(location->editorState.cursor.cursorObject, nullptr);
    EXPECT_EQ(location->editorState.cursor.selectedGameObject, nullptr);
    EXPECT_EQ(location->editorState.itemUnderCursor, nullptr);
    EXPECT_TRUE(location->grid.sectors[0].gameObjects.empty());
}

TEST_F(LocationState, CameraTargetWithoutATracedObject)
{
    // Starts from a valid-looking target, so the -1 expected below has to come from the call.
    location->camera.targetId = 5;
    SavedState state;
    // The only mapped id is 3, so neither 0 nor 77 is found and MapDynamicId returns the fallback.
    state.restoredIds[3] = 8;
    location->ApplyObjectStates(1, &state, true);
    EXPECT_EQ(location->camera.targetId, -1); // no traced object
    state.traced = 77;                        // a traced object that was not restored
    location->ApplyObjectStates(1, &state, true);
    EXPECT_EQ(location->camera.targetId, -1);

    // Without a state only the objects are activated: the camera stays.
    location->camera.targetId = 5;
    const Vector3 before = location->camera.GetPos();
    notes.clear();
    location->ApplyObjectStates(0, nullptr, false);
    // The first number is the saved id. The 0 passed in shows up as both activation arguments, as
    // the 1 does in the full restore, and the false flag leaves off the "restoring" suffix.
    EXPECT_EQ(notes, (std::vector<std::string>{"activate 0 0 0", "activate 7 0 0", "activate 9 0 0"}));
    EXPECT_EQ(location->camera.targetId, 5);
    EXPECT_EQ(location->camera.GetPos(), before);
}

} // namespace
