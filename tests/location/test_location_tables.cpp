// The texture, group, ground-type and cell-model tables of a location and their matching.
#include <gtest/gtest.h>

#include "core/math/Random.h"
#include "location/Location.h"

namespace {

// Fills the tables of a bare Location by hand and checks what its lookups give back. Adding a
// texture also makes its group entries, and the matching functions choose among the entries that
// fit four corner codes, by weight or by stepping on from a given one, turning an entry where
// needed. Tests that look at UVs or layers create a grid first, since those results land in its
// cells.
TEST(LocationTables, TextureTableHoldsAtMostTwoThousandEntries)
{
    Location loc;
    for (int i = 0; i < Location::kMaxTextures; ++i) ASSERT_NE(loc.AddTexture("t", 1, 1, 1, 1, 100), nullptr);
    EXPECT_EQ(loc.AddTexture("t", 1, 1, 1, 1, 100), nullptr);
    EXPECT_EQ(loc.textures.size(), 2000u);
}

TEST(LocationTables, TexturesCreateTheirGroupsAndKeepExistingTexts)
{
    Location loc;
    // Set before AddTexture, whose corner codes 10 and 20 belong to groups 0 and 1: the missing
    // group 0 is created without a text, while group 1 must keep this one.
    loc.SetGroupTexture("kept", 1, false);
    loc.AddTexture("t", 10, 10, 20, 0, 100);
    ASSERT_NE(loc.FindGroupTexture(0), nullptr);
    EXPECT_FALSE(loc.FindGroupTexture(0)->text);
    EXPECT_EQ(*loc.FindGroupTexture(1)->text, "kept");
    EXPECT_EQ(loc.textureGroups.size(), 2u);
    loc.SetActiveGroupTexture(1);
    EXPECT_EQ(loc.activeCodeBase, 10);
    loc.SetActiveGroupTexture(7);
    EXPECT_EQ(loc.activeGroup, 1) << "an unknown group changes nothing";
}

TEST(LocationTables, WeightsDecideTheRandomChoice)
{
    Location loc;
    TerrainTexture* light = loc.AddTexture("light", 4, 4, 4, 4, 100);
    loc.AddTexture("heavy", 4, 4, 4, 4, 300);
    const int pattern[4] = {4, 4, 4, 4};
    int lightCount = 0;
    for (int i = 0; i < 4000; ++i)
        if (loc.MatchTexture(0, pattern, nullptr, false) == light) ++lightCount;
    // Weights of 100 and 300 give the light texture a quarter of the 4000 draws, about 1000; the
    // margin of 150 is over five standard deviations, so chance alone hardly fails it.
    EXPECT_NEAR(lightCount, 1000, 150);
}

TEST(LocationTables, NextAndPreviousCandidatesWrapAround)
{
    Location loc;
    TerrainTexture* a = loc.AddTexture("a", 2, 2, 2, 2, 100);
    TerrainTexture* b = loc.AddTexture("b", 2, 2, 2, 2, 100);
    const int pattern[4] = {2, 2, 2, 2};
    EXPECT_EQ(loc.MatchTexture(0, pattern, b->texture, false), a);
    EXPECT_EQ(loc.MatchTexture(0, pattern, a->texture, true), b);
    EXPECT_EQ(loc.MatchTexture(0, pattern, a->texture, false), b);
}

TEST(LocationTables, PatternIsFoundInItsRotation)
{
    Location loc;
    loc.CreateGrid(1, 1, 10.0f, 10.0f, 0.5f);
    TerrainTexture* t = loc.AddTexture("t", 20, 20, 5, 5, 100);
    // The entry's corners 20, 20, 5, 5 shifted by two give this pattern, hence orientation 2
    // below.
    const int pattern[4] = {5, 5, 20, 20};
    int orientation = -1;
    EXPECT_EQ(loc.FindTexture(pattern, loc.grid.Cell(0), 1, &orientation, nullptr, false), t);
    EXPECT_EQ(orientation, 2);
    LocationCell reference;
    reference.SetLayerUV(0, 2);
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(loc.grid.Cell(0)->layerUV[1][i], reference.layerUV[0][i]);
}

TEST(LocationTables, CellModelsMatchRelativeLevelsInFourRotations)
{
    Location loc;
    const CellModelEntry* e = loc.AddCellModelEntry("m.mdl", 1, 1, 1, 0, 0, 0, 0, 0, nullptr);
    const int levels[4] = {3, 4, 4, 3}; // relative (0, 1, 1, 0)
    int rotation = -1;
    EXPECT_EQ(loc.FindCellModelEntry(1, levels, 0, &rotation), e);
    // With the lowest level, 3, taken off, corner k matches the entry's 1, 1, 0, 0 at (k + 3) % 4.
    EXPECT_EQ(rotation, 3);
    EXPECT_EQ(loc.FindCellModelEntry(2, levels, 0, &rotation), nullptr) << "another kind";
    EXPECT_EQ(loc.FindCellModelEntry(1, levels, 1, &rotation), nullptr) << "another pattern kind";
}

TEST(LocationTables, BrushPageKeepsTheLastDigit)
{
    Location loc;
    const struct {
        // A page holds the codes ending in 1 to 0, so 20 is the tenth of its page and becomes 30
        // on page 2; -1 stays as it is.
        int code, expected;
    } cases[] = {{17, 27}, {20, 30}, {-1, -1}};
    for (const auto& c : cases) {
        loc.editorState.brushCode = c.code;
        loc.SetBrushPage(2);
        EXPECT_EQ(loc.editorState.brushCode, c.expected);
        EXPECT_EQ(loc.editorState.brushPage, 20);
    }
}

TEST(LocationTables, UnknownGroundTypeCodeCreatesAGroundEntry)
{
    Location loc;
    GroundTypeEntry* e = loc.GetGroundTypeEntry(42);
    EXPECT_EQ(e->kind, 0);
    EXPECT_FALSE(e->text);
    loc.GetGroundTypeEntry(7);
    EXPECT_EQ(loc.groundTypes.front().code, 7) << "kept sorted by code";
    EXPECT_EQ(loc.FindGroundTypeEntry(8), nullptr);
}

TEST(LocationTables, CellTexturesFollowTheCornerCodes)
{
    Location loc;
    loc.CreateGrid(1, 1, 10.0f, 10.0f, 0.5f);
    TerrainTexture* base = loc.AddTexture("base", 10, 10, 10, 10, 100);
    TerrainTexture* top = loc.AddTexture("top", 0, 0, 20, 20, 100);
    const int codes[4] = {10, 10, 20, 20};
    for (int k = 0; k < 4; ++k) loc.grid.Vertex(loc.grid.Cell(0)->corner[k])->terrainCode = codes[k];
    loc.RefreshCellTextures(0, 0, false);
    EXPECT_EQ(loc.grid.Cell(0)->layerEntry[0], base);
    EXPECT_EQ(loc.grid.Cell(0)->layerEntry[1], top);
    EXPECT_EQ(loc.grid.Cell(0)->layerEntry[2], nullptr);
    // All corners now share code 10, so the second layer filled above has to be cleared again.
    loc.SetAllVertexValues(10, false);
    EXPECT_EQ(loc.grid.Cell(0)->layerEntry[1], nullptr) << "one code, one layer";
}

} // namespace
