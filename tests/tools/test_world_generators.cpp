// The description tools the game's world is generated with: locations with linked teleports and
// their object lists (the location generator), actors, chests, mines and plain definitions
// (actorgen), quests and dialogs with texts of their own (questgen). A faulty description ends
// with a message naming the fault and writes nothing.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/io/Stream.h"
#include "scene/MdlMesh.h"
#include "tests/TestUtil.h"
#include "tools/location/LocationGenerator.h"

namespace {

namespace fs = std::filesystem;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

// Runs a tool of the build on the description with the output directory; its exit status and
// its output.
int RunTool(const char* tool, const fs::path& description, const fs::path& out, std::string* output)
{
    const fs::path log = out.parent_path() / "tool_output.txt";
    const std::string command = "'" + std::string(ENGINE_BINARY_DIR) + "/tools/" + tool + "' '" + description.string() +
                                "' '" + out.string() + "' > '" + log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    *output = ReadFile(log);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::size_t CountFiles(const fs::path& root)
{
    if (!fs::exists(root)) return 0;
    std::size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(root)) n += e.is_regular_file() ? 1 : 0;
    return n;
}

// trngen writes a location again on the next build, but one the game has saved over (the
// editor's save in place) is the designer's and stays, the run saying so; removing it lets the
// location be generated again.
TEST(LocationGeneratorTool, ALocationTheGameSavedOverIsKeptByTheNextGeneration)
{
    TempDir dir;
    const fs::path description = dir / "a.locgen";
    WriteFile(description, R"((location "data\locations\a\a.trn" (size 4 4 50 0.5)
    (texture "data\locations\a\ground" 1 80 150 60)))");
    const fs::path out = dir / "out";
    const fs::path trn = out / "data/locations/a/a.trn";
    std::string output;
    ASSERT_EQ(RunTool("trngen", description, out, &output), 0) << output;
    const std::string generated = ReadFile(trn);
    ASSERT_FALSE(generated.empty());
    // Generated again untouched: written as before.
    ASSERT_EQ(RunTool("trngen", description, out, &output), 0) << output;
    EXPECT_EQ(ReadFile(trn), generated);
    EXPECT_EQ(output.find("kept"), std::string::npos) << output;
    // Saved over by the game: kept, and said.
    const std::string edited = generated + "(music \"data\\music\\mine.ogg\")\n";
    WriteFile(trn, edited);
    ASSERT_EQ(RunTool("trngen", description, out, &output), 0) << output;
    EXPECT_EQ(ReadFile(trn), edited);
    EXPECT_NE(output.find("was saved by the game: kept"), std::string::npos) << output;
    // Removed: generated again.
    fs::remove(trn);
    ASSERT_EQ(RunTool("trngen", description, out, &output), 0) << output;
    EXPECT_EQ(ReadFile(trn), generated);
}

// A faulty description and the text its message must hold.
struct ToolFault {
    const char* text;
    const char* message;
};

// Runs the tool on each faulty description: a failure status, the message, nothing written.
void ExpectFaultsWriteNothing(const char* tool, const fs::path& dir, const std::vector<ToolFault>& faults)
{
    const fs::path description = dir / (std::string("bad.") + tool);
    for (const ToolFault& f : faults) {
        SCOPED_TRACE(f.text);
        const fs::path empty = dir / "empty";
        fs::remove_all(empty);
        fs::create_directories(empty);
        WriteFile(description, f.text);
        std::string output;
        EXPECT_EQ(RunTool(tool, description, empty, &output), 1) << output;
        EXPECT_NE(output.find(f.message), std::string::npos) << output;
        EXPECT_EQ(CountFiles(empty), 0u);
    }
}

const char* const kLinkedLocation = R"((location "data\locations\a\a.trn"
    (size 8 8 50 0.5)
    (texture "data\locations\a\ground" 1 80 150 60)
    (teleport -100 -100)
    (teleport 100 100 "data\objects\gate.def" "data\locations\b\b.trn")
    (object "data\actors\hero.hero" -50 25 trace)
    (object "data\actors\guard.enemy" 50 75)
    (picture 10 20 30 40 50 60)))";

TEST(WorldLocationGenerator, TeleportLinksAndTheObjectListAreWritten)
{
    std::vector<LocationDescription> locations;
    std::string error;
    ASSERT_TRUE(ParseLocationDescriptions(kLinkedLocation, "a.locgen", &locations, &error)) << error;
    ASSERT_EQ(locations.size(), 1u);
    const LocationDescription& d = locations[0];

    // The first teleport has no link; the second its definition and destination.
    const std::string trn = GenerateTrnText(d);
    EXPECT_NE(trn.find(" (devObj TELEPORT\n  (id 1)\n )\n"), std::string::npos) << trn;
    EXPECT_NE(trn.find(" (devObj TELEPORT\n  (id 2)\n  (fileName \"data\\objects\\gate.def\")\n"
                       "  (destName \"data\\locations\\b\\b.trn\")\n )\n"),
              std::string::npos)
        << trn;
    EXPECT_EQ(GenerateDynText(d), "(obj \"data\\actors\\hero.hero\" (id 1)\n (pos -50.000 0.000 25.000)\n (trace)\n)\n"
                                  "(obj \"data\\actors\\guard.enemy\" (id 2)\n (pos 50.000 0.000 75.000)\n)\n");

    TempDir dir;
    ASSERT_TRUE(WriteGeneratedLocation(d, dir.str(), &error)) << error;
    EXPECT_EQ(ReadFile(dir / "data/locations/a/a.dyn"), GenerateDynText(d));
    // The loading picture: 256 x 128, sky over ground (blue, green, red in the file).
    const std::string picture = ReadFile(dir / "data/locations/a/a.tga");
    ASSERT_EQ(picture.size(), 18u + 256u * 128u * 3u);
    EXPECT_EQ(picture.substr(12, 4), std::string("\x00\x01\x80\x00", 4));
    EXPECT_EQ(picture.substr(18, 3), "\x1e\x14\x0a");
    EXPECT_EQ(picture.substr(picture.size() - 3), "\x3c\x32\x28");
    // A location without objects has no object list, one without a picture no picture.
    LocationDescription bare = d;
    bare.path = "data\\locations\\c\\c.trn";
    bare.dynamics.clear();
    bare.picture.reset();
    ASSERT_TRUE(WriteGeneratedLocation(bare, dir.str(), &error)) << error;
    EXPECT_FALSE(fs::exists(dir / "data/locations/c/c.dyn"));
    EXPECT_FALSE(fs::exists(dir / "data/locations/c/c.tga"));
}

TEST(WorldLocationGenerator, MeshesAreWrittenWithTheirTexturesAndPlacedAsModels)
{
    // A tree of a box and a pyramid, placed twice: its mesh holds both parts in one sub-mesh (read
    // back by the engine's mesh reader) on one texture, a tile of each part's colour stacked, and
    // no box stands in for it.
    const char* text = R"((location "data\locations\a\a.trn"
    (size 8 8 50 0.5)
    (texture "data\locations\a\ground" 1 80 150 60)
    (mesh "data\locations\a\tree.mdl"
        (box "bark" 100 70 40 -5 -5 0 5 5 30)
        (pyramid "leaves" 40 110 40 -30 -30 20 30 30 90))
    (model "data\locations\a\tree.mdl" 50 50 0 1 "tree_1")
    (model "data\locations\a\tree.mdl" -50 50 90 1.5 "tree_2")))";
    std::vector<LocationDescription> locations;
    std::string error;
    ASSERT_TRUE(ParseLocationDescriptions(text, "a.locgen", &locations, &error)) << error;
    ASSERT_EQ(locations.size(), 1u);
    TempDir dir;
    ASSERT_TRUE(WriteGeneratedLocation(locations[0], dir.str(), &error)) << error;
    MdlMesh mesh;
    FileStream in;
    const std::string bytes = ReadFile(dir / "data/locations/a/tree.mdl");
    in.OpenMemory(bytes.data(), bytes.size());
    ASSERT_TRUE(mesh.ReadFile(in));
    ASSERT_EQ(mesh.subMeshes.size(), 1u);
    // The box (24 vertices) and the pyramid (4 sides and a base: 16); the pyramid's apex stands
    // over its middle at 90.
    EXPECT_EQ(mesh.subMeshes[0]->vertexCount, 40);
    EXPECT_FLOAT_EQ(mesh.boxMax.z, 90.0f);
    // 32 x 64, rows top-down: the bark's tile, then the leaves'.
    const std::string tiles = ReadFile(dir / "data/locations/a/tree_parts.tga");
    ASSERT_EQ(tiles.size(), 18u + 32u * 64u * 3u);
    EXPECT_EQ(tiles[12] | tiles[13] << 8, 32);
    EXPECT_EQ(tiles[14] | tiles[15] << 8, 64);
    EXPECT_EQ(tiles.substr(18, 3), "\x28\x46\x64");               // blue, green, red of 100 70 40
    EXPECT_EQ(tiles.substr(18 + 32 * 32 * 3, 3), "\x28\x6e\x28"); // of 40 110 40
    EXPECT_FALSE(fs::exists(dir / "data/locations/a/bark.tga")) << "no texture a part";
    EXPECT_FALSE(fs::exists(dir / "data/locations/a/crate.tga")) << "no stand-in box";
    EXPECT_NE(ReadFile(dir / "data/locations/a/a.trn").find("tree_2"), std::string::npos);

    const ToolFault faults[] = {
        {"(location \"data\\a.trn\" (mesh \"data\\t.mdl\"))", "a mesh without parts"},
        {"(location \"data\\a.trn\" (mesh \"data\\t.mdl\" (ball \"b\" 1 2 3 0 0 0 1 1 1)))",
         "only box and pyramid parts"},
        {"(location \"data\\a.trn\" (mesh \"data\\t.mdl\" (box \"..\\b\" 1 2 3 0 0 0 1 1 1)))",
         "texture is a plain name"},
    };
    for (const ToolFault& f : faults) {
        SCOPED_TRACE(f.text);
        std::vector<LocationDescription> out;
        EXPECT_FALSE(ParseLocationDescriptions(f.text, "a.locgen", &out, &error));
        EXPECT_NE(error.find(f.message), std::string::npos) << error;
    }
    LocationDescription outside = locations[0];
    outside.meshes[0].path = "..\\tree.mdl";
    TempDir empty;
    EXPECT_FALSE(WriteGeneratedLocation(outside, empty.str(), &error));
    EXPECT_NE(error.find("refused path"), std::string::npos) << error;
    EXPECT_EQ(CountFiles(empty.path()), 0u);
}

TEST(WorldLocationGenerator, FaultyTeleportsAndObjectsAreRefused)
{
    struct Case {
        const char* text;
        const char* message;
    };
    const Case parsed[] = {
        {"(location \"data\\a.trn\" (object \"data\\h.hero\" 5))", "a.locgen"},
        {"(location \"data\\a.trn\" (object \"data\\h.hero\" 5 5 traced))", "unknown object flag \"traced\""},
    };
    for (const Case& c : parsed) {
        SCOPED_TRACE(c.text);
        std::vector<LocationDescription> out;
        std::string error;
        EXPECT_FALSE(ParseLocationDescriptions(c.text, "a.locgen", &out, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_TRUE(out.empty());
    }

    // A name that would end its quoted string early: nothing is written.
    struct Bad {
        const char* what;
        void (*spoil)(LocationDescription&);
    };
    const Bad bad[] = {
        {"teleport refused",
         [](LocationDescription& d) {
             d.teleportLinks = {{"gate\".def", ""}};
         }},
        {"teleport refused",
         [](LocationDescription& d) {
             d.teleportLinks = {{"", "b\nb.trn"}};
         }},
        {"object refused",
         [](LocationDescription& d) {
             d.dynamics = {{"", 0, 0, false}};
         }},
        {"object refused",
         [](LocationDescription& d) {
             d.dynamics = {{"x\") (obj \"y", 0, 0, false}};
         }},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        LocationDescription d;
        d.path = "data\\locations\\a\\a.trn";
        d.teleports.emplace_back(0.0f, 0.0f, 0.0f);
        b.spoil(d);
        TempDir dir;
        std::string error;
        EXPECT_FALSE(WriteGeneratedLocation(d, dir.str(), &error));
        EXPECT_NE(error.find(b.what), std::string::npos) << error;
        EXPECT_EQ(CountFiles(dir.path()), 0u);
    }
}

TEST(WorldActorTool, WritesActorsTrapsAndDefinitionsOrNothingAtAFault)
{
    TempDir dir;
    const fs::path out = dir / "game";
    fs::create_directories(out);
    WriteFile(dir / "good.actorgen", R"DESC((actor "data\actors\hero.hero"
    (model "data\models\hero\hero.mdf" "hero" 1.1 fighter)
    (fighter "data\items\blade.weapon" "data\ai\hero.ai" 140)
    (hero 60 2)
    (window characteristics "data\gui\char.win")
    (row noGetHit 40))
(actor "data\actors\guard.enemy"
    (enemy 120 5 20 "data\items\kit.item" "")
    (row walkSpeed 90))
(actor "data\actors\boss.enemy" (enemy 120 5 1.5 "" "OnBossDown" 22 4.5))
(actor "data\actors\brute.enemy"
    (model "data\models\brute\brute.mdf" "brute" 1.2 fighter)
    (body (box 30 10 10 40 30 30) (box 28 16 12 150 30 30) (box 12 12 12 90 110 90))
    (event hit "(sound 0 \"data\sounds\hit.wav\")"))
(chest "data\objects\box.chest"
    (model "data\models\box\box.mdf" "box")
    (standard 0 "data\items\kit.item")
    (row hp 30))
(mine "data\objects\snare.mine" (standard 0 "" ""))
(definition "data\ai\hero.ai" (row hearDist 120) (row enemy ENEMY)))DESC");
    std::string output;
    ASSERT_EQ(RunTool("actorgen", dir / "good.actorgen", out, &output), 0) << output;
    struct Expect {
        const char* file;
        std::vector<const char*> lines;
    };
    const Expect expected[] = {
        {"data/actors/hero.hero",
         {"(model \"data\\models\\hero\\hero.mdf\")", "(walkSpeed 140",
          "(standardWeapon \"data\\items\\blade.weapon\")", "(ai \"data\\ai\\hero.ai\")", "(points \"ENDURANCE\" 60)",
          "(freePoints 2)", "(noGetHit 40)", "(characteristics <data\\gui\\char.win>)"}},
        {"data/actors/guard.enemy",
         {"(hp 120", "(armour 5)", "(charFactors 20 1 1 0)", "(itemOnDie \"data\\items\\kit.item\")",
          "(walkSpeed 90)"}},
        // The factors of the level scaling after the death hook: fight, hit points, damage.
        {"data/actors/boss.enemy", {"(charFactors 1.5 22 4.5 0)", "(onDie \"OnBossDown\")"}},
        {"data/objects/box.chest", {"(model \"data\\models\\box\\box.mdf\")", "(hp 30)", "(itemOnDie"}},
        {"data/objects/snare.mine", {"(detectType", "(damage"}},
        {"data/ai/hero.ai", {"(hearDist 120)", "(enemy \"ENEMY\")"}},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.file);
        const std::string text = ReadFile(out / e.file);
        for (const char* line : e.lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    // The chest's own hp replaced the standard one; the fighter has the reactions of a fight.
    EXPECT_EQ(ReadFile(out / "data/objects/box.chest").find("(hp 10)"), std::string::npos);
    EXPECT_TRUE(fs::exists(out / "data/models/hero/hero.mdf"));
    EXPECT_NE(ReadFile(out / "data/models/hero/hero.mdf").find("die"), std::string::npos);
    EXPECT_TRUE(fs::exists(out / "data/models/box/box.mdf"));
    // The figure: three bones, one picture per box, its event in its "hit" animation.
    EXPECT_NE(ReadFile(out / "data/models/brute/brute_skeleton.raw").find("BonesCount 3"), std::string::npos);
    for (const char* texture : {"brute_0.tga", "brute_1.tga", "brute_2.tga"})
        EXPECT_TRUE(fs::exists(out / "data/models/brute" / texture)) << texture;
    const std::string brute = ReadFile(out / "data/models/brute/brute.mdf");
    EXPECT_NE(brute.find("(sound 0 \"data\\sounds\\hit.wav\")"), std::string::npos) << brute;

    const std::vector<ToolFault> faults = {
        {"(actor \"data\\a.hero\" (hero 60))", "bad.actorgen"},
        {"(actor \"data\\a.hero\" (wings 2))", "unknown keyword \"wings\""},
        {"(definition \"data\\a.ai\" (standard 1))", "\"standard\" has no meaning"},
        // The second list's path leaves the directory: the first is not written either.
        {"(definition \"data\\a.ai\" (row a 1))\n(chest \"..\\..\\b.chest\" (row hp 1))", "refused path"},
        {"(actor \"data\\a.hero\" (model \"\\tmp\\a.mdf\" \"a\"))", "refused path"},
        {"(actor \"data\\a.hero\" (window inventory \"..\\a.win\"))", "window \"inventory\" refused"},
        {"(actor \"data\\a.hero\" (model \"data\\a.mdf\" \"a\") (body (box 1 1 1 0 0 0)))", "two boxes at least"},
        {"(actor \"data\\a.hero\" (model \"data\\a.mdf\" \"a\") (body (box 1 1 1 0 0 0) (ball 1)))", "only (box ...)"},
        {"(actor \"data\\a.hero\" (model \"data\\a.mdf\" \"a\") (body (box 1 1 1 0 0 0) (box 0 1 1 0 0 0)))",
         "positive size"},
        // An event of an animation the model lacks (a walker has no "die"): nothing is written.
        {"(definition \"data\\a.ai\" (row a 1))\n(actor \"data\\a.hero\" (model \"data\\a.mdf\" \"a\")"
         " (body (box 1 1 1 0 0 0) (box 1 1 1 0 0 0)) (event die \"(sound 0 \\\"a.wav\\\")\"))",
         "no animation \"die\""},
    };
    ExpectFaultsWriteNothing("actorgen", dir.path(), faults);
}

TEST(WorldRandomItemTool, ChildrenOfTheirOwnJoinTheStandardTreeOrNothingIsWritten)
{
    // Two definitions of the game's own: a sword under the standard tree's weapons, a purse at
    // the root; each is written under its parents with its rows.
    TempDir dir;
    const fs::path out = dir / "game";
    fs::create_directories(out);
    WriteFile(dir / "good.randitemgen", R"DESC((tree "data\items\tree.txt" (standard 0)
    (child "WEAPON HIT" SWORD1 (row probability 0) (row file "data\items\long.weapon"))
    (child "" BATTERY (row probability 0) (row quantity 25 25) (row file "data\items\purse.item"))))DESC");
    std::string output;
    ASSERT_EQ(RunTool("randitemgen", dir / "good.randitemgen", out, &output), 0) << output;
    const std::string tree = ReadFile(out / "data/items/tree.txt");
    const std::size_t hit = tree.find("(parent HIT"), sword = tree.find("(file \"data\\items\\long.weapon\")");
    ASSERT_NE(hit, std::string::npos) << tree;
    ASSERT_NE(sword, std::string::npos) << tree;
    EXPECT_LT(hit, sword) << "the sword lies under the hit weapons";
    EXPECT_NE(tree.find("(child BATTERY\n    (probability 0)\n    (quantity 25 25)"), std::string::npos) << tree;

    const std::vector<ToolFault> faults = {
        {"(tree \"data\\t.txt\" (standard 0) (child \"WEAPON BLUNT\" MACE (row probability 1)))",
         "no parent \"WEAPON BLUNT\" for MACE"},
        {"(tree \"data\\t.txt\" (standard 0) (child \"\" \"\" (row probability 1)))", "a child without a name"},
        {"(tree \"data\\t.txt\" (standard 0) (child \"\" GEM (probability 1)))", "a child holds only rows"},
    };
    ExpectFaultsWriteNothing("randitemgen", dir.path(), faults);
}

TEST(WorldQuestTool, TextsOfTheirOwnReplaceTheGeneratedOnes)
{
    TempDir dir;
    const fs::path out = dir / "game";
    fs::create_directories(out);
    WriteFile(dir / "good.questgen", R"((quest "data\quests\hunt.qst"
    (standard 0 hunt trader "" raider)
    (texts "data\local")
    (text hunt_task "Kill the raider." "Then come back."))
(dialog "data\dialogs\hello.dlg"
    (standard 0 hello trader "")
    (texts "data\local")
    (text hello "Good day.")))");
    std::string output;
    ASSERT_EQ(RunTool("questgen", dir / "good.questgen", out, &output), 0) << output;
    EXPECT_EQ(ReadFile(out / "data/local/hunt_task.txt"), "Kill the raider.|Then come back.");
    EXPECT_EQ(ReadFile(out / "data/local/hello.txt"), "Good day.");
    // The texts not given are the generated ones.
    EXPECT_NE(ReadFile(out / "data/local/hunt_glory.txt").find("hunt_glory"), std::string::npos);

    const std::vector<ToolFault> faults = {
        {"(quest \"data\\q.qst\" (standard 0 q a \"\" b) (texts \"data\\local\") (text q_tusk \"x\"))",
         "text \"q_tusk\" is none of the texts"},
        {"(dialog \"data\\d.dlg\" (standard 0 d a \"\") (text d))", "without a paragraph"},
    };
    ExpectFaultsWriteNothing("questgen", dir.path(), faults);
}

} // namespace
