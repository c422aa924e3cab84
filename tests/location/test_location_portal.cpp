// The portal of a location, drawn through the real render device headless: a generated group
// file holds a red gate (the group's anchor) and a TELEPORT 30 units beside it; the portal is
// placed so that the teleport stands on the point asked for, the gate is drawn where the point
// projects, the portal is saved and read back as the location's portal, and removing it leaves
// nothing of it in the location, in its picture or in its file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "LocationDrawFixture.h"
#include "location/Location.h"
#include "platform/PathResolver.h"
#include "scene/DevModel.h"
#include "scene/MdlMesh.h"
#include "scene/Model.h"
#include "scene/ObjectGroup.h"
#include "scene/Point.h"
#include "scene/Teleport.h"
#include "tools/location/LocationGenerator.h"

namespace {

constexpr const char* kGroupFile = "data\\groups\\portal.gr";
constexpr const char* kGateOnlyFile = "data\\groups\\gate.gr";
constexpr float kTeleportDx = 30.0f; // the teleport stands this far from the gate in x

class LocationPortal : public loctest::LocationDrawFixture {
protected:
    // A 4 x 4 location of cell size 50 with green ground, seen from straight above its centre
    // (+z up the screen), in play (editor off: developer models are not drawn), with a developer
    // POINT "arrival".
    void SetUp() override
    {
        LocationDrawFixture::SetUp();
        platform::SetGameDirectory("");
        platform::SetSaveDirectory("save");
        editorEnabled = false;
        const std::uint8_t green[3] = {40, 200, 40}, red[3] = {220, 30, 30};
        Write("data/ground.tga", MakeSolidTga(8, 8, green));
        Write("data/portal/gate.tga", MakeSolidTga(8, 8, red));
        Write("data/portal/gate.mdl",
              WriteMdl2({MakeBoxSubMesh("gate", Vector3(-12.0f, -12.0f, -12.0f), Vector3(12.0f, 12.0f, 12.0f))}));
        Write("data/portal/pad.mdl",
              WriteMdl2({MakeBoxSubMesh("pad", Vector3(-2.0f, -2.0f, -2.0f), Vector3(2.0f, 2.0f, 2.0f))}));
        Write("data/portal/portal.txt", "(quick 0)\n");
        std::filesystem::create_directories(dir.path() / "data/groups");
        std::filesystem::create_directories(dir.path() / "data/locations/p");
        WriteGroupFiles();

        loc = std::make_unique<Location>();
        ASSERT_TRUE(loc->CreateGrid(4, 4, 50.0f, 50.0f, 0.5f));
        loc->AddTexture("data\\ground", 1, 1, 1, 1, 100);
        loc->SetAllVertexValues(1, true);
        loc->environment.bkgColor = 0xFF000000u;
        loc->camera.SetPosDir(Vector3(0.0f, 400.0f, -0.01f), Vector3(0.0f, -1.0f, 0.0001f));
        auto* arrival = new POINT;
        arrival->location = loc.get();
        arrival->AttachToLocation("data\\portal\\pad.mdl");
        loc->AddDevObject(arrival);
        loc->RenameDevObject(arrival, "arrival");
        arrival->SetPosition(kArrival);
    }

    void TearDown() override
    {
        loc.reset(); // before the texture registry goes
        editorEnabled = true;
        platform::SetSaveDirectory("");
        LocationDrawFixture::TearDown();
    }

    // The group files, saved from a scratch location: the portal (the gate named "gate" as the
    // anchor at the origin, the teleport beside it) and a gate without a teleport.
    void WriteGroupFiles()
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
        teleport->SetPosition(Vector3(kTeleportDx, 0.0f, 0.0f));
        {
            ObjectGroup gateOnly;
            gateOnly.Add(gate);
            ASSERT_TRUE(gateOnly.Save(gate, kGateOnlyFile, &scratch));
        }
        auto* portal = new ObjectGroup; // deleted with its members
        portal->AddMany({gate, teleport->ownerModel});
        ASSERT_TRUE(portal->Save(gate, kGroupFile, &scratch));
    }

    std::vector<std::uint32_t> DrawLoaded()
    {
        LoadPendingRegistryTextures();
        return Draw();
    }

    // The pixel showing the top of a gate whose centre stands at the point.
    static std::uint32_t GateTop(const std::vector<std::uint32_t>& img, const Vector3& gate)
    {
        const Vector3 s = Screen(gate + Vector3(0.0f, 12.0f, 0.0f));
        EXPECT_TRUE(s.x >= 0.0f && s.x < kWidth && s.y >= 0.0f && s.y < kHeight) << s.x << ", " << s.y;
        return Pixel(img, static_cast<int>(s.x), static_cast<int>(s.y));
    }
    static bool Red(std::uint32_t c) { return Ch(c, 0) > 2 * Ch(c, 1); }
    static bool Green(std::uint32_t c) { return Ch(c, 1) > 2 * Ch(c, 0); }

    static int Teleports(const Location& l)
    {
        int n = 0;
        for (const BASE_OBJECT* o : l.lists.devObjects)
            if (o->HasType(BASE_OBJECT::kTeleport)) ++n;
        return n;
    }
    static void ExpectAtXZ(const Vector3& got, const Vector3& want)
    {
        EXPECT_NEAR(got.x, want.x, 0.01f);
        EXPECT_NEAR(got.z, want.z, 0.01f);
    }

    const Vector3 kArrival{-40.0f, 0.0f, 45.0f};
};

TEST_F(LocationPortal, PortalsAtAPointAndAtAnObjectAreDrawnWhereTheTeleportStands)
{
    const std::size_t before = loc->lists.sceneObjects.size() + loc->lists.devModels.size();
    const Vector3 spot(50.0f, 0.0f, -40.0f);
    TELEPORT* teleport = loc->PlacePortal(kGroupFile, spot, "village.trn");
    ASSERT_NE(teleport, nullptr);
    EXPECT_EQ(teleport, loc->PortalTeleport());
    ExpectAtXZ(teleport->GetPosition(), spot);
    EXPECT_TRUE(teleport->IsActive());
    EXPECT_STREQ(teleport->Dest(), "village.trn");
    // The cursor let go: the portal stays where it was put.
    EXPECT_EQ(loc->editorState.cursor.heldObject, nullptr);
    EXPECT_EQ(loc->editorState.cursor.cursorObject, nullptr);
    EXPECT_EQ(loc->lists.sceneObjects.size() + loc->lists.devModels.size(), before + 2);

    const Vector3 gateAtSpot = spot - Vector3(kTeleportDx, 0.0f, 0.0f);
    std::vector<std::uint32_t> img = DrawLoaded();
    const std::uint32_t first = GateTop(img, gateAtSpot);
    EXPECT_TRUE(Red(first)) << std::hex << first << ": the gate at the point";
    const std::uint32_t arrivalGround = GateTop(img, kArrival - Vector3(kTeleportDx, 0.0f, 0.0f));
    EXPECT_TRUE(Green(arrivalGround)) << std::hex << arrivalGround << ": no gate at the object yet";

    // At the developer object: the new portal replaces the first one.
    teleport = loc->PlacePortalAtObject(kGroupFile, "arrival", nullptr);
    ASSERT_NE(teleport, nullptr);
    ExpectAtXZ(teleport->GetPosition(), kArrival);
    EXPECT_EQ(teleport->Dest(), nullptr);
    EXPECT_EQ(Teleports(*loc), 1);
    EXPECT_EQ(loc->lists.sceneObjects.size() + loc->lists.devModels.size(), before + 2);
    img = DrawLoaded();
    const std::uint32_t second = GateTop(img, kArrival - Vector3(kTeleportDx, 0.0f, 0.0f));
    EXPECT_TRUE(Red(second)) << std::hex << second << ": the gate at the object";
    const std::uint32_t gone = GateTop(img, gateAtSpot);
    EXPECT_TRUE(Green(gone)) << std::hex << gone << ": the first gate is gone";
}

TEST_F(LocationPortal, APortalIsSavedReadBackAsThePortalAndRemovedWhole)
{
    const std::size_t before = loc->lists.sceneObjects.size() + loc->lists.devModels.size();
    const Vector3 position(20.0f, 0.0f, -30.0f);
    ASSERT_NE(loc->PlacePortalAt(kGroupFile, &position, "arrival", "village.trn"), nullptr);
    const char* path = "data\\locations\\p\\p.trn";
    std::string error;
    ASSERT_TRUE(loc->Write(path, false, &error)) << error;

    auto back = std::make_unique<Location>();
    back->Load(path);
    loc = std::move(back);
    TELEPORT* teleport = loc->PortalTeleport();
    ASSERT_NE(teleport, nullptr) << "the portal read back is the location's portal";
    ExpectAtXZ(teleport->GetPosition(), position);
    EXPECT_STREQ(teleport->Dest(), "village.trn");
    EXPECT_TRUE(teleport->IsActive());
    EXPECT_EQ(loc->lists.sceneObjects.size() + loc->lists.devModels.size(), before + 2);
    const Vector3 gate = position - Vector3(kTeleportDx, 0.0f, 0.0f);
    const std::uint32_t drawn = GateTop(DrawLoaded(), gate);
    EXPECT_TRUE(Red(drawn)) << std::hex << drawn << ": the gate read back";

    loc->RemovePortal();
    EXPECT_EQ(loc->portalGroup, nullptr);
    EXPECT_EQ(loc->PortalTeleport(), nullptr);
    EXPECT_EQ(Teleports(*loc), 0);
    EXPECT_EQ(loc->FindSceneObjectByName("gate"), nullptr);
    EXPECT_EQ(loc->lists.sceneObjects.size() + loc->lists.devModels.size(), before);
    const std::uint32_t ground = GateTop(DrawLoaded(), gate);
    EXPECT_TRUE(Green(ground)) << std::hex << ground << ": the ground where the gate stood";
    std::string colours;
    const std::string text = loc->WriteText(false, &colours);
    EXPECT_EQ(text.find("TELEPORT"), std::string::npos);
    EXPECT_EQ(text.find("gate.mdl"), std::string::npos);
    EXPECT_EQ(text.find("(portal"), std::string::npos);
    EXPECT_EQ(text.find("(gr"), std::string::npos);
    EXPECT_NE(text.find("\"arrival\""), std::string::npos) << "the location's own point stays";
    loc->RemovePortal(); // none left: nothing happens
}

TEST_F(LocationPortal, NoGroupPlacesNothing)
{
    const Vector3 spot(10.0f, 0.0f, 10.0f);
    struct Case {
        const char* what;
        const char* file;
        const Vector3* position;
        const char* name;
    };
    const Case cases[] = {
        {"no group file", nullptr, &spot, nullptr},
        {"an empty group file name", "", &spot, nullptr},
        {"a missing group file", "data\\groups\\none.gr", &spot, nullptr},
        {"a group file outside the game", "../portal.gr", &spot, nullptr},
        {"neither a position nor a name", kGroupFile, nullptr, nullptr},
    };
    const std::size_t objects = loc->lists.sceneObjects.size(), models = loc->lists.devModels.size();
    const std::size_t devs = loc->lists.devObjects.size();
    for (const Case& c : cases) {
        EXPECT_EQ(loc->PlacePortalAt(c.file, c.position, c.name, "village.trn"), nullptr) << c.what;
        EXPECT_EQ(loc->portalGroup, nullptr) << c.what;
        EXPECT_EQ(loc->lists.sceneObjects.size(), objects) << c.what;
        EXPECT_EQ(loc->lists.devModels.size(), models) << c.what;
        EXPECT_EQ(loc->lists.devObjects.size(), devs) << c.what;
        EXPECT_EQ(loc->editorState.cursor.heldObject, nullptr) << c.what;
        EXPECT_EQ(loc->editorState.cursor.cursorObject, nullptr) << c.what;
    }
    // Without a position or a name the portal standing stays; without a group file it goes.
    ASSERT_NE(loc->PlacePortal(kGroupFile, spot, nullptr), nullptr);
    EXPECT_EQ(loc->PlacePortalAt(kGroupFile, nullptr, nullptr, nullptr), nullptr);
    EXPECT_NE(loc->PortalTeleport(), nullptr);
    EXPECT_EQ(loc->PlacePortal(nullptr, spot, nullptr), nullptr);
    EXPECT_EQ(loc->portalGroup, nullptr);
    EXPECT_EQ(Teleports(*loc), 0);
}

TEST_F(LocationPortal, AnUnknownObjectNameGivesTheZeroPosition)
{
    TELEPORT* teleport = loc->PlacePortalAtObject(kGroupFile, "nowhere", nullptr);
    ASSERT_NE(teleport, nullptr);
    ExpectAtXZ(teleport->GetPosition(), Vector3());
    // A developer object that is no POINT is no place either: the portal's own teleport.
    const std::string name = teleport->GetName();
    teleport = loc->PlacePortalAtObject(kGroupFile, name.c_str(), nullptr);
    ASSERT_NE(teleport, nullptr) << name;
    ExpectAtXZ(teleport->GetPosition(), Vector3());
    EXPECT_EQ(Teleports(*loc), 1);
}

TEST_F(LocationPortal, PlacingDropsTheGroupTheEditorHeldWithItsObjects)
{
    const std::size_t before = loc->lists.sceneObjects.size() + loc->lists.devModels.size();
    ObjectGroup* held = loc->BeginPlaceGroup(kGateOnlyFile);
    ASSERT_NE(held, nullptr);
    ObjectGroup* watched = held;
    held->SetWatcher(&watched);
    ASSERT_NE(loc->PlacePortal(kGroupFile, Vector3(), nullptr), nullptr);
    EXPECT_EQ(watched, nullptr) << "the held group is deleted, not left to no one";
    EXPECT_EQ(loc->lists.sceneObjects.size() + loc->lists.devModels.size(), before + 2) << "only the portal's objects";
}

TEST_F(LocationPortal, RemovingEndsATeleportUnderWay)
{
    TELEPORT* teleport = loc->PlacePortal(kGroupFile, Vector3(), nullptr);
    ASSERT_NE(teleport, nullptr);
    int ended = 0;
    teleport->state |= TELEPORT::kArriving;
    teleport->SetCallback([&ended](TELEPORT& t) { ended += t.IsBusy() ? 1 : 100; });
    loc->RemovePortal();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(Teleports(*loc), 0);
}

TEST_F(LocationPortal, AGroupWithoutATeleportIsAPortalWithoutAResult)
{
    const Vector3 spot(-30.0f, 0.0f, -30.0f);
    EXPECT_EQ(loc->PlacePortal(kGateOnlyFile, spot, "village.trn"), nullptr);
    ASSERT_NE(loc->portalGroup, nullptr);
    SceneObject* gate = loc->FindSceneObjectByName("gate");
    ASSERT_NE(gate, nullptr);
    ExpectAtXZ(gate->GetPosition(), spot); // no teleport: no offset
    EXPECT_TRUE(Red(GateTop(DrawLoaded(), spot)));
    loc->RemovePortal();
    EXPECT_EQ(loc->FindSceneObjectByName("gate"), nullptr);
}

TEST_F(LocationPortal, APortalTakenApartInTheEditorIsNoLongerThePortal)
{
    ASSERT_NE(loc->PlacePortal(kGroupFile, Vector3(), nullptr), nullptr);
    SceneObject* gate = loc->FindSceneObjectByName("gate");
    ASSERT_NE(gate, nullptr);
    // Deleting one member dissolves the group: the location forgets its portal.
    loc->DetachSceneObject(gate, true);
    EXPECT_EQ(loc->portalGroup, nullptr);
    EXPECT_EQ(loc->PortalTeleport(), nullptr);
    loc->RemovePortal();
    EXPECT_EQ(Teleports(*loc), 1) << "the teleport left standing is an ordinary object now";
    const std::string text = loc->WriteText(false, nullptr);
    EXPECT_EQ(text.find("(portal"), std::string::npos);
}

} // namespace
