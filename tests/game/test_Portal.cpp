// The portal's ends: their saved text form written and read back, a damaged record refused
// whole, and the portal of the game opened, placed at both ends, returned through and closed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GameFlowTestUtil.h"
#include "core/base/Exception.h"
#include "core/text/Parcon.h"
#include "game/Portal.h"
#include "location/Location.h"
#include "scene/DevModel.h"
#include "scene/MdlMesh.h"
#include "scene/Model.h"
#include "scene/ObjectGroup.h"
#include "scene/Teleport.h"
#include "tools/game/RulesGenerator.h"

namespace {

// The first list of the text (a record list).
struct ParsedRecord {
    // Parses in the constructor and keeps the tree together with the pointer into it, so a test
    // can hand the list to Read while this object lives.
    explicit ParsedRecord(const std::string& text)
    {
        // The name given here is the one a parse or read error reports; the test of damaged fields
        // looks for it in the message.
        parcon.ParseMemory(text.data(), text.size(), "record.txt");
        list = parcon.Root()->At(1);
    }
    Parcon parcon;
    // Points into the tree that parcon owns and must not outlive it.
    const ParconNode* list = nullptr;
};

// An end whose place is the name of a point, with no coordinates.
PortalRecord Named()
{
    PortalRecord r;
    r.SetNamed("data\\locations\\village.trn", "data\\locations\\cave.trn", "portal_point");
    return r;
}

// An end whose place is given by coordinates. The three numbers are exact in binary and within
// three decimals, so writing and reading them loses nothing.
PortalRecord At()
{
    PortalRecord r;
    r.SetAt("data\\locations\\cave.trn", "data\\locations\\village.trn", Vector3(1.5f, -2.0f, 300.25f));
    return r;
}

// A null destination leaves that field unset, which gives a record with a location and a position
// but no way on.
PortalRecord OnlyWhere()
{
    PortalRecord r;
    r.SetAt("cave.trn", nullptr, Vector3(1, 2, 3));
    return r;
}

TEST(PortalRecordText, EveryFieldGetsItsLineOnlyWhenSet)
{
    struct Case {
        const char* what;
        PortalRecord record;
        int indent;
        const char* name;
        const char* text;
    };
    // The indent applies to the opening and closing lines, and fields go one space deeper: with
    // indent 2 they start at column 3. Coordinates are written with three decimals.
    const std::vector<Case> cases = {
        {"empty", PortalRecord(), 0, "portal0", "(portal0\n)\n"},
        {"named end", Named(), 0, "portal1",
         "(portal1\n (trn \"data\\locations\\village.trn\")\n (dest \"data\\locations\\cave.trn\")\n"
         " (posName \"portal_point\")\n)\n"},
        {"end at a position, indented", At(), 2, "portal0",
         "  (portal0\n   (trn \"data\\locations\\cave.trn\")\n   (dest \"data\\locations\\village.trn\")\n"
         "   (pos 1.500 -2.000 300.250)\n  )\n"},
        {"location and position only", OnlyWhere(), 0, "p", "(p\n (trn \"cave.trn\")\n (pos 1.000 2.000 3.000)\n)\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.record.Text(c.indent, c.name), c.text) << c.what;
}

TEST(PortalRecordText, ReadsBackWhatItWrote)
{
    // Compares the two texts instead of the fields, so an unset field that came back as an empty
    // one would show up as an extra line.
    for (const PortalRecord& written : {PortalRecord(), Named(), At(), OnlyWhere()}) {
        const std::string text = written.Text(1, "portal0");
        ParsedRecord parsed(text);
        PortalRecord read = Named(); // reading replaces every field, set or not
        read.Read(*parsed.list);
        EXPECT_EQ(read.Text(1, "portal0"), text);
    }
}

TEST(PortalRecordText, SkipsWhatIsNoFieldAndKeepsKeysCaseSensitive)
{
    // The odd parts are a loose word, "Trn" with a capital, an unknown key, a list that starts
    // with another list, and a position with a fourth number. Of 4 5 6 7 the first three are
    // taken, so z is 6.
    ParsedRecord parsed("(portal0 loose (Trn \"x\") (other 1) (dest \"v.trn\") ((nested)) (pos 4 5 6 7))");
    PortalRecord read = At();
    read.Read(*parsed.list);
    // The record started as At(), which has a location; null here shows that the field was cleared
    // and that "Trn" did not count as "trn".
    EXPECT_EQ(read.Location(), nullptr);
    ASSERT_NE(read.Destination(), nullptr);
    EXPECT_STREQ(read.Destination(), "v.trn");
    EXPECT_EQ(read.PositionName(), nullptr);
    ASSERT_NE(read.Position(), nullptr);
    EXPECT_FLOAT_EQ(read.Position()->z, 6.0f);
}

TEST(PortalRecordText, ADamagedFieldIsRefusedWithTheRecordKept)
{
    // In the first three rows a good trn comes before the damaged field. A reader that stored
    // fields as it went would already have changed the location to a.trn when it met the damage.
    const char* const damaged[] = {
        "(portal0 (trn \"a.trn\") (dest))",
        "(portal0 (trn \"a.trn\") (posName (x)))",
        "(portal0 (trn \"a.trn\") (pos 1 2))",
        "(portal0 (trn))",
    };
    for (const char* text : damaged) {
        ParsedRecord parsed(text);
        PortalRecord record = Named();
        const std::string before = record.Text(0, "r");
        // A flag and a catch block, since the message has to be examined as well as the fact that
        // Read threw.
        bool refused = false;
        try {
            record.Read(*parsed.list);
        } catch (const Exception& e) {
            refused = true;
            EXPECT_NE(std::string(e.Message()).find("record.txt"), std::string::npos) << e.Message();
        }
        EXPECT_TRUE(refused) << text;
        EXPECT_EQ(record.Text(0, "r"), before) << text;
    }
}

TEST(PortalRecordText, SetAtAndSetNamedReplaceTheOtherPlace)
{
    // A record holds either a position or a point name. Setting one form must drop the other, or
    // the text would carry two places for one end.
    PortalRecord r = Named();
    r.SetAt("a", "b", Vector3(1, 2, 3));
    EXPECT_EQ(r.PositionName(), nullptr);
    ASSERT_NE(r.Position(), nullptr);
    r.SetNamed("a", "b", "p");
    EXPECT_EQ(r.Position(), nullptr);
    EXPECT_STREQ(r.PositionName(), "p");
    PortalRecord copy;
    copy.CopyFrom(r);
    // Cleared after the copy was taken: the copy must hold its own strings and still give "a" as
    // its location.
    r.Clear();
    EXPECT_EQ(r.Text(0, "x"), "(x\n)\n");
    EXPECT_STREQ(copy.Location(), "a");
    EXPECT_EQ(copy.Clone().Text(0, "x"), copy.Text(0, "x"));
}

} // namespace

// ---------------------------------------------------------------- the portal of the game

namespace {

using namespace gameflowtest;

constexpr const char* kPortalGroup = "data\\groups\\portal.gr";

class GamePortal : public GameWorld {
protected:
    void SetUp() override
    {
        // The base fixture goes first; the files below are added to the root it works with.
        GameWorld::SetUp();
        const auto root = roots.Game("");
        testutil::WriteFile(root / "data/portal/gate.mdl",
                            WriteMdl2({MakeBoxSubMesh("gate", Vector3(-12, -12, -12), Vector3(12, 12, 12))}));
        testutil::WriteFile(root / "data/portal/pad.mdl",
                            WriteMdl2({MakeBoxSubMesh("pad", Vector3(-2, -2, -2), Vector3(2, 2, 2))}));
        testutil::WriteFile(root / "data/portal/portal.txt", "(quick 0)\n");
        // The folder has to exist before WritePortalGroup saves the group into it.
        std::filesystem::create_directories(root / "data/groups");
        WritePortalGroup();
    }

    // The portal group, saved from a scratch location: a gate (the anchor) and a teleport beside it.
    void WritePortalGroup()
    {
        Location scratch;
        ASSERT_TRUE(scratch.CreateGrid(4, 4, 50.0f, 50.0f, 0.5f));
        auto* gate = new MODEL;
        gate->SetMesh("data\\portal\\gate.mdl");
        scratch.AddSceneObject(gate);
        gate->SetName("gate");
        gate->SetPosition(Vector3());
        auto* teleport = new TELEPORT;
        teleport->location = &scratch;
        teleport->Init("data\\portal\\pad.mdl", "data\\portal\\portal.txt");
        scratch.AddDevObject(teleport);
        // The teleport stands 30 units along x from the gate, which is at the origin and serves as
        // the anchor.
        teleport->SetPosition(Vector3(30.0f, 0.0f, 0.0f));
        auto* portal = new ObjectGroup; // deleted with its members
        // The group takes models, so the teleport joins through its ownerModel.
        portal->AddMany({gate, teleport->ownerModel});
        ASSERT_TRUE(portal->Save(gate, kPortalGroup, &scratch));
    }

    void Rules(const std::vector<DefinitionRow>& rows)
    {
        std::string error;
        ASSERT_TRUE(WriteRulesFile(rows, Game::kRulesPath, roots.Game("").string(), &error)) << error;
        game.LoadRules();
    }
    // The full set of three values a portal needs: the village to lead to, the point to stand at
    // there, and the group file to place.
    void PortalRules() { Rules({{"village", {kB}}, {"portalPoint", {"arrival"}}, {"portalGroup", {kPortalGroup}}}); }

    void TravelTo(const char* key)
    {
        // Request just files the journey; the Update that follows carries it out, so the active
        // location changes there.
        game.Travel().Request(key, nullptr, false);
        game.Update();
        ASSERT_EQ(Key(game.Active()), key);
    }
    // The portal's ends as a saved game keeps them ("" for none).
    std::string SavedEnds()
    {
        GameState state;
        // An end that does not exist stays null in the state and adds nothing to the text, so an
        // empty result means that no portal is open.
        game.Travel().StoreEnds(state);
        return (state.portal0 ? state.portal0->Text(0, "portal0") : std::string()) +
               (state.portal1 ? state.portal1->Text(0, "portal1") : std::string());
    }
    // The locations that hold a portal group, in list order.
    std::string PortalLocations() const
    {
        std::string keys;
        // Follows the order of the loaded list, so a test that loads a and then b expects "a b"
        // with a space between the keys.
        for (int i = 0; i < game.LoadedCount(); ++i)
            if (game.LoadedAt(i)->portalGroup) keys += (keys.empty() ? "" : " ") + Key(game.LoadedAt(i));
        return keys;
    }
};

TEST_F(GamePortal, WithoutAllThreeRulesValuesThereIsNoPortal)
{
    // None of the values, one of them, then the three possible pairs, so that each value is
    // missing once while the other two are present.
    const std::vector<std::vector<DefinitionRow>> rules = {
        {},
        {{"village", {kB}}},
        {{"village", {kB}}, {"portalPoint", {"arrival"}}},
        {{"village", {kB}}, {"portalGroup", {kPortalGroup}}},
        {{"portalPoint", {"arrival"}}, {"portalGroup", {kPortalGroup}}},
    };
    // The game stands in a, which is not the village, so the refusals below come from the
    // incomplete rules and not from the place.
    game.CreateNewLocation(kA, 0, 0);
    for (std::size_t i = 0; i < rules.size(); ++i) {
        Rules(rules[i]);
        EXPECT_FALSE(game.IsPortalElsewhere()) << i;
        EXPECT_EQ(game.Travel().OpenPortal(Vector3(0, 0, 0)), nullptr) << i;
        EXPECT_FALSE(game.Travel().UsePortalAt(Vector3(0, 0, 0))) << i;
        EXPECT_EQ(SavedEnds(), "") << i;
        EXPECT_EQ(PortalLocations(), "") << i;
    }
}

TEST_F(GamePortal, NoPortalInTheVillageOrWithoutALocation)
{
    PortalRules();
    // The rules are complete here, but no location is active yet.
    EXPECT_FALSE(game.IsPortalElsewhere());
    EXPECT_EQ(game.Travel().OpenPortal(Vector3()), nullptr);
    // This is the village in another spelling; the comparison with the rules' path has to ignore
    // case for the portal to be refused.
    game.CreateNewLocation("DATA\\locations\\B\\b.trn", 0, 0);
    EXPECT_FALSE(game.IsPortalElsewhere());
    EXPECT_EQ(game.Travel().OpenPortal(Vector3()), nullptr);
    EXPECT_EQ(PortalLocations(), "");
}

TEST_F(GamePortal, OpensReturnsAndCloses)
{
    PortalRules();
    Location* a = game.CreateNewLocation(kA, 0, 0);
    ASSERT_TRUE(game.IsPortalElsewhere());
    TELEPORT* gate = game.Travel().OpenPortal(Vector3(50, 0, 50));
    ASSERT_NE(gate, nullptr);
    EXPECT_STREQ(gate->Dest(), kB);
    EXPECT_NEAR(gate->GetPosition().x, 50.0f, 0.01f);
    // The end where the portal was opened is saved by coordinates. The village is not loaded yet,
    // so its end is saved by the point's name.
    EXPECT_EQ(SavedEnds(), "(portal0\n (trn \"data\\locations\\a\\a.trn\")\n (dest \"data\\locations\\b\\b.trn\")\n"
                           " (pos 50.000 0.000 50.000)\n)\n"
                           "(portal1\n (trn \"data\\locations\\b\\b.trn\")\n (dest \"data\\locations\\a\\a.trn\")\n"
                           " (posName \"arrival\")\n)\n");
    EXPECT_TRUE(game.Travel().CanUsePortal());

    // Opened again elsewhere in a: it moves.
    gate = game.Travel().OpenPortal(Vector3(-50, 0, 50));
    ASSERT_NE(gate, nullptr);
    EXPECT_NEAR(gate->GetPosition().x, -50.0f, 0.01f);
    EXPECT_EQ(PortalLocations(), kA);

    // In the village the portal stands at the rules' point, aimed back.
    TravelTo(kB);
    // The village gets its group on arrival, while the one in a stays, because a is still loaded.
    EXPECT_EQ(PortalLocations(), std::string(kA) + " " + kB);
    TELEPORT* back = game.Active()->PortalTeleport();
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->Dest(), kA);
    EXPECT_NEAR(back->GetPosition().x, kArrival.x, 0.01f);
    EXPECT_NEAR(back->GetPosition().z, kArrival.z, 0.01f);

    // Back where it was opened: its teleport waits for the arrival to end.
    TravelTo(kA);
    // The same Location object as before the journey, so the portal found in it is the one placed
    // earlier.
    ASSERT_EQ(game.Active(), a);
    TELEPORT* here = a->PortalTeleport();
    ASSERT_NE(here, nullptr);
    // The callback is what closes the portal once the arrival is over; until then the portal
    // cannot be used again.
    EXPECT_TRUE(here->HasCallback());
    EXPECT_FALSE(game.Travel().CanUsePortal());
    // Sets the arriving state by hand and ends it, in place of playing the arrival through.
    here->state |= TELEPORT::kArriving;
    here->End();
    EXPECT_FALSE(game.Travel().CanUsePortal());
    EXPECT_EQ(PortalLocations(), std::string(kA) + " " + kB) << "closed in the game's turn";
    // End leaves both groups standing, and this Update removes them along with the saved ends. The
    // removal is put off to the game's turn, so the teleport is not taken away during its own End
    // call.
    game.Update();
    EXPECT_EQ(SavedEnds(), "");
    EXPECT_EQ(PortalLocations(), "");
}

TEST_F(GamePortal, ClosingTakesItOutOfEveryLoadedLocation)
{
    PortalRules();
    game.CreateNewLocation(kA, 0, 0);
    ASSERT_NE(game.Travel().OpenPortal(Vector3(0, 0, 0)), nullptr);
    TravelTo(kB);
    ASSERT_EQ(PortalLocations(), std::string(kA) + " " + kB);
    // Called directly while b is active: the groups in both locations and the saved ends are gone
    // at once, without an Update in between.
    game.Travel().ClosePortal();
    EXPECT_EQ(PortalLocations(), "");
    EXPECT_EQ(SavedEnds(), "");
    EXPECT_FALSE(game.Travel().CanUsePortal());
}

} // namespace
