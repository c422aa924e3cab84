// The game-state file: a generated file (one record of every tag, every list) read and written
// back, damaged files refused with the state untouched, the closing check line, and the file name
// that says which file the state in memory equals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "RootsUtil.h"
#include "game/save/GameState.h"
#include "tools/save/GameStateGenerator.h"

namespace {

std::string Slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(SaveGameStateFile, AGeneratedFileReadsBackWithEveryListAndWritesTheSameTextTwice)
{
    GameState state;
    std::string error;
    ASSERT_TRUE(state.ReadText(savegen::GenerateFile(savegen::StandardRows()), "standard", &error)) << error;

    ASSERT_EQ(state.Locations().size(), 2u);
    const LocationState* first = state.FindLocation("DATA\\locations\\FIRST.trn");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->traceObj, 2);
    EXPECT_FLOAT_EQ(first->cameraPosition.z, 30.0f);
    EXPECT_EQ(first->StaticRecords().size(), 5u);
    EXPECT_EQ(first->DynamicRecords().size(), savegen::RecordTags().size() - 5);
    EXPECT_EQ(first->rectsOnMapVis, (std::vector<std::int32_t>{0, 1, 5}));
    EXPECT_TRUE(state.FindLocation("data\\locations\\second.trn")->corpsesRemoved);

    ASSERT_EQ(state.Loaded().size(), 2u);
    EXPECT_STREQ(state.ActiveName(), "data\\locations\\first.trn");
    EXPECT_EQ(state.IsLoaded("data\\locations\\SECOND.trn"), 2);
    ASSERT_EQ(state.available.size(), 1u);
    EXPECT_EQ(state.available[0].file, "data\\locations\\first.trn");
    EXPECT_EQ(state.available[0].name, "First");
    EXPECT_EQ(state.available[0].biome.value_or(""), "forest");
    ASSERT_EQ(state.visited.size(), 1u);
    EXPECT_EQ(state.visited[0].value, 3);
    ASSERT_EQ(state.enemyProps.size(), 1u);
    EXPECT_TRUE(state.enemyProps[0]->once);
    EXPECT_FLOAT_EQ(state.enemyProps[0]->damageMax, 4.5f);
    EXPECT_NE(state.enemyProps[0]->energyType, 0u);
    EXPECT_FLOAT_EQ(state.enemyProps[0]->energyDamageFactor, 1.25f);
    ASSERT_NE(state.FindQuest("data\\quests\\hunt.qst"), nullptr);
    EXPECT_TRUE(state.FindQuest("data\\quests\\hunt.qst")->taken);
    EXPECT_FALSE(state.FindQuest("data\\quests\\hunt.qst")->done);
    ASSERT_NE(state.FindDialog("data\\dialogs\\hello.dlg"), nullptr);
    EXPECT_TRUE(state.FindDialog("data\\dialogs\\hello.dlg")->read);
    ASSERT_TRUE(state.portal0 && state.portal1);
    EXPECT_STREQ(state.portal1->PositionName(), "arrival");

    const std::string written = state.Text();
    GameState again;
    ASSERT_TRUE(again.ReadText(written, "written", &error)) << error;
    EXPECT_EQ(again.Text(), written);
    // The loaded names keep their order and mark; the available line keeps file, name, bio.
    EXPECT_NE(written.find("(loaded\n (+ \"data\\locations\\first.trn\")\n (- \"data\\locations\\second.trn\")\n)\n"),
              std::string::npos)
        << written;
    EXPECT_NE(written.find(" (av \"data\\locations\\first.trn\" \"First\" \"forest\")\n"), std::string::npos);
    EXPECT_NE(written.find("  (en en2)\n  (enDamInc 1.25)\n"), std::string::npos);
}

TEST(SaveGameStateFile, AKeptLocationIsFoundUnderEverySpellingOfItsPath)
{
    GameState state;
    std::string error;
    ASSERT_TRUE(state.ReadText(savegen::GenerateFile(savegen::StandardRows()), "standard", &error)) << error;
    const struct {
        const char* path;
        bool kept;  // the state of "data\locations\first.trn"
        int loaded; // its place in the loaded names (index + 1), 0: none
    } cases[] = {
        {"data\\locations\\first.trn", true, 1},
        {"data/locations/first.trn", true, 1},
        {"DATA\\Locations/FIRST.TRN", true, 1},
        {"data\\locations\\first.trn2", false, 0},
        {"data\\locations\\first", false, 0},
        {"data\\first.trn", false, 0},
        {"first.trn", false, 0},
    };
    const LocationState* first = state.FindLocation("data\\locations\\first.trn");
    ASSERT_NE(first, nullptr);
    for (const auto& c : cases) {
        EXPECT_EQ(state.FindLocation(c.path), c.kept ? first : nullptr) << c.path;
        EXPECT_EQ(state.IsLoaded(c.path), c.loaded) << c.path;
    }
    // The names are written as they were given.
    EXPECT_NE(state.Text().find("(+ \"data\\locations\\first.trn\")"), std::string::npos);
}

TEST(SaveGameStateFile, ANewStateWritesOnlyItsCheckLineAndReadsBackEmpty)
{
    GameState state;
    EXPECT_EQ(state.Text(), "(check 0 0)\n");
    GameState read;
    std::string error;
    EXPECT_TRUE(read.ReadText(state.Text(), "empty", &error)) << error;
    EXPECT_TRUE(read.Locations().empty());
}

TEST(SaveGameStateFile, EveryDamagedVariantIsRefusedWithAMessageAndTheStateKept)
{
    const std::string standard = savegen::GenerateFile(savegen::StandardRows());
    for (const savegen::Variant& variant : savegen::DamagedVariants(savegen::StandardRows())) {
        GameState state;
        std::string error;
        ASSERT_TRUE(state.ReadText(standard, "standard", &error)) << error;
        const std::string before = state.Text();
        error.clear();
        const bool read = state.ReadText(variant.text, "damaged", &error);
        if (variant.refused) {
            EXPECT_FALSE(read) << variant.name;
            EXPECT_FALSE(error.empty()) << variant.name;
            EXPECT_EQ(state.Text(), before) << variant.name;
        } else {
            EXPECT_TRUE(read) << variant.name << ": " << error;
        }
    }
}

TEST(SaveGameStateFile, AnyChangedByteIsRefused)
{
    const std::string file = savegen::GenerateFile(savegen::StandardRows());
    // A changed byte in the body, in the check line's numbers, and a byte added or dropped.
    for (std::size_t at = 0; at < file.size(); at += 13) {
        std::string changed = file;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        GameState state;
        std::string error;
        EXPECT_FALSE(state.ReadText(changed, "changed", &error)) << "byte " << at;
    }
    GameState state;
    EXPECT_FALSE(state.ReadText(" " + file, "longer", nullptr));
    EXPECT_FALSE(state.ReadText(file.substr(1), "shorter", nullptr));
}

TEST(SaveGameStateFile, AFileWithoutTheCheckLineReadsAsThePlainFormatWithItsOwnListsOnly)
{
    // The plain format, as other writers make it: the same lists, no closing check line. It reads
    // to the same state as the sealed file. Without the check line nothing else may stand at the
    // top (a damaged check line among it); with one it must match.
    const std::string body = savegen::GenerateBody(savegen::StandardRows());
    GameState sealed, plain;
    std::string error;
    ASSERT_TRUE(sealed.ReadText(body + savegen::CheckLine(body), "sealed", &error)) << error;
    ASSERT_TRUE(plain.ReadText(body, "plain", &error)) << error;
    EXPECT_EQ(plain.Text(), sealed.Text());
    const std::string check = savegen::CheckLine(body);
    const struct {
        const char* name;
        std::string text;
    } refused[] = {
        {"an unknown list", body + "(notes 1 2)\n"},
        {"a damaged key of the check line", body + "(cheek" + check.substr(6)},
        {"a word outside the lists", body + "stray\n"},
        {"a check line not at the end", body + check + "(loaded)\n"},
        {"a check line cut short", body + check.substr(0, check.size() - 1)},
        {"a check line of another body", body + "(trnsVis)\n" + check},
    };
    for (const auto& c : refused) {
        GameState state;
        ASSERT_TRUE(state.ReadText(body, "before", &error));
        const std::string before = state.Text();
        error.clear();
        EXPECT_FALSE(state.ReadText(c.text, "damaged", &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_EQ(state.Text(), before) << c.name;
    }
}

TEST(SaveGameStateFile, ABadTagAndAnIndexPastTheGridAreSkippedNotFatal)
{
    GameState state;
    std::string error;
    for (const savegen::Variant& variant : savegen::DamagedVariants(savegen::StandardRows())) {
        if (variant.refused) continue;
        ASSERT_TRUE(state.ReadText(variant.text, "variant", &error)) << variant.name << ": " << error;
        if (variant.name == "a bad tag") {
            EXPECT_EQ(state.FindLocation("data\\locations\\first.trn")->DynamicRecords().size(),
                      savegen::RecordTags().size() - 6);
        }
        if (variant.name == "a name holding a quote") {
            EXPECT_EQ(state.available[0].name, "Fi\"rst");
        }
    }
}

class SaveGameStateFiles : public ::testing::Test {
protected:
    testutil::ScopedRoots roots;
};

TEST_F(SaveGameStateFiles, AFailedReadDoesNotClaimTheFileAndAFailedWriteKeepsTheName)
{
    std::filesystem::create_directories(roots.Game("save"));
    const auto native = roots.Game("save/game.sav");
    const std::string file = savegen::GenerateFile(savegen::StandardRows());
    // A damaged file first: refused, and the name is not taken.
    std::ofstream(native, std::ios::binary) << file.substr(0, file.size() / 2);
    GameState state;
    std::string error;
    EXPECT_FALSE(state.Read("save\\game.sav", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(state.FileName().has_value());
    // Mended on disk: the same path now reads (it is not taken as the file in memory).
    std::ofstream(native, std::ios::binary | std::ios::trunc) << file;
    ASSERT_TRUE(state.Read("save\\game.sav", &error)) << error;
    EXPECT_EQ(state.Locations().size(), 2u);
    EXPECT_EQ(state.FileName().value_or(""), "save\\game.sav");
    EXPECT_FALSE(state.Read("save\\none.sav", &error));
    EXPECT_EQ(state.Locations().size(), 2u);

    // A write that cannot happen: false, the old name kept, nothing left behind.
    EXPECT_FALSE(state.Write("save\\missing\\other.sav", &error));
    EXPECT_FALSE(state.Write("..\\outside.sav", &error));
    EXPECT_EQ(state.FileName().value_or(""), "save\\game.sav");
    // A committed write takes the name; reading it then returns at once, the state as it is.
    ASSERT_TRUE(state.Write("save\\copy.sav", &error)) << error;
    EXPECT_EQ(state.FileName().value_or(""), "save\\copy.sav");
    EXPECT_EQ(Slurp(roots.Game("save/copy.sav")), state.Text());
    state.visited.clear();
    EXPECT_TRUE(state.Read("SAVE\\COPY.SAV", &error));
    EXPECT_TRUE(state.visited.empty());
    for (const auto& entry : std::filesystem::directory_iterator(roots.Game("save")))
        EXPECT_EQ(entry.path().filename().string().find(".kesh-tmp"), std::string::npos) << entry.path();
}

} // namespace
