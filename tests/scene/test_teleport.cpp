// TELEPORT and MOUSE_ACTION: definitions read into script hooks, the phases of a journey with
// their hook arguments and state changes, the game and GUI reached through their services,
// saved state, and the click and over calls of mouse-action boxes.
#include <gtest/gtest.h>

#include "SceneTestUtil.h"
#include "StateFileTestUtil.h"
#include "core/engine/GameFlowPort.h"
#include "core/engine/GuiPort.h"
#include "core/engine/ObjectsPort.h"
#include "core/script/HostTestUtil.h"
#include "core/text/Parcon.h"
#include "scene/ActorsPort.h"
#include "scene/MouseAction.h"
#include "scene/Object.h"
#include "scene/Teleport.h"
#include "tests/graphics/ImageFixtures.h"

using imagefix::VectorStream;
using scenetest::Box;
using scenetest::GameDir;
using scenetest::TestLocation;

namespace {

// Takes the place of four services at once and notes what it was asked, so a test can tell which
// service a teleport reached and with which values. The notes hold the last call, except
// available, which grows with every offer.
class Recorder : public GameFlowPort, public ObjectsPort, public ActorsPort, public GuiPort {
public:
    SceneLocation* ActiveLocation() override { return location; }
    void AddAvailableFromLocation(SceneLocation* l) override { available.push_back(l); }
    // A request without a destination is noted as a question mark, which keeps it apart from the
    // empty string that means no request.
    void RequestTravelFromTeleport(TELEPORT* t) override { travel = t->TravelDest() ? t->TravelDest() : "?"; }
    bool IsLiving(Object* o) override { return o->scriptId != dead; }
    void WalkTo(Object* o, const Vector3& p, float value, bool run) override
    {
        walked = o;
        walkTo = p;
        walkValue = value;
        walkRun = run;
    }
    void SetPosition(Object*, const Vector3& p) override { placed = p; }
    void SetAlpha(Object*, float a) override { alpha = a; }
    // Packs both values into one number: target 1.0 over 0.4 seconds becomes 1.0 * 10 + 0.4 =
    // 10.4.
    void FadeAlpha(Object*, float target, float seconds) override { fade = target * 10 + seconds; }
    void OpenTeleportWindow(TELEPORT*, Object* actor) override { window = actor; }

    SceneLocation* location = nullptr;
    std::vector<SceneLocation*> available;
    std::string travel;
    std::int32_t dead = -1;
    Object* walked = nullptr;
    Vector3 walkTo;
    float walkValue = 0;
    // Starts true so that a later false proves WalkTo was called.
    bool walkRun = true;
    Vector3 placed;
    float alpha = 0;
    float fade = 0;
    Object* window = nullptr;
};

// Gives each test one teleport with a definition file, a script with recording hooks, and a hero
// as the traveller.
class TeleportTest : public scripttest::ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        scenetest::WriteModel(game, "data\\pad.mdl", {Box("p", {-1, -1, 0}, {1, 1, 1})});
        game.Write("data\\portal.txt", "(onIn \"OnIn\") (onOut \"OnOut\") (onEnd \"OnEnd\")"
                                       " (onUpdateActive \"OnActive\") (quick 1)\n");
        // The hooks append to one global string, so a single comparison checks both their
        // arguments and their order. The actor goes through tostring because joining nil to a Lua
        // string raises an error, and some calls pass nil.
        ASSERT_EQ(Run("calls = '' "
                      "function OnIn(m, a) calls = calls .. 'in(' .. m .. ',' .. tostring(a) .. ')' end "
                      "function OnOut(m, a) calls = calls .. 'out(' .. m .. ',' .. tostring(a) .. ')' end "
                      "function OnEnd(d, on) calls = calls .. 'end(' .. d .. ',' .. tostring(on) .. ')' end "
                      "function OnActive(d, on) calls = calls .. 'act(' .. tostring(on) .. ')' end "
                      "function OnStart(m, a) calls = calls .. 'start(' .. m .. ',' .. tostring(a) .. ')' end "
                      "function Click(m, a) calls = calls .. 'click(' .. m .. ',' .. tostring(a) .. ')' end "
                      "function Over(m, a) calls = calls .. 'over(' .. m .. ',' .. tostring(a) .. ')' end"),
                  0);
        recorder.location = &location;
        ports::SetGameFlowPort(&recorder);
        ports::SetObjectsPort(&recorder);
        ports::SetActorsPort(&recorder);
        ports::SetGuiPort(&recorder);
        hero.scriptId = 77;
        // The traveller is found by its id in the teleport's location, as in the game.
        location.gameObjects.push_back(&hero);
        teleport = new TELEPORT;
        teleport->location = &location;
        teleport->Init("data\\pad.mdl", "data\\portal.txt");
        location.AddDevObject(teleport);
        // Drops whatever the hooks wrote during setup, so tests see only their own calls.
        Run("calls = ''");
    }
    void TearDown() override
    {
        // The ports were given the address of the recorder, a member of this fixture, so they are
        // cleared before it goes away.
        ports::SetGameFlowPort(nullptr);
        ports::SetObjectsPort(nullptr);
        ports::SetActorsPort(nullptr);
        ports::SetGuiPort(nullptr);
        ScriptFixture::TearDown();
    }
    std::string Calls() { return String("calls"); }

    GameDir game;
    TestLocation location;
    Recorder recorder;
    Object hero;
    TELEPORT* teleport = nullptr;
};

} // namespace

TEST_F(TeleportTest, TheDefinitionNamesItAndSetsItsHooks)
{
    // Built from the definition's file name: tel_, then portal, then the id 1.
    EXPECT_STREQ(teleport->GetName(), "tel_portal_1");
    EXPECT_STREQ(teleport->onIn.Function(), "OnIn");
    EXPECT_TRUE(teleport->quick);
    EXPECT_FALSE(teleport->IsActive());
    teleport->SetDest("");
    EXPECT_EQ(teleport->Dest(), nullptr);
}

TEST_F(TeleportTest, ActivatingWithoutDestinationOffersTheLocation)
{
    // Without a destination, switching on offers the location to the game flow. Once north.trn is
    // set, switching on adds no second entry.
    teleport->SetActive(true);
    EXPECT_EQ(recorder.available, std::vector<SceneLocation*>{&location});
    EXPECT_EQ(Calls(), "act(1)");
    teleport->SetDest("north.trn");
    teleport->SetActive(true);
    EXPECT_EQ(recorder.available.size(), 1u);
    teleport->SetActive(false);
    // The hook runs on each SetActive, even when the teleport is already active, and gets nil
    // rather than 0 when switching off.
    EXPECT_EQ(Calls(), "act(1)act(1)act(nil)");
}

TEST_F(TeleportTest, AJourneyDepartsTravelsAndArrives)
{
    teleport->SetDest("north.trn");
    teleport->ownerModel->SetPosition(Vector3(10, 0, 20));
    // Start activates the teleport first, so act comes before in. It then leaves the teleport
    // departing, with the hero sent to the owner model's position.
    ASSERT_TRUE(teleport->Start(&hero));
    EXPECT_EQ(recorder.walked, &hero);
    scenetest::ExpectNear(recorder.walkTo, {10, 0, 20});
    EXPECT_FLOAT_EQ(recorder.walkValue, 0.2f);
    EXPECT_FALSE(recorder.walkRun);
    const std::string model = std::to_string(teleport->ownerModel->id);
    EXPECT_EQ(Calls(), "act(1)in(" + model + ",77)");
    EXPECT_EQ(teleport->state, TELEPORT::kActive | TELEPORT::kDeparting);
    EXPECT_FALSE(teleport->Start(&hero)); // busy
    // Do finishes the departure: it requests the travel, clears the departing bit and forgets the
    // actor, after which the id is 0.
    teleport->Do();
    EXPECT_EQ(recorder.travel, "north.trn");
    EXPECT_EQ(teleport->state, TELEPORT::kActive);
    EXPECT_EQ(teleport->actorId, 0);
    EXPECT_EQ(teleport->Traveller(), nullptr);

    // Arrival on another teleport: the actor is placed, the callback runs once at the reset.
    Run("calls = ''");
    int callbacks = 0;
    teleport->SetCallback([&callbacks](TELEPORT&) { ++callbacks; });
    // The departure cleared the id, so it is set by hand; phase 4 gets no name and finds the hero
    // through this id.
    teleport->actorId = hero.scriptId;
    ASSERT_TRUE(teleport->RunPhase(4, nullptr));
    scenetest::ExpectNear(recorder.placed, {10, 0, 20});
    EXPECT_FLOAT_EQ(recorder.alpha, 1.0f);
    EXPECT_EQ(teleport->state, TELEPORT::kActive | TELEPORT::kArriving);
    teleport->End();
    // The callback is used up by the first End, but the onEnd hook runs both times, hence two end
    // entries and one callback.
    teleport->End();
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(Calls(), "out(" + model + ",77)end(1,1)end(1,1)");
}

TEST_F(TeleportTest, WithoutDestinationTheWindowOpensAndPhaseTwoIsRefused)
{
    // Start still succeeds: it opens the window for the hero and leaves the teleport active but
    // not busy.
    ASSERT_TRUE(teleport->Start(&hero));
    EXPECT_EQ(recorder.window, &hero);
    EXPECT_EQ(teleport->state, TELEPORT::kActive);
    EXPECT_FALSE(teleport->RunPhase(2, nullptr));
    EXPECT_FALSE(teleport->RunPhase(3, "x"));
    EXPECT_FALSE(teleport->TeleportActor(&hero));
}

TEST_F(TeleportTest, AnUndefinedHookFallsBackToActive)
{
    teleport->onIn.SetFunction("NoSuchFunction");
    teleport->SetDest("north.trn");
    // The script has no such function, so the phase reports false. The departing bit does not stay
    // set; otherwise the teleport would remain busy and refuse the next start.
    EXPECT_FALSE(teleport->RunPhase(2, "north.trn"));
    EXPECT_EQ(teleport->state, TELEPORT::kActive);
    EXPECT_FALSE(teleport->onIn.HasFunction());
}

TEST_F(TeleportTest, AnOnStartHookTakesTheStartOver)
{
    teleport->onStart.SetFunction("OnStart");
    teleport->SetDest("north.trn");
    // Start returns true, yet only the start hook ran: no activation call, no onIn and no walk.
    // The rest of the journey is left to the script.
    ASSERT_TRUE(teleport->Start(&hero));
    EXPECT_EQ(Calls(), "start(" + std::to_string(teleport->ownerModel->id) + ",77)");
    EXPECT_EQ(recorder.walked, nullptr);
    EXPECT_FALSE(teleport->IsBusy());
}

TEST_F(TeleportTest, ADeadActorFadesBackAndTheTeleportEnds)
{
    // Giving the hero the dead id makes IsLiving false for it. The location holds a pointer to the
    // hero, so the lookup by id sees the change.
    hero.scriptId = 5;
    recorder.dead = 5;
    teleport->SetDest("north.trn");
    teleport->TeleportActor(&hero);
    teleport->Do();
    EXPECT_FLOAT_EQ(recorder.fade, 10.4f);
    EXPECT_TRUE(recorder.travel.empty());
    EXPECT_FALSE(teleport->IsBusy());
}

TEST_F(TeleportTest, SavedGamesKeepActiveAndEndARunningTeleportNextFrameThroughTheFile)
{
    teleport->SetDest("north.trn");
    teleport->TeleportActor(&hero);
    const auto record = teleport->CreateStateRecord();
    teleport->SaveState(*record);
    EXPECT_EQ(record->flags, SceneObjectState::kTeleport);
    EXPECT_TRUE(record->active);
    EXPECT_TRUE(record->running);
    const std::string text = statetest::Entry(*record, "S_DEV_TEL");
    EXPECT_NE(text.find(" (active 1)\n (runing 1)\n"), std::string::npos) << text;
    SceneObjectState read(SceneObjectState::kTeleport);
    statetest::ReadEntry(read, text);
    Run("calls = ''");
    TELEPORT restored;
    restored.RestoreState(read);
    EXPECT_TRUE(restored.IsActive());
    // A journey is not continued after loading: the running flag only asks for an end, which the
    // next UpdateFrame carries out before the request is cleared.
    EXPECT_TRUE(restored.endPending);
    // This teleport has loaded no definition, so its hook is named by hand. It was never added to
    // a location, and the hook's first argument is 0 instead of 1.
    restored.onEnd.SetFunction("OnEnd");
    restored.UpdateFrame();
    EXPECT_FALSE(restored.endPending);
    EXPECT_EQ(Calls(), "end(0,1)");
}

TEST_F(TeleportTest, FileKeysAreWrittenAndARenamingFileNameIsRead)
{
    teleport->SetDest("north.trn");
    teleport->SetActive(true);
    VectorStream file;
    teleport->WriteProperties(file);
    EXPECT_EQ(file.bytes, "  (id 1)\r\n  (fileName \"data\\portal.txt\")\r\n  (destName \"north.trn\")\r\n"
                          "  (active 1)\r\n  (quick 1)\r\n");
    // Read from a file (no location yet): the bare name of the definition.
    auto* read = new TELEPORT;
    read->AttachToLocation("data\\pad.mdl");
    // No location takes this owner model, so the test has to free it.
    std::unique_ptr<DEV_MODEL> owner(read->ownerModel);
    Parcon parser;
    // The name key comes first and is then replaced by the one derived from fileName, so given
    // does not survive.
    const std::string text = "(devObj TELEPORT (name \"given\") " + file.bytes + ")";
    parser.ParseMemory(text.data(), text.size(), "block");
    read->ReadProperties(*parser.Root()->At(1));
    EXPECT_STREQ(read->GetName(), "tel_portal_");
    EXPECT_STREQ(read->Dest(), "north.trn");
    EXPECT_TRUE(read->IsActive());
    const std::unique_ptr<BASE_OBJECT> clone = read->Clone();
    const auto& copy = static_cast<const TELEPORT&>(*clone);
    EXPECT_STREQ(copy.onIn.Function(), "OnIn");
    EXPECT_FALSE(copy.quick); // not copied
    EXPECT_TRUE(copy.IsActive());
}

TEST_F(TeleportTest, MouseActionsCallClickOnlyWithAnActorAndOverAlways)
{
    game.Write("data\\box.txt", "(onClick \"Click\") (onOver \"Over\")\n");
    auto* box = new MOUSE_ACTION;
    box->location = &location;
    box->Init("data\\pad.mdl", "data\\box.txt");
    location.AddDevObject(box);
    EXPECT_STREQ(box->GetName(), "box_box_1");
    const std::string model = std::to_string(box->ownerModel->id);
    box->OnClick(nullptr);
    box->OnOver(nullptr);
    box->OnClick(&hero);
    // The click without an actor left no trace, while the over call went through with nil.
    EXPECT_EQ(Calls(), "over(" + model + ",nil)click(" + model + ",77)");
    // A missing definition leaves the hooks; reading one from a file keeps the name.
    box->LoadDefinition("data\\missing.txt", false);
    EXPECT_STREQ(box->onClick.Function(), "Click");
    EXPECT_STREQ(box->GetName(), "box_box_1");
    box->LoadDefinition(nullptr, true);
    EXPECT_EQ(box->DefinitionFile(), nullptr);
}
