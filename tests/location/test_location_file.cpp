// Reading and writing location files: a generated location loads with what its description
// says, saving and reloading it gives the same files, damaged companions are passed over, a bad
// file leaves no half-read location, and saving keeps to its paths and its backups.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>

#include "LocationTestUtil.h"
#include "core/base/Exception.h"
#include "core/io/AtomicFile.h"
#include "location/Bridge.h"
#include "location/CellModel.h"
#include "location/GroundType.h"
#include "location/Location.h"
#include "scene/BaseObject.h"
#include "scene/BridgeModel.h"
#include "scene/SceneObject.h"

namespace {

using loctest::FlatDescription;
using loctest::GameDir;
using loctest::LoadGenerated;
using testutil::ReadFile;
using testutil::WriteFile;

LocationDescription RichDescription()
{
    LocationDescription d = FlatDescription(8, 6, "data\\locations\\rich\\rich.trn");
    d.name = "rich";
    d.fog = std::make_pair(300, 1200);
    d.lightColor[0] = 250;
    d.lightColor[1] = 240;
    d.lightColor[2] = 200;
    GeneratedTexture rock;
    rock.name = "data\\locations\\rich\\rock";
    rock.code = 11;
    d.textures.push_back(rock);
    d.codes.push_back({5, 0, 8, 6, 11, 0});
    d.levels.push_back({0, 0, 1, 6, 1, 0}); // a raised strip along the left edge
    d.water.push_back({4, 2, 5, 3, 1, 0});
    GeneratedTexture water;
    water.name = "data\\locations\\rich\\water";
    d.waterTextures.push_back(water);
    d.slopeMesh = "data\\locations\\rich\\slope.mdl";
    d.slopeTexture = "rock";
    GeneratedObject crate;
    crate.model = "data\\locations\\rich\\crate.mdl";
    crate.x = 60.0f;
    crate.z = -60.0f;
    crate.name = "crate_a";
    d.objects.push_back(crate);
    crate.x = -20.0f;
    crate.name = "crate_b";
    d.objects.push_back(crate);
    d.teleports.emplace_back(110.0f, 0.0f, 110.0f);
    d.camera = std::make_pair(Vector3(0, 400, 500), Vector3(0, -0.6f, -1));
    return d;
}

TEST(LocationFile, GeneratedLocationLoadsWhatItsDescriptionSays)
{
    GameDir game;
    auto loc = LoadGenerated(RichDescription());
    ASSERT_TRUE(loc);
    EXPECT_EQ(loc->grid.Width(), 8);
    EXPECT_EQ(loc->grid.Height(), 6);
    EXPECT_STREQ(loc->GetName(), "rich");
    EXPECT_EQ(*loc->fileName, "rich");
    EXPECT_EQ(loc->environment.fogStart, 300);
    EXPECT_EQ(loc->environment.fogEnd, 1200);
    EXPECT_EQ(loc->environment.lightColour, 0xFFFAF0C8u);
    // Without a "smokeColor" line the smoke takes the light colour.
    int smoke[3];
    loc->environment.SmokeBytes(smoke);
    EXPECT_EQ(smoke[0], 250);
    EXPECT_EQ(smoke[2], 200);
    EXPECT_EQ(loc->textures.size(), 2u);
    EXPECT_EQ(loc->lists.sceneObjects.size(), 2u);
    EXPECT_EQ(loc->lists.devModels.size(), 1u);
    EXPECT_EQ(loc->lists.devObjects.size(), 1u);
    ASSERT_NE(loc->FindSceneObjectByName("crate_b"), nullptr);
    EXPECT_EQ(loc->FindSceneObjectByName("CRATE_A")->id, 2) << "new ids in file order, the teleport first";
    // The raised strip's slope cells carry cell models; the water cells their water.
    EXPECT_TRUE(loc->grid.CellAtColumnRow(1, 2)->model);
    EXPECT_FALSE(loc->grid.CellAtColumnRow(3, 2)->model);
    EXPECT_EQ(loc->grid.CellAtColumnRow(4, 2)->waterDepth, 1);
    EXPECT_EQ(loc->grid.CellAtColumnRow(7, 0)->layerEntry[0], loc->textures[1].get());
    EXPECT_TRUE(loc->WalkAreaReady());
    EXPECT_FLOAT_EQ(loc->camera.GetPos().y, 400.0f);
}

TEST(LocationFile, SavingTwiceGivesTheSameFiles)
{
    GameDir game;
    auto loc = LoadGenerated(RichDescription());
    ASSERT_TRUE(loc);
    const std::string first = "data\\locations\\saved\\one.trn";
    const std::string second = "data\\locations\\saved\\two.trn";
    std::string error;
    ASSERT_TRUE(loc->Save(first.c_str(), false, 267, 200, &error)) << error;
    EXPECT_EQ(error, "");
    Location again;
    again.Load(first.c_str());
    ASSERT_TRUE(again.Save(second.c_str(), false, 267, 200));
    for (const char* ext : {".trn", ".col", ".area"}) {
        const std::string a = ReadFile(game / (std::string("data/locations/saved/one") + ext));
        const std::string b = ReadFile(game / (std::string("data/locations/saved/two") + ext));
        EXPECT_FALSE(a.empty()) << ext;
        EXPECT_TRUE(a == b) << ext << ": " << a.size() << " and " << b.size() << " bytes";
    }
    EXPECT_EQ(again.lists.sceneObjects.size(), 2u);
    EXPECT_EQ(again.FindSceneObjectByName("crate_b")->savedId, 3) << "the file id becomes the saved id";
}

TEST(LocationFile, SavingAgainKeepsTheFirstSaveAsBackup)
{
    GameDir game;
    auto loc = LoadGenerated(FlatDescription(3, 3));
    ASSERT_TRUE(loc);
    const char* path = "data\\locations\\b\\b.trn";
    ASSERT_TRUE(loc->Save(path, false, 16, 16));
    const std::string firstText = ReadFile(game / "data/locations/b/b.trn");
    loc->SetName("renamed");
    ASSERT_TRUE(loc->Save(path, false, 16, 16));
    EXPECT_EQ(ReadFile(game / "data/locations/b/_old.trn"), firstText);
    EXPECT_NE(ReadFile(game / "data/locations/b/b.trn"), firstText);
    EXPECT_FALSE(std::filesystem::exists(game / "data/locations/b/_new.trn"));
}

TEST(LocationFile, CompactSaveDropsWhatNoCellUses)
{
    GameDir game;
    LocationDescription d = FlatDescription(3, 3);
    GeneratedTexture unused;
    unused.name = "data\\locations\\t\\unused";
    unused.code = 21;
    d.textures.insert(d.textures.begin(), unused);
    d.codes.push_back({0, 0, 3, 3, 1, 0}); // every vertex grass: the first texture is used by none
    GeneratedTexture water;
    water.name = "data\\locations\\t\\water";
    d.waterTextures.push_back(water);
    auto loc = LoadGenerated(d);
    ASSERT_TRUE(loc);
    const std::string full = loc->WriteText(false, nullptr);
    const std::string compact = loc->WriteText(true, nullptr);
    EXPECT_NE(full.find("unused"), std::string::npos);
    EXPECT_EQ(compact.find("unused"), std::string::npos);
    EXPECT_EQ(compact.find("waterTxr"), std::string::npos) << "no cell has water";
    EXPECT_EQ(compact.find("setWaterWavesGenerators"), std::string::npos);
    EXPECT_NE(compact.find("(rect 0 0 0"), std::string::npos) << "texture indices renumbered to the written ones";
}

TEST(LocationFile, HeaderValuesReadAsDocumented)
{
    GameDir game;
    const std::string text = "(size 2 2 10 0.5)\n"
                             "(txr \"a\" 1 1 1 1 -5)\n(txr \"b\" 2 2 2 2)\n(txr \"c\" 3 3 3 3 300)\n"
                             "(mdl \"m.mdl\" 1 0 0 1 1 0)\n(mdl \"n.mdl\" 1 0 1 1 0 0 2 1 \"\")\n"
                             "(grTxr 3 \"group.key\" 1)\n"
                             "(groundType 7 sand)\n(groundType 8 lava)\n"
                             "(fog 100 0)\n(unknown 1 2 3)\n(persistent 1 surplus)\n";
    Location loc;
    loc.LoadFromText(text, "data\\x.trn");
    ASSERT_EQ(loc.textures.size(), 3u);
    EXPECT_EQ(loc.textures[0]->weight, 0);
    EXPECT_EQ(loc.textures[1]->weight, 100);
    EXPECT_EQ(loc.textures[2]->weight, 44);
    EXPECT_EQ(loc.cellModels[0]->groundMode, 0);
    EXPECT_EQ(loc.cellModels[0]->patternKind, 0);
    EXPECT_FALSE(loc.cellModels[1]->mapTexture) << "an empty map texture is none";
    EXPECT_EQ(loc.cellModels[1]->groundMode, 2);
    EXPECT_EQ(loc.activeGroup, 2);
    EXPECT_EQ(loc.FindGroundTypeEntry(7)->kind, kGroundSand);
    EXPECT_EQ(loc.FindGroundTypeEntry(8)->kind, -1);
    EXPECT_EQ(loc.environment.fogEnd, -1250) << "a fog end of 0 leaves the default";
    EXPECT_TRUE(loc.persistent);
    // An unknown kind is written as a word that reads back as unknown, never as a missing value.
    const std::string written = loc.WriteText(false, nullptr);
    EXPECT_NE(written.find("(groundType 08 NONE)"), std::string::npos);
    Location again;
    again.LoadFromText(written, "data\\y.trn");
    EXPECT_EQ(again.FindGroundTypeEntry(8)->kind, -1);
}

TEST(LocationFile, NamesAFileCannotHoldAsReadAreSavedSoThatTheyReadBack)
{
    GameDir game;
    // A name with a quote in it, and one whose closing quote is missing: that string runs to the
    // end of its line, line feed included, which no quoted string can be written with.
    const std::string text = "(size 2 2 10 0.5)\n"
                             "(txr \"say \\\"hi\\\"\" 1 1 1 1)\n"
                             "(txr \"open\n 2 2 2 2)\n"
                             "(mdl \"m\\\".mdl\" 1 0 0 1 1 0)\n";
    Location loc;
    loc.LoadFromText(text, "data\\x.trn");
    ASSERT_EQ(loc.textures.size(), 2u);
    EXPECT_EQ(loc.textures[0]->name, "say \"hi\"");
    EXPECT_EQ(loc.textures[1]->name, "open\n");
    const std::string written = loc.WriteText(false, nullptr);
    Location again;
    ASSERT_NO_THROW(again.LoadFromText(written, "data\\y.trn")) << written;
    ASSERT_EQ(again.textures.size(), 2u);
    EXPECT_EQ(again.textures[0]->name, "say \"hi\"");
    EXPECT_EQ(again.textures[1]->name, "open");
    EXPECT_EQ(again.cellModels[0]->modelFile, "m\".mdl");
    EXPECT_EQ(again.WriteText(false, nullptr), written);
}

TEST(LocationFile, GridNodesNeverKeepAnObjectThatIsGone)
{
    GameDir game;
    // Every object a node's slot names must be one of the location's objects.
    auto slotsValid = [](const Location& loc) {
        auto listed = [&loc](const SceneObject* o) {
            return !o || std::find(loc.lists.sceneObjects.begin(), loc.lists.sceneObjects.end(), o) !=
                             loc.lists.sceneObjects.end();
        };
        for (const HalfGridNode& node : loc.grid.gridNodes) {
            if (!std::all_of(std::begin(node.anchor), std::end(node.anchor), listed)) return false;
            if (!std::all_of(std::begin(node.cover), std::end(node.cover), listed)) return false;
        }
        return true;
    };
    // A bridge part no bridge claims is dropped at the end of the load, though a node lists it;
    // a crate is listed twice in one node's anchor slots and once as its cover.
    const std::string text = "(size 4 4 50 0.5)\n"
                             "(obj BRIDGE_MODEL (init \"deck.mdl\") (_id 1))\n"
                             "(obj MODEL (init \"crate.mdl\") (_id 2))\n"
                             "(MAX_OBJECT_VERTEX 3)\n(MAX_OBJECT_OVER 4)\n"
                             "(oVert 30 1 2 2 1 2 0 0 0)\n";
    Location loc;
    loc.LoadFromText(text, "data\\x.trn");
    EXPECT_TRUE(slotsValid(loc));
    ASSERT_EQ(loc.lists.sceneObjects.size(), 1u) << "the crate only";
    SceneObject* crate = loc.lists.sceneObjects[0];
    const HalfGridNode& node = loc.grid.gridNodes[30];
    EXPECT_EQ(std::count(std::begin(node.anchor), std::end(node.anchor), crate), 1);
    EXPECT_EQ(std::count(std::begin(node.cover), std::end(node.cover), crate), 1);
    loc.DetachSceneObject(crate, true);
    EXPECT_TRUE(slotsValid(loc));
    loc.BuildWalkArea(true); // reads the nodes' objects
}

TEST(LocationFile, TerrainReadAfterABridgeKeepsItsPillarsAsRead)
{
    GameDir game;
    // The vertices under the bridge's node come after the bridge in this file: the node moves
    // while the file is read, and the pillar read with the bridge must stay the one it owns.
    const std::string text = "(size 4 4 50 0.5)\n"
                             "(obj BRIDGE_MODEL (init \"data\\bridges\\deck.mdl\") (_id 1) (pos -25 50 -25))\n"
                             "(obj BRIDGE_MODEL (init \"data\\bridges\\pillar.mdl\") (_id 2) (pos -25 25 -25))\n"
                             "(brid \"data\\bridges\\plank.bridge\" 1 1 0 0 1 2 0 0 0)\n"
                             "(oVert 30 0 0 0 0 0 0 0 1)\n"
                             "(vert 6 1 0 0.000 1 0 0)\n(vert 12 1 0 0.000 1 0 0)\n";
    Location loc;
    loc.LoadFromText(text, "data\\x.trn");
    ASSERT_EQ(loc.lists.bridges.size(), 1u);
    const Bridge& bridge = *loc.lists.bridges[0];
    ASSERT_NE(bridge.deck, nullptr);
    ASSERT_EQ(bridge.pillars.size(), 1u);
    for (const SceneObject* part :
         {static_cast<const SceneObject*>(bridge.deck), static_cast<const SceneObject*>(bridge.pillars[0])})
        EXPECT_NE(std::find(loc.lists.sceneObjects.begin(), loc.lists.sceneObjects.end(), part),
                  loc.lists.sceneObjects.end());
    EXPECT_EQ(loc.lists.sceneObjects.size(), 2u);
}

TEST(LocationFile, VerticesReadInARunGiveTheTerrainOfVerticesReadOneByOne)
{
    // The reader refreshes the nodes and cells around a run of "vert" lines once, when the run
    // ends. Once an object is read, it refreshes them after every vertex instead (objects may
    // follow the nodes): the second location reads a crate before its vertices. The terrain of
    // both must come out the same, bit for bit.
    GameDir game;
    const LocationDescription d = RichDescription();
    ASSERT_TRUE(WriteGeneratedLocation(d, ".", nullptr));
    const std::string text = GenerateTrnText(d);
    const std::size_t firstVert = text.find("(vert ");
    ASSERT_NE(firstVert, std::string::npos);
    const std::string oneByOne =
        text.substr(0, firstVert) +
        "(obj MODEL (init \"data\\locations\\rich\\crate.mdl\") (_id 900) (pos 0.000 0.000 0.000))\n" +
        text.substr(firstVert);
    Location run, single;
    run.LoadFromText(text, "data\\run.trn");
    single.LoadFromText(oneByOne, "data\\single.trn");
    auto same = [](const Vector3& a, const Vector3& b) { return std::memcmp(&a, &b, sizeof(Vector3)) == 0; };
    ASSERT_EQ(single.lists.sceneObjects.size(), run.lists.sceneObjects.size() + 1);
    ASSERT_EQ(run.grid.cells.size(), single.grid.cells.size());
    int models = 0;
    for (std::size_t i = 0; i < run.grid.cells.size(); ++i) {
        const LocationCell& a = *run.grid.cells[i];
        const LocationCell& b = *single.grid.cells[i];
        for (int k = 0; k < 4; ++k) EXPECT_TRUE(same(a.floor[k], b.floor[k])) << "cell " << i << " corner " << k;
        EXPECT_TRUE(same(a.boxMin, b.boxMin) && same(a.boxMax, b.boxMax)) << "cell " << i;
        ASSERT_EQ(a.model != nullptr, b.model != nullptr) << "cell " << i;
        if (!a.model) continue;
        ++models;
        for (int g = 0; g < 2; ++g) {
            ASSERT_EQ(a.model->hasGeometry[g], b.model->hasGeometry[g]);
            const auto& pa = a.model->geometry[g];
            const auto& pb = b.model->geometry[g];
            ASSERT_EQ(pa.positions.size(), pb.positions.size());
            ASSERT_EQ(pa.normals.size(), pb.normals.size());
            for (std::size_t j = 0; j < pa.positions.size(); ++j)
                EXPECT_TRUE(same(pa.positions[j], pb.positions[j])) << "cell " << i << " vertex " << j;
            for (std::size_t j = 0; j < pa.normals.size(); ++j)
                EXPECT_TRUE(same(pa.normals[j], pb.normals[j])) << "cell " << i << " normal " << j;
        }
    }
    EXPECT_GT(models, 0);
    ASSERT_EQ(run.grid.gridNodes.size(), single.grid.gridNodes.size());
    for (std::size_t i = 0; i < run.grid.gridNodes.size(); ++i)
        EXPECT_TRUE(same(run.grid.gridNodes[i].position, single.grid.gridNodes[i].position)) << "node " << i;
    ASSERT_EQ(run.grid.vertices.size(), single.grid.vertices.size());
    for (std::size_t i = 0; i < run.grid.vertices.size(); ++i)
        EXPECT_TRUE(same(run.grid.vertices[i].position, single.grid.vertices[i].position)) << "vertex " << i;
}

TEST(LocationFile, ASecondSizeLineIsPassedOver)
{
    GameDir game;
    // The grid is made once: a later size line would clear the objects already read.
    const std::string text = "(size 4 4 50 0.5)\n"
                             "(txr \"a\" 1 1 1 1)\n"
                             "(obj MODEL (init \"crate.mdl\") (_id 1))\n"
                             "(size 6 6 50 0.5)\n";
    Location loc;
    loc.LoadFromText(text, "data\\x.trn");
    EXPECT_EQ(loc.grid.Width(), 4);
    EXPECT_EQ(loc.textures.size(), 1u);
    EXPECT_EQ(loc.lists.sceneObjects.size(), 1u);
    loc.BuildWalkArea(true);
}

TEST(LocationFile, ForcedSizeTakesOnlyTheHeader)
{
    GameDir game;
    LocationDescription d = FlatDescription(4, 4);
    d.objects.push_back({"data\\locations\\t\\crate.mdl", 0.0f, 0.0f, 0.0f, 12.0f, "crate"});
    d.water.push_back({0, 0, 1, 1, 1, 0});
    ASSERT_TRUE(WriteGeneratedLocation(d, ".", nullptr));
    Location loc;
    loc.Load(d.path.c_str(), 6, 2);
    EXPECT_EQ(loc.grid.Width(), 6);
    EXPECT_EQ(loc.grid.Height(), 2);
    EXPECT_TRUE(loc.lists.sceneObjects.empty());
    EXPECT_EQ(loc.grid.Cell(0)->waterDepth, 0);
    EXPECT_EQ(loc.grid.Cell(0)->layerEntry[0], loc.textures[0].get()) << "every cell textured anew";
}

TEST(LocationFile, MissingValueLeavesNoHalfReadLocation)
{
    GameDir game;
    LocationDescription d = FlatDescription(3, 3);
    d.name = "kept";
    d.teleports.emplace_back(0.0f, 0.0f, 0.0f);
    auto loc = LoadGenerated(d);
    ASSERT_TRUE(loc);
    // A value missing in a line of the location's own is found before anything changed.
    const std::string text = "(size 2 2 10 0.5)\n(name \"half\")\n(vert 0 1)\n";
    EXPECT_THROW(loc->LoadFromText(text, "data\\bad.trn"), Exception);
    EXPECT_EQ(loc->grid.Width(), 3);
    ASSERT_TRUE(loc->name);
    EXPECT_EQ(*loc->name, "kept");
    // A missing file changes nothing at all.
    EXPECT_THROW(loc->Load("data\\locations\\nowhere.trn"), Exception);
    EXPECT_EQ(loc->grid.Width(), 3);
    // A value missing in a developer object's own block is its reader's error, met once the
    // location was cleared: the location is left empty, not half read.
    const std::string object = "(size 2 2 10 0.5)\n(name \"half\")\n"
                               "(obj DEV_MODEL (init \"data\\locations\\t\\dev_marker.mdl\")\n (_id 1)\n (devObj)\n)\n";
    EXPECT_THROW(loc->LoadFromText(object, "data\\bad.trn"), Exception);
    EXPECT_EQ(loc->grid.Width(), 0);
    EXPECT_FALSE(loc->name);
    EXPECT_TRUE(loc->lists.devModels.empty());
}

// A file that cannot be the location it describes is refused whole with a message that names
// the fault, and the location loaded before stays as it was; what the reader takes as it is
// (unknown keywords, surplus values, a forced size over lines it skips) still loads.
TEST(LocationFile, AFileThatCannotBeItsLocationIsRefusedWhole)
{
    GameDir game;
    auto loc = LoadGenerated(FlatDescription(3, 3));
    ASSERT_TRUE(loc);
    const std::string head = "(size 2 2 10 0.5)\n(txr \"a\" 1 1 1 1)\n";
    struct Case {
        const char* what;
        std::string text;
        const char* message; // a part of the refusal's message
    } refused[] = {
        {"cut short", head + "(vert 0 1 0 0.000 0 -1 1)\n(rect 0 0 0 -1 0", "\"rect\" entry 1 is damaged"},
        {"cut in a string", head + "(name \"ha", "cut short"},
        {"stray bracket", head + ") (vert 0 1 0 0 0 0)\n", "closing bracket"},
        {"no grid", "(name \"x\")\n(txr \"a\" 1 1 1 1)\n", "no \"size\""},
        {"no ground", "(size -5 2 10 0.5)\n", "has no ground"},
        {"too large", "(size 100000 100000 10 0.5)\n", "larger than"},
        {"no cell size", "(size 2 2 0 0.5)\n", "cell size"},
        {"short size", "(size 2 2)\n", "\"size\" entry 1 is damaged: 2 of its 4 values"},
        {"short vertex", head + "(vert 5)\n", "\"vert\" entry 1 is damaged"},
        {"short header line", head + "(fog 100)\n", "\"fog\" entry 1"},
        {"short bridge", head + "(brid \"b\" 1 0)\n", "bridge entry 1 is damaged"},
        {"anchors beyond the line", head + "(MAX_OBJECT_VERTEX 100000000)\n(oVert 0 0 0 0 0 0 0 0 0)\n",
         "\"oVert\" entry 1 is damaged"},
        {"object without a class", head + "(obj)\n", "names no class"},
        {"object position short", head + "(obj MODEL (init \"c.mdl\") (_id 1) (pos 0 0))\n",
         "\"pos\" holds 2 of its 3"},
        // A number no float holds was read as infinity and written back as 0.
        {"object position beyond a float", head + "(obj MODEL (init \"c.mdl\") (_id 1) (pos -25 2.6e83 -25))\n",
         "the number 2.6e83, beyond the range"},
        {"height beyond a float", head + "(vert 0 1 0 -400000000000000000000000000000000000000 0 -1 1)\n",
         "the number -4000"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        try {
            loc->LoadFromText(c.text, "data\\bad.trn");
            ADD_FAILURE() << "loaded";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Code(), kErrorGeneral);
            EXPECT_NE(std::string(e.Message()).find("data\\bad.trn"), std::string::npos) << e.Message();
            EXPECT_NE(std::string(e.Message()).find(c.message), std::string::npos) << e.Message();
        }
        EXPECT_EQ(loc->grid.Width(), 3) << "the location loaded before stays";
    }
    const struct {
        const char* what;
        std::string text;
        int forcedW;
    } accepted[] = {
        {"unknown keyword and surplus values", head + "(unknown)\n(fog 100 900 7)\n(persistent 1 2)\nx\n", 0},
        {"forced size skips short grid lines", head + "(vert 5)\n(oVert 1)\n", 4},
        {"a closing bracket at the very end", head + ")\n", 0},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.what);
        Location again;
        ASSERT_NO_THROW(again.LoadFromText(c.text, "data\\fine.trn", c.forcedW, 0));
        EXPECT_EQ(again.grid.Width(), c.forcedW ? c.forcedW : 2);
    }
}

// Read from its file, a location is refused when the file was cut short between two entries (it
// lacks the "vert" or "rect" lines of part of its grid: the game writes them all) and when its
// object list (".dyn") cannot be read whole; a missing or empty object list is a location without
// game objects, and a forced size reads the header alone. A saved state gives the game objects
// itself: the object list is not read then. Refused, the location loaded before stays.
TEST(LocationFile, AFileCutBetweenEntriesOrWithADamagedObjectListIsRefused)
{
    GameDir game;
    auto loc = LoadGenerated(FlatDescription(3, 3));
    ASSERT_TRUE(loc);
    const std::string whole = ReadFile(game / "data/locations/t/t.trn");
    const std::string beforeRects = whole.substr(0, whole.find("(rect "));
    const std::string beforeLastVertex = whole.substr(0, whole.find("(vert 15 "));
    const std::string entry = "(obj \"data\\crate.object3d\" (id 1)\n (pos 0 0 0)\n)\n";
    struct Case {
        const char* what;
        std::string text, objects; // objects: the ".dyn" file ("-": none)
        int forcedW;
        const char* message; // a part of the refusal; null: it loads
    } cases[] = {
        {"whole, no object list", whole, "-", 0, nullptr},
        {"whole, an empty object list", whole, "", 0, nullptr},
        {"whole, an object list", whole, entry + entry, 0, nullptr},
        {"cut before the cells", beforeRects, "-", 0,
         "lacks the \"vert\" lines of 0 of its 16 vertices and the \"rect\" "
         "lines of 9 of its 9 cells"},
        {"cut before a vertex", beforeLastVertex, "-", 0, "lacks the \"vert\" lines of 1 of its 16"},
        {"the header with a forced size", beforeRects, "-", 4, nullptr},
        {"an object list cut short", whole, entry + entry.substr(0, 20), 0, "it ends inside an entry"},
        {"an object list ended early", whole, ")" + entry, 0, "a closing bracket"},
        {"random bytes", whole, testutil::NoiseBytes(4096), 0, "Object list \"data\\locations\\t\\t.dyn\" refused"},
        {"an object without its file", whole, "(obj (id 1))\n", 0, "\"obj\" entry 1 names no definition file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(game / "data/locations/t/t.trn", c.text);
        std::filesystem::remove(game / "data/locations/t/t.dyn");
        if (c.objects != "-") WriteFile(game / "data/locations/t/t.dyn", c.objects);
        Location again;
        if (!c.message) {
            ASSERT_NO_THROW(again.Load("data\\locations\\t\\t.trn", c.forcedW, 0));
            EXPECT_EQ(again.grid.Width(), c.forcedW ? c.forcedW : 3);
            continue;
        }
        try {
            loc->Load("data\\locations\\t\\t.trn");
            ADD_FAILURE() << "loaded";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.Message()).find(c.message), std::string::npos) << e.Message();
        }
        EXPECT_EQ(loc->grid.Width(), 3) << "the location loaded before stays";
        if (c.text == whole) {
            const LocationSavedState saved{};
            EXPECT_NO_THROW(again.Load("data\\locations\\t\\t.trn", 0, 0, &saved)) << "the object list is not read";
        }
    }
}

TEST(LocationFile, OutOfRangeIndicesNameNothing)
{
    GameDir game;
    const std::string text = "(size 2 2 10 0.5)\n(txr \"a\" 1 1 1 1)\n"
                             "(vert 99 1 0 0 5 -1)\n(vert -1 1 0 0 5 -1)\n(vert 0 1 0 nan 1 -1)\n"
                             "(rect 17 0 0 -1 0 -1 0 -1 0 -1 0 0 0 0 0)\n(rect 1 7 0 -1 0 -1 0 -1 0 9 0 0 0 0 0)\n"
                             "(oVert 999 1 2 3 4 5 6 7 0)\n";
    Location loc;
    loc.LoadFromText(text, "data\\x.trn");
    EXPECT_EQ(loc.grid.Cell(1)->layerEntry[0], nullptr);
    EXPECT_FALSE(loc.grid.Cell(1)->model);
    EXPECT_TRUE(std::isfinite(loc.grid.Vertex(0)->position.y));
    for (const LocationVertex& v : loc.grid.vertices) EXPECT_LE(v.level, 1);
}

TEST(LocationFile, ObjectsWhollyOutsideTheTerrainGo)
{
    GameDir game;
    LocationDescription d = FlatDescription(4, 4);
    d.objects.push_back({"data\\locations\\t\\crate.mdl", 5000.0f, 0.0f, 0.0f, 12.0f, "far"});
    d.objects.push_back({"data\\locations\\t\\crate.mdl", 105.0f, 0.0f, 0.0f, 12.0f, "edge"});
    d.teleports.emplace_back(9000.0f, 0.0f, 0.0f);
    auto loc = LoadGenerated(d);
    ASSERT_TRUE(loc);
    EXPECT_EQ(loc->FindSceneObjectByName("far"), nullptr);
    EXPECT_NE(loc->FindSceneObjectByName("edge"), nullptr) << "partly outside stays";
    EXPECT_TRUE(loc->lists.devModels.empty());
    EXPECT_TRUE(loc->lists.devObjects.empty()) << "the developer object of a removed model leaves the list too";
}

TEST(LocationFile, DamagedCompanionsArePassedOver)
{
    GameDir game;
    LocationDescription d = RichDescription();
    auto loc = LoadGenerated(d);
    ASSERT_TRUE(loc);
    ASSERT_TRUE(loc->Save(d.path.c_str(), false, 16, 16));
    const std::filesystem::path col = game / "data/locations/rich/rich.col";
    const std::filesystem::path area = game / "data/locations/rich/rich.area";
    const std::string goodCol = ReadFile(col);
    const std::string goodArea = ReadFile(area);
    const std::uint32_t firstColour = loc->grid.Vertex(0)->colour;
    const std::size_t triangles = loc->area.triangles.size();
    struct Case {
        std::string col, area;
    };
    const Case cases[] = {
        {goodCol.substr(0, 10), goodArea},
        {goodCol.substr(0, goodCol.size() - 3), goodArea.substr(0, 30)},
        {goodCol + "junk", std::string("\xff\xff\xff\x7f", 4) + goodArea.substr(4)},
        {std::string(), std::string()},
    };
    for (const Case& c : cases) {
        WriteFile(col, c.col);
        WriteFile(area, c.area);
        Location again;
        again.Load(d.path.c_str());
        EXPECT_EQ(again.area.triangles.size(), triangles) << "a damaged .area is built from the grid";
        EXPECT_TRUE(again.WalkAreaReady());
        EXPECT_EQ(again.grid.Vertex(0)->colour, firstColour);
        EXPECT_EQ(again.lists.sceneObjects.size(), 2u);
    }
}

TEST(LocationFile, SavePathsStayInsideTheGameDirectory)
{
    GameDir game;
    auto loc = LoadGenerated(FlatDescription(2, 2));
    ASSERT_TRUE(loc);
    const std::string longPath = "data\\" + std::string(520, 'a') + ".trn";
    const char* refused[] = {"..\\outside.trn", "/tmp/outside.trn", "", longPath.c_str()};
    for (const char* path : refused) {
        std::string error;
        EXPECT_FALSE(loc->Write(path, false, &error)) << path;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(std::filesystem::exists(game.path().parent_path() / "outside.trn"));
    // The save directory is the second place a location may be written to.
    EXPECT_TRUE(loc->Save((game.path() / "save" / "s.trn").c_str(), false, 8, 8));
}

TEST(LocationFile, CompanionThatCannotBeWrittenLeavesNothingStale)
{
    GameDir game;
    auto loc = LoadGenerated(FlatDescription(2, 2));
    ASSERT_TRUE(loc);
    const char* path = "data\\locations\\c\\c.trn";
    ASSERT_TRUE(loc->Save(path, false, 8, 8));
    ASSERT_TRUE(std::filesystem::exists(game / "data/locations/c/c.area"));
    // A directory in the place of the walk-area file: it cannot be replaced.
    std::filesystem::remove(game / "data/locations/c/c.area");
    std::filesystem::create_directories(game / "data/locations/c/c.area/blocked");
    std::string error;
    ASSERT_TRUE(loc->Write(path, false, &error));
    EXPECT_NE(error.find(".area"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(game / "data/locations/c/c.trn"));
}

// A location whose numbers are finer than the places they used to be written with: a cell size of
// 0.003 was saved as 0.00, the saved file was refused, and saving again wrote an empty location.
TEST(LocationFile, NumbersFinerThanTheirPlacesReadBackAsSaved)
{
    GameDir game;
    std::string text = "(size 24 24 0.003 0.50)\n(vert 7 1 0 0.0004 0 -1 0)\n(computeNormals)\n"
                       "(cam 0.0001 400.5 -2e-05 0.000001 -0.8 -0.6)\n(standardCamRxPoxY 0.0000001 0.0002)\n";
    Location loc;
    loc.LoadFromText(text, "data\\locations\\fine\\fine.trn");
    ASSERT_EQ(loc.grid.Width(), 24);
    const char* path = "data\\locations\\fine\\fine.trn";
    ASSERT_TRUE(loc.Save(path, false, 8, 8));
    Location again;
    again.Load(path);
    ASSERT_EQ(again.grid.Width(), 24);
    ASSERT_EQ(again.grid.Height(), 24);
    EXPECT_EQ(again.grid.CellSizeX(), 0.003f);
    EXPECT_EQ(again.grid.HeightStep(), loc.grid.HeightStep());
    EXPECT_EQ(again.grid.vertices[7].basePosition.y, 0.0004f);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(again.camera.GetPos()[k], loc.camera.GetPos()[k]) << k;
        EXPECT_EQ(again.camera.GetDir()[k], loc.camera.GetDir()[k]) << k;
    }
    EXPECT_EQ(again.camera.standardRx, 1.0e-7f);
    EXPECT_EQ(again.camera.standardHeight, 0.0002f);
    // Plain values keep the places they always had.
    const std::string saved = ReadFile(game / "data/locations/fine/fine.trn");
    EXPECT_NE(saved.find("(size 24 24 0.003 0.50)"), std::string::npos) << saved.substr(0, 80);
    EXPECT_NE(saved.find("(vert 0 1 0 0.000 0 -1 0)"), std::string::npos);
    EXPECT_NE(saved.find("(vert 7 1 0 0.0004 0 -1 0)"), std::string::npos);
    // Every size and height factor the reader takes, up to its limits, reads back the same grid.
    for (const char* size : {"0.003", "1.7", "50", "99999.9"})
        for (const char* factor : {"1000", "-1000", "999.99994", "0.37", "1e-7", "0"}) {
            Location first;
            first.LoadFromText(std::string("(size 2 2 ") + size + " " + factor + ")\n", "data\\t.trn");
            ASSERT_EQ(first.grid.Width(), 2) << size << " " << factor;
            Location second;
            second.LoadFromText(first.WriteText(false, nullptr), "data\\t.trn");
            EXPECT_EQ(second.grid.Width(), 2) << size << " " << factor;
            EXPECT_EQ(second.grid.CellSizeX(), first.grid.CellSizeX()) << size << " " << factor;
            EXPECT_EQ(second.grid.HeightStep(), first.grid.HeightStep()) << size << " " << factor;
        }
    // Saved again, the file is the same.
    ASSERT_TRUE(again.Save("data\\locations\\fine\\fine2.trn", false, 8, 8));
    EXPECT_EQ(ReadFile(game / "data/locations/fine/fine2.trn"), saved);
}

// ------------------------------------------------------------------ saves killed half-way

// Marks a location with a save generation in each file of its set: the name in the text, the
// first vertex's colour in the ".col" file and its height in the ".area" walk area.
void MarkGeneration(Location& loc, int generation)
{
    loc.SetName(("gen " + std::to_string(generation)).c_str());
    LocationVertex& v = loc.grid.vertices[0];
    v.colour = static_cast<std::uint32_t>(generation);
    v.basePosition.y = static_cast<float>(generation);
    v.UpdatePosition();
    loc.BuildWalkArea(true);
}

// The generation each file of the set with this stem holds (-1 when the file is missing).
struct SetGenerations {
    int trn = -1, col = -1, area = -1;
};

SetGenerations ReadGenerations(const GameDir& game, const std::string& dir, const std::string& stem)
{
    SetGenerations g;
    const std::string base = dir + "/" + stem;
    if (!std::filesystem::exists(game / (base + ".trn"))) return g;
    Location loc;
    loc.Load((std::string("data\\locations\\k\\") + stem + ".trn").c_str());
    const char* name = loc.GetName();
    if (name && std::strncmp(name, "gen ", 4) == 0) g.trn = std::atoi(name + 4);
    const std::string col = ReadFile(game / (base + ".col"));
    if (col.size() >= 4) g.col = static_cast<unsigned char>(col[0]) | static_cast<unsigned char>(col[1]) << 8;
    // The ".area" file: two counts, the triangles' corners, the vertex count, then the vertices.
    const std::string area = ReadFile(game / (base + ".area"));
    std::int32_t triangles = 0;
    if (area.size() >= 8) std::memcpy(&triangles, area.data() + 4, 4);
    const std::size_t y = 8 + 12 * static_cast<std::size_t>(std::max(triangles, 0)) + 4 + 4;
    if (area.size() >= y + 4) {
        float height = 0.0f;
        std::memcpy(&height, area.data() + y, 4);
        g.area = static_cast<int>(height);
    }
    return g;
}

// A child saves the location again and again (as TerrainSave does) and is killed at a random
// moment; what it leaves must be whole sets: the location's files all of one save and the
// "_old" backups all of the save before. Committed one file at a time, 6 of 50 kills left a
// mixed backup set.
TEST(LocationFile, SavesKilledAtAnyMomentLeaveWholeSets)
{
    GameDir game;
    auto loc = LoadGenerated(FlatDescription(6, 6));
    ASSERT_TRUE(loc);
    const char* path = "data\\locations\\k\\k.trn";
    for (int generation : {0, 1}) {
        MarkGeneration(*loc, generation);
        ASSERT_TRUE(loc->Save(path, true, 267, 200));
    }
    SetGenerations first = ReadGenerations(game, "data/locations/k", "k");
    ASSERT_EQ(first.trn, 1);
    ASSERT_EQ(first.col, 1);
    ASSERT_EQ(first.area, 1);

    // The kill moments differ from run to run; a failure names the seed that chose them.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    int next = 2;
    const int rounds = 8;
    for (int round = 0; round < rounds; ++round) {
        int progress[2];
        ASSERT_EQ(::pipe(progress), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(progress[0]);
            for (int generation = next;; ++generation) {
                MarkGeneration(*loc, generation);
                loc->Save(path, true, 267, 200);
                const char done = 1;
                if (::write(progress[1], &done, 1) != 1) ::_exit(1);
            }
        }
        ::close(progress[1]);
        // Once the child is saving, the kill falls anywhere within a few saves.
        pollfd wait{progress[0], POLLIN, 0};
        ASSERT_EQ(::poll(&wait, 1, 20000), 1) << "the saving child made no progress";
        ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(0, 40000)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(progress[0]);

        // What the next start does: interrupted sets are finished, temporaries removed.
        CleanAtomicTemporaries();
        const SetGenerations now = ReadGenerations(game, "data/locations/k", "k");
        const SetGenerations backup = ReadGenerations(game, "data/locations/k", "_old");
        ASSERT_GE(now.trn, next - 1) << "round " << round;
        EXPECT_EQ(now.col, now.trn) << "round " << round;
        EXPECT_EQ(now.area, now.trn) << "round " << round;
        EXPECT_EQ(backup.trn, now.trn - 1) << "round " << round;
        EXPECT_EQ(backup.col, backup.trn) << "round " << round;
        EXPECT_EQ(backup.area, backup.trn) << "round " << round;
        for (const auto& entry : std::filesystem::directory_iterator(game / "data/locations/k")) {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(name.find(".kesh-"), std::string::npos) << name << " left behind";
        }
        next = now.trn + 1;
    }
}

} // namespace
