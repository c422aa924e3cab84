// The saved state of a location: its entry in the game-state file (what is written, how entries
// are filed and skipped), corpses dropped once, and a live location captured and brought back
// with its objects re-made in record order and their references to each other re-linked.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "GameFlowTestUtil.h"
#include "core/text/Parcon.h"
#include "game/save/LocationState.h"
#include "location/Location.h"
#include "objects/GameObjectFactory.h"
#include "objects/ObjectRegistry.h"
#include "objects/StateKeys.h"
#include "objects/ToDestroy.h"

namespace {

using gameflowtest::GameWorld;
using gameflowtest::kA;
using gameflowtest::kB;

// Parses text and reads its first top-level list as a "trn" entry.
void ReadEntry(LocationState& state, const std::string& text)
{
    Parcon parcon;
    parcon.ParseMemory(text.data(), text.size(), "entry");
    ASSERT_NE(parcon.Root(), nullptr);
    ASSERT_GE(parcon.Root()->Count(), 2u);
    state.Read(ParconCursor(parcon.Root()->At(1)));
}

std::string Written(const LocationState& state)
{
    std::string out;
    state.Write(out, 1);
    return out;
}

TEST(SaveLocationStateFile, AnEmptyLocationWritesItsCameraAndTwoEmptyBlocks)
{
    LocationState state;
    state.cameraPosition = Vector3(1.0f, 2.5f, -3.0f);
    EXPECT_EQ(Written(state), " (cam 1.000 2.500 -3.000 0.00000 0.00000 1.00000)\n (static\n )\n (dynamic\n )\n");
}

TEST(SaveLocationStateFile, RecordsAreFiledByTheirOwnTagAndUnknownEntriesSkipped)
{
    LocationState state;
    ReadEntry(state,
              "(trn \"x.trn\" (traceObj z) (corpsesRemoved 7) (cam 1 2 3 0 1 0)\n"
              " (static (obj D_OBJ (id 3)) (obj XYZ (id 4)) (note 1) (obj S_OBJ (id 9)) nothing)\n"
              " (dynamic (obj S_MODEL (id 8)) (obj D_XYZ (id 2)) (obj D_NPC (id 1)) (obj D_OBJ (id 2) (colour 1 2)))\n"
              " (rectsOnMapVis 4 (x) 2 -5)\n (unknown 1))\n");
    EXPECT_EQ(state.name, "x.trn");
    EXPECT_EQ(state.traceObj, 35);
    EXPECT_TRUE(state.corpsesRemoved);
    EXPECT_FLOAT_EQ(state.cameraDirection.y, 1.0f);
    // Static: 8 (from the dynamic block) and 9; XYZ is dropped.
    ASSERT_EQ(state.StaticRecords().size(), 2u);
    EXPECT_NE(state.FindStaticState(8), nullptr);
    EXPECT_NE(state.FindStaticState(9), nullptr);
    // Dynamic: 1 (the character), 2 (the later of two), 3 (from the static block), sorted by id.
    ASSERT_EQ(state.DynamicRecords().size(), 3u);
    EXPECT_EQ(state.DynamicRecords()[0]->id, 1);
    EXPECT_EQ(state.DynamicRecords()[2]->id, 3);
    // A list among the cells counts as 0; a negative index is never a cell.
    EXPECT_EQ(state.rectsOnMapVis, (std::vector<std::int32_t>{4, 0, 2}));

    // Written back: the character under its own tag, the cells one per line in column 0.
    const std::string out = Written(state);
    EXPECT_NE(out.find(" (traceObj z)\n (corpsesRemoved 1)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  (obj D_NPC\n   (id 1)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  (obj S_MODEL\n   (id 8)\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" (rectsOnMapVis\n4\n0\n2\n )\n"), std::string::npos) << out;

    // And read again, it writes the same text.
    LocationState again;
    ReadEntry(again, "(trn \"x.trn\"\n" + out + ")\n");
    EXPECT_EQ(Written(again), out);
}

TEST(SaveLocationStateFile, AnEntryMissingItsValuesRaisesTheFormatError)
{
    for (const char* text : {"(trn)", "(trn \"x\" (cam 1 2 3 4 5))", "(trn \"x\" (traceObj))",
                             "(trn \"x\" (traceObj zzzzzzzzzzzzzzzzzzzz))", "(trn \"x\" (static (obj S_OBJ (id))))"}) {
        LocationState state;
        bool raised = false;
        try {
            ReadEntry(state, text);
        } catch (const Exception&) {
            raised = true;
        } catch (const StateFormatError&) {
            raised = true;
        }
        EXPECT_TRUE(raised) << text;
    }
}

TEST(SaveLocationStateFile, CorpsesGoOnceAndOnlyTheDead)
{
    LocationState state;
    for (std::int32_t word : {static_cast<std::int32_t>(ToDestroy::kDeadState | 1), 1}) {
        auto record = std::make_unique<ToDestroyState>();
        record->id = word == 1 ? 2 : 1;
        record->state = word;
        state.AddObjectState(std::move(record));
    }
    auto plain = std::make_unique<GameObjectState>();
    plain->id = 3;
    state.AddObjectState(std::move(plain));
    state.RemoveCorpses();
    ASSERT_EQ(state.DynamicRecords().size(), 2u);
    EXPECT_EQ(state.FindDynamicState(1), nullptr);
    EXPECT_TRUE(state.corpsesRemoved);
    // A body that appears later stays: corpses are removed once.
    auto late = std::make_unique<ToDestroyState>();
    late->id = 4;
    late->state = ToDestroy::kDeadState;
    state.AddObjectState(std::move(late));
    state.RemoveCorpses();
    EXPECT_NE(state.FindDynamicState(4), nullptr);
}

// ---------------------------------------------------------------- capture and restore

// What the fake objects did, in order.
std::vector<std::string>* journal = nullptr;

struct FakeState : GameObjectState {
    FakeState() { flags |= 4; }
    std::int32_t value = 0;
    std::int64_t partner = 0; // a reference to another object, by its identity key
};

class FakeObject : public GameObject {
public:
    FakeObject() { typeMask |= 1; }
    std::uint32_t GetClassBit() const override { return 1; }
    void GetPosition(Vector3& out) const override { out = Vector3(); }
    std::unique_ptr<GameObjectState> CreateStateRecord() const override { return std::make_unique<FakeState>(); }
    void SaveState(GameObjectState& record) const override
    {
        auto& r = static_cast<FakeState&>(record);
        r.definitionFile = FilePath() ? FilePath() : "";
        r.id = id;
        r.value = value;
        Location* here = GetLocation();
        const auto* objects = here ? dynamic_cast<const ObjectRegistry*>(here->objects.get()) : nullptr;
        r.partner = StateKeyOf(objects ? objects->Find(partnerId, true, 0) : nullptr);
    }
    void RestoreState(const GameObjectState& record) override
    {
        value = static_cast<const FakeState&>(record).value;
        if (journal) journal->push_back("restore " + std::to_string(value));
    }
    void ResolveStateLinks(GameObjectState& record,
                           const std::vector<std::unique_ptr<GameObjectState>>& records) override
    {
        const std::int64_t key = static_cast<FakeState&>(record).partner;
        partnerId = 0;
        for (const auto& r : records)
            if (key != 0 && r->id == key && r->object) partnerId = r->object->id;
        if (journal) journal->push_back("resolve " + std::to_string(value));
    }
    std::int32_t value = 0;
    std::int32_t partnerId = 0;
};

std::unique_ptr<GameObject> MakeFake() { return std::make_unique<FakeObject>(); }

class SaveLocationStateRestore : public GameWorld {
protected:
    void SetUp() override
    {
        GameWorld::SetUp();
        SetGameObjectMaker("object3d", MakeFake);
        journal = &notes;
        std::filesystem::create_directories(roots.Game("data"));
        std::ofstream(roots.Game("data/fake.object3d")) << "(name \"Fake\")\n";
    }
    void TearDown() override
    {
        journal = nullptr;
        GameWorld::TearDown();
    }
    FakeObject* Make(Location& location, std::int32_t value)
    {
        auto* registry = static_cast<ObjectRegistry*>(location.objects.get());
        auto* o = static_cast<FakeObject*>(CreateGameObject(*registry, "data\\fake.object3d", nullptr, true));
        if (o) o->value = value;
        return o;
    }
    static FakeObject* ByValue(Location& location, std::int32_t value)
    {
        auto* registry = static_cast<ObjectRegistry*>(location.objects.get());
        for (int i = 0; i < registry->Object3DCount(); ++i)
            if (auto* o = dynamic_cast<FakeObject*>(registry->Object3DAt(i)); o && o->value == value) return o;
        return nullptr;
    }
    std::vector<std::string> notes;
};

TEST_F(SaveLocationStateRestore, ObjectsComeBackInKeyOrderThenResolveTheirLinks)
{
    Location* a = game.CreateNewLocation(kA, 0, 0, nullptr, false);
    ASSERT_NE(a, nullptr);
    // Three objects; some removed first so that registry ids and list order differ from keys.
    FakeObject* gone = Make(*a, 0);
    FakeObject* first = Make(*a, 10);
    FakeObject* second = Make(*a, 20);
    FakeObject* third = Make(*a, 30);
    ASSERT_TRUE(gone && first && second && third);
    static_cast<ObjectRegistry*>(a->objects.get())->Remove(gone, true);
    first->partnerId = third->id;
    third->partnerId = first->id;
    second->partnerId = 999999; // an object that is not there
    a->camera.targetId = second->id;
    a->camera.SetPosDir(Vector3(5.0f, 6.0f, 7.0f), Vector3(0.0f, 0.0f, 1.0f));

    LocationState state;
    state.Capture(*a);
    EXPECT_EQ(state.name, kA);
    ASSERT_EQ(state.DynamicRecords().size(), 3u);
    // Serial keys in list order; references are keys too, 0 for an object that has no record.
    std::vector<std::int64_t> partners;
    for (const auto& r : state.DynamicRecords()) partners.push_back(static_cast<FakeState&>(*r).partner);
    EXPECT_EQ(state.DynamicRecords()[0]->id, 1);
    EXPECT_EQ(state.DynamicRecords()[2]->id, 3);
    EXPECT_EQ(partners, (std::vector<std::int64_t>{3, 0, 1}));
    EXPECT_EQ(state.traceObj, 2);
    const std::string text = Written(state);
    EXPECT_EQ(Written(state), text);

    // Back in a fresh game: the objects are re-made from the records, restored in key order,
    // and only then resolve their links.
    game.Free();
    notes.clear();
    Location* back = game.CreateNewLocation(kA, 0, 0, &state, false);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(notes, (std::vector<std::string>{"restore 10", "restore 20", "restore 30", "resolve 10", "resolve 20",
                                               "resolve 30"}));
    FakeObject* f = ByValue(*back, 10);
    FakeObject* s = ByValue(*back, 20);
    FakeObject* t = ByValue(*back, 30);
    ASSERT_TRUE(f && s && t);
    EXPECT_EQ(f->partnerId, t->id);
    EXPECT_EQ(t->partnerId, f->id);
    EXPECT_EQ(s->partnerId, 0);
    EXPECT_EQ(back->camera.targetId, s->id);
    EXPECT_FLOAT_EQ(back->camera.GetPos().x, 5.0f);
    // The links the restore set are cleared again.
    EXPECT_EQ(state.MapDynamicId(std::int64_t{1}, -7), -7);
    for (const auto& r : state.DynamicRecords()) EXPECT_EQ(r->object, nullptr);
    // Taken again, the location writes the same text: keys are serial, not ids.
    LocationState again;
    again.Capture(*back);
    EXPECT_EQ(Written(again), text);
}

TEST_F(SaveLocationStateRestore, TheLocationLeftIsStoredAndComesBackOnTheNextVisit)
{
    Location* a = game.CreateNewLocation(kA, 0, 0, nullptr, false);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(Make(*a, 42), nullptr);
    game.Travel().Request(kB, nullptr, false);
    game.Update();
    ASSERT_NE(game.savedGame.FindLocation(kA), nullptr);
    EXPECT_EQ(game.savedGame.FindLocation(kA)->DynamicRecords().size(), 1u);
    EXPECT_EQ(game.savedGame.FindLocation(kB), nullptr);
    // Unloaded and visited again: the saved state is applied.
    game.RemoveLocationObject(game.FindLoadedLocation(kA, nullptr));
    notes.clear();
    game.Travel().Request(kA, nullptr, false);
    game.Update();
    ASSERT_NE(game.Active(), nullptr);
    ASSERT_EQ(Key(game.Active()), kA);
    EXPECT_NE(ByValue(*game.Active(), 42), nullptr);
    EXPECT_EQ(notes, (std::vector<std::string>{"restore 42", "resolve 42"}));
    EXPECT_NE(game.savedGame.FindLocation(kB), nullptr);
}

TEST_F(SaveLocationStateRestore, WhatHappenedInALocationIsFoundUnderEverySpellingOfItsPath)
{
    for (const char* back : {"data\\locations\\a\\a.trn", "data/locations/a/a.trn", "DATA\\Locations/A/A.TRN"}) {
        game.Free();
        Location* a = game.CreateNewLocation(kA, 0, 0, nullptr, false);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(Make(*a, 42), nullptr);
        ASSERT_NE(Make(*a, 7), nullptr);
        static_cast<ObjectRegistry*>(a->objects.get())->Remove(ByValue(*a, 7), true); // killed
        game.Travel().Request(kB, nullptr, false);
        game.Update();
        ASSERT_EQ(Key(game.Active()), kB);
        // Loaded still, a is gone to again under the other spelling: the same copy.
        game.Travel().Request(back, nullptr, false);
        game.Update();
        EXPECT_EQ(game.Active(), a) << back;
        // Unloaded, it comes back from the state kept under its key.
        game.Travel().Request(kB, nullptr, false);
        game.Update();
        game.RemoveLocationObject(game.FindLoadedLocation(back, nullptr));
        ASSERT_EQ(LoadedKeys(), kB) << back;
        game.Travel().Request(back, nullptr, false);
        game.Update();
        ASSERT_NE(game.Active(), nullptr);
        EXPECT_EQ(Key(game.Active()), back);
        EXPECT_NE(ByValue(*game.Active(), 42), nullptr) << back;
        EXPECT_EQ(ByValue(*game.Active(), 7), nullptr) << back << ": the object removed stays removed";
    }
}

// A load marks the loaded locations it does not enter as waiting for their saved state; gone to
// later under any spelling, such a location takes the state kept under its key.
TEST_F(SaveLocationStateRestore, ALocationWaitingForItsStateTakesTheOneKeptUnderItsKey)
{
    Location* a = game.CreateNewLocation("data/Locations/A/A.trn", 0, 0, nullptr, false);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(Make(*a, 42), nullptr);
    game.Travel().Request(kB, nullptr, false);
    game.Update();
    ASSERT_NE(game.savedGame.FindLocation(kA), nullptr) << "a was stored as it was left";
    static_cast<ObjectRegistry*>(a->objects.get())->Remove(ByValue(*a, 42), true);
    a->needsStateRestore = true;
    EXPECT_EQ(game.GoToLocation(kA, nullptr, false), a);
    EXPECT_FALSE(a->needsStateRestore);
    EXPECT_NE(ByValue(*a, 42), nullptr) << "the state kept under the other spelling was restored";
}

TEST_F(SaveLocationStateRestore, AnObjectAScriptHidComesBackHiddenWithItsTag)
{
    // The location file and the save together: an object hidden by a script is still the
    // location's, and comes back hidden (revealed later by the same script), not lost.
    Location* a = game.CreateNewLocation(kA, 0, 0, nullptr, false);
    ASSERT_NE(a, nullptr);
    auto* registry = static_cast<ObjectRegistry*>(a->objects.get());
    FakeObject* shown = Make(*a, 10);
    FakeObject* tagged = Make(*a, 20);
    FakeObject* plain = Make(*a, 30);
    ASSERT_TRUE(shown && tagged && plain);
    registry->Hide(tagged, "later");
    registry->Hide(plain, nullptr);

    LocationState state;
    state.Capture(*a);
    ASSERT_EQ(state.DynamicRecords().size(), 3u);
    const std::string text = Written(state);
    EXPECT_NE(text.find("(hidden \"later\")"), std::string::npos) << text;
    EXPECT_NE(text.find("(hidden \"\")"), std::string::npos) << text;

    game.Free();
    Location* back = game.CreateNewLocation(kA, 0, 0, &state, false);
    ASSERT_NE(back, nullptr);
    auto* restored = static_cast<ObjectRegistry*>(back->objects.get());
    EXPECT_NE(ByValue(*back, 10), nullptr);
    EXPECT_EQ(ByValue(*back, 20), nullptr) << "still hidden";
    std::vector<std::string> hidden;
    for (GameObject* o : restored->HiddenObjects3D()) {
        auto* fake = dynamic_cast<FakeObject*>(o);
        ASSERT_NE(fake, nullptr);
        hidden.push_back(std::to_string(fake->value) + " " + (o->HideTag() ? o->HideTag() : "-"));
    }
    std::sort(hidden.begin(), hidden.end());
    EXPECT_EQ(hidden, (std::vector<std::string>{"20 later", "30 -"}));
    LocationState again;
    again.Capture(*back);
    EXPECT_EQ(Written(again), text);
    for (GameObject* o : restored->HiddenObjects3D()) restored->Reveal(o);
    EXPECT_NE(ByValue(*back, 20), nullptr);
    EXPECT_NE(ByValue(*back, 30), nullptr);
}

} // namespace
