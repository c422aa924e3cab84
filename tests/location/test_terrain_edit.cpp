// Terrain editing: vertex levels choosing cell models, ramps of sub-step marks and the brushes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "LocationTestUtil.h"
#include "location/Location.h"
#include "scene/MdlMesh.h"
#include "tools/location/LocationGenerator.h"

namespace {

using loctest::GameDir;

constexpr float kEdge = 0.45399f; // cos(0.35 pi): the cosine falloff at the brush edge

std::unique_ptr<Location> EditGrid(int w, int h)
{
    auto loc = std::make_unique<Location>();
    EXPECT_TRUE(loc->CreateGrid(w, h, 10.0f, 10.0f, 0.5f)); // height step 5
    return loc;
}

int Index(const Location& loc, int column, int row) { return row * (loc.grid.Width() + 1) + column; }

void SetLevels(Location& loc, std::initializer_list<std::pair<int, int>> columnRows, int level)
{
    for (auto [c, r] : columnRows) loc.grid.VertexAt(c, r)->level = static_cast<std::int8_t>(level);
}

// The sub-step marks of the block of vertices from (c0, r0), row by row.
std::vector<int> Marks(Location& loc, int c0, int r0, int size)
{
    std::vector<int> out;
    for (int r = r0; r < r0 + size; ++r)
        for (int c = c0; c < c0 + size; ++c) out.push_back(loc.grid.VertexAt(c, r)->subStep);
    return out;
}

std::vector<int> AllMarks(Location& loc) { return Marks(loc, 0, 0, loc.grid.Width() + 1); }

TEST(TerrainEdit, BrushWeightsFollowShapeRadiusAndFalloff)
{
    auto loc = EditGrid(8, 8);
    struct Case {
        int shape, radius, smooth, dx, dz, result;
        float weight;
    };
    // clang-format off
    const Case cases[] = {
        // radius 0: the centre only, whatever the shape
        {1, 0, 2, 0, 0, 1, 1.0f}, {1, 0, 2, 1, 0, 0, 0.0f}, {2, 0, 2, 1, 0, 0, 0.0f},
        {4, 0, 2, 1, 0, 0, 0.0f}, {8, 0, 2, 0, 1, 0, 0.0f},
        // a circle of radius 1 takes the four neighbours (1 < 1.2), not the diagonals (1.414)
        {2, 1, 2, 1, 0, 2, kEdge}, {2, 1, 2, 0, -1, 2, kEdge}, {2, 1, 2, 1, 1, 0, 0.0f},
        // the square's corner multiplies both falloffs
        {1, 2, 2, 2, 2, 2, kEdge * kEdge}, {1, 2, 2, 3, 0, 0, 0.0f},
        // rows and columns keep to their line
        {4, 2, 2, -2, 0, 2, kEdge}, {4, 2, 2, 0, 1, 0, 0.0f}, {8, 2, 2, 0, 2, 2, kEdge}, {8, 2, 2, 1, 0, 0, 0.0f},
        // flat falloff: every brush vertex weighs 1
        {2, 2, 1, 2, 0, 2, 1.0f}, {1, 2, 0, 2, 2, 2, 1.0f},
        // a shape code that is none of the four takes the centre only
        {3, 2, 2, 1, 0, 0, 0.0f},
    };
    // clang-format on
    for (const Case& c : cases) {
        loc->editorState.brushShape = c.shape;
        loc->editorState.brushSize = c.radius;
        loc->editorState.brushSmooth = c.smooth;
        float w = -1.0f;
        EXPECT_EQ(loc->BrushWeight(4 + c.dx, 4 + c.dz, 4, 4, &w), c.result)
            << "shape " << c.shape << " radius " << c.radius << " at " << c.dx << "," << c.dz;
        EXPECT_NEAR(w, c.weight, 1e-4f) << "shape " << c.shape << " at " << c.dx << "," << c.dz;
    }
}

TEST(TerrainEdit, RaiseScalesByWeightAndTiltsTheNormalsAround)
{
    auto loc = EditGrid(6, 6);
    loc->editorState.brushShape = 2;
    loc->editorState.brushSize = 1;
    loc->editorState.brushSmooth = 2;
    // Without a selected vertex nothing happens.
    loc->RaiseBrush(10.0f, false);
    for (const LocationVertex& v : loc->grid.vertices) ASSERT_FLOAT_EQ(v.position.y, 0.0f);

    loc->editorState.selectedVertex = Index(*loc, 3, 3);
    loc->RaiseBrush(10.0f, false);
    EXPECT_FLOAT_EQ(loc->grid.VertexAt(3, 3)->position.y, 10.0f);
    EXPECT_NEAR(loc->grid.VertexAt(2, 3)->position.y, 10.0f * kEdge, 1e-3f);
    EXPECT_NEAR(loc->grid.VertexAt(3, 4)->position.y, 10.0f * kEdge, 1e-3f);
    EXPECT_FLOAT_EQ(loc->grid.VertexAt(2, 2)->position.y, 0.0f);
    // The diagonal vertex was not raised but stands on a slope now: its normal leans away.
    const Vector3& n = loc->grid.VertexAt(2, 2)->normal;
    EXPECT_LT(n.x, -0.01f);
    EXPECT_LT(n.z, -0.01f);
    // The cells around follow their corners.
    EXPECT_FLOAT_EQ(loc->grid.CellAtColumnRow(2, 2)->floor[2].y, 10.0f);
    // The brush settings are back after the normals were computed over a larger square.
    EXPECT_EQ(loc->editorState.brushShape, 2);
    EXPECT_EQ(loc->editorState.brushSize, 1);
}

TEST(TerrainEdit, FlattenStopsAtTheHeightAndMovesPartWayByWeight)
{
    auto loc = EditGrid(6, 6);
    loc->editorState.brushShape = 2;
    loc->editorState.brushSize = 1;
    loc->editorState.brushSmooth = 2;
    loc->editorState.brushFlattenHeight = 4.0f;
    loc->editorState.selectedVertex = Index(*loc, 3, 3);
    for (LocationVertex& v : loc->grid.vertices) v.basePosition.y = 10.0f;
    loc->FlattenBrush(-8.0f, false); // the sign of the step is ignored
    EXPECT_FLOAT_EQ(loc->grid.VertexAt(3, 3)->basePosition.y, 4.0f);
    EXPECT_NEAR(loc->grid.VertexAt(4, 3)->basePosition.y, 10.0f - 8.0f * kEdge, 1e-3f);
    EXPECT_FLOAT_EQ(loc->grid.VertexAt(4, 4)->basePosition.y, 10.0f);
    // From below the vertices move up.
    for (LocationVertex& v : loc->grid.vertices) v.basePosition.y = 0.0f;
    loc->FlattenBrush(1.0f, false);
    EXPECT_FLOAT_EQ(loc->grid.VertexAt(3, 3)->basePosition.y, 1.0f);
    EXPECT_FLOAT_EQ(loc->grid.VertexAt(3, 3)->position.y, 1.0f);
}

TEST(TerrainEdit, PaintTakesEachVertexWithItsWeightAsChance)
{
    auto loc = EditGrid(8, 8);
    loc->editorState.selectedVertex = Index(*loc, 4, 4);
    loc->editorState.brushSize = 2;
    struct Case {
        int shape, smooth, dx, dz;
        double chance;
    };
    const Case cases[] = {
        {2, 1, 2, 0, 1.0},                                // flat: always
        {2, 2, 0, 0, 1.0},                                // the centre: always
        {2, 2, 2, 0, kEdge},                              // circle edge: about 45 percent
        {1, 2, 2, 2, static_cast<double>(kEdge) * kEdge}, // square corner: about 21 percent
    };
    std::srand(1234);
    for (const Case& c : cases) {
        loc->editorState.brushShape = c.shape;
        loc->editorState.brushSmooth = c.smooth;
        const int trials = 2000;
        int painted = 0;
        for (int i = 0; i < trials; ++i) {
            loc->grid.VertexAt(4 + c.dx, 4 + c.dz)->terrainCode = 1;
            loc->PaintBrushValue(7, false);
            painted += loc->grid.VertexAt(4 + c.dx, 4 + c.dz)->terrainCode == 7;
        }
        EXPECT_NEAR(static_cast<double>(painted) / trials, c.chance, 0.04) << c.shape << " " << c.dx << "," << c.dz;
        // A vertex outside the brush is never painted.
        EXPECT_EQ(loc->grid.VertexAt(0, 0)->terrainCode, 1);
    }
}

TEST(TerrainEdit, LevelChangeChoosesTheCellModelOfTheKey)
{
    GameDir game;
    const Vector3 quad[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    testutil::WriteFile(game / "cliff.mdl", WriteMdl2({MakeQuadSubMesh("model", quad, Vector3(0, 0, 1))}));
    auto loc = EditGrid(2, 2);
    loc->AddCellModelEntry("cliff.mdl", 3, 0, 0, 0, 1, 0, 0, 0, nullptr);

    loc->ChangeVertexLevel(Index(*loc, 1, 1), 1, 3, false);
    EXPECT_EQ(loc->grid.VertexAt(1, 1)->level, 1);
    EXPECT_EQ(loc->grid.VertexAt(1, 1)->extra, 3);
    EXPECT_FLOAT_EQ(loc->grid.VertexAt(1, 1)->position.y, 5.0f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(loc->grid.Cell(i)->model) << "cell " << i;
        EXPECT_EQ(loc->grid.Cell(i)->highestLevel, 1);
    }
    // A key with no entry for the pattern removes the models.
    loc->ChangeVertexLevel(Index(*loc, 1, 1), 0, 5, false);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(loc->grid.Cell(i)->model) << "cell " << i;
    // Levels wrap at 8 bits; an index outside the grid does nothing.
    loc->grid.VertexAt(0, 0)->level = 127;
    loc->ChangeVertexLevel(0, 1, 0, false);
    EXPECT_EQ(loc->grid.VertexAt(0, 0)->level, -128);
    loc->ChangeVertexLevel(-1, 1, 0, false);
    loc->ChangeVertexLevel(loc->grid.VertexCount(), 1, 0, false);
}

// A generated location whose slope mesh is the editor's cell-model set of a key: a vertex raised
// one or two levels with that key, and a ramp made with it, keep cell models around them; the
// location's own vertices carry the key. Without the key the same edits leave the cells bare.
TEST(TerrainEdit, AGeneratedEditorSlopeSetFitsLevelsAndRampsOfItsKey)
{
    for (const bool keyed : {true, false}) {
        GameDir game;
        LocationDescription d = loctest::FlatDescription(8, 8);
        d.slopeMesh = "data\\locations\\t\\slope.mdl";
        d.slopeTexture = "rock";
        if (keyed) d.slopeKey = 1;
        auto loc = loctest::LoadGenerated(d);
        ASSERT_NE(loc, nullptr);
        EXPECT_EQ(loc->grid.VertexAt(4, 4)->extra, keyed ? 1 : 0);
        auto modelsAround = [&](int column, int row) {
            int n = 0;
            for (int t = row - 1; t <= row; ++t)
                for (int u = column - 1; u <= column; ++u) n += loc->grid.CellAtColumnRow(u, t)->model ? 1 : 0;
            return n;
        };
        for (int level = 1; level <= 2; ++level) {
            loc->ChangeVertexLevel(Index(*loc, 2, 2), 1, 1, false);
            EXPECT_EQ(modelsAround(2, 2), keyed ? 4 : 0) << "level " << level << (keyed ? " keyed" : " bare");
        }
        // A straight ramp up to the raised row 6.
        for (int c = 4; c <= 6; ++c) loc->ChangeVertexLevel(Index(*loc, c, 6), 1, 1, false);
        loc->MakeRamp(Index(*loc, 5, 5), 1, false);
        ASSERT_EQ(loc->grid.VertexAt(5, 5)->subStep, 2) << "the ramp is made";
        EXPECT_EQ(modelsAround(5, 5), keyed ? 4 : 0) << (keyed ? "keyed" : "bare");
    }
}

// The editor's set alone: the location's own steps (here one of three levels, for which the set
// has no pattern) stay sloping ground, while a level the editor raises with the key gets its models.
TEST(TerrainEdit, AnEditorOnlySlopeSetLeavesTheLocationsStepsBare)
{
    GameDir game;
    LocationDescription d = loctest::FlatDescription(8, 8);
    d.slopeMesh = "data\\locations\\t\\slope.mdl";
    d.slopeTexture = "rock";
    d.slopeKey = 1;
    d.slopeEditorOnly = true;
    GeneratedRect hill;
    hill.x0 = 0, hill.z0 = 0, hill.x1 = 8, hill.z1 = 0, hill.value = 3;
    d.levels.push_back(hill);
    auto loc = loctest::LoadGenerated(d);
    ASSERT_NE(loc, nullptr);
    for (int u = 0; u < 8; ++u) EXPECT_EQ(loc->grid.CellAtColumnRow(u, 0)->model, nullptr) << "step cell " << u;
    loc->ChangeVertexLevel(Index(*loc, 4, 4), 1, 1, false);
    int n = 0;
    for (int t = 3; t <= 4; ++t)
        for (int u = 3; u <= 4; ++u) n += loc->grid.CellAtColumnRow(u, t)->model ? 1 : 0;
    EXPECT_EQ(n, 4);
}

TEST(TerrainEdit, StraightRampMarksItsBlock)
{
    auto loc = EditGrid(4, 4);
    SetLevels(*loc, {{1, 1}, {1, 2}, {1, 3}}, 1); // the -x column stands one level higher
    ASSERT_TRUE(loc->MakeRamp(Index(*loc, 2, 2), 0, false));
    // clang-format off
    const std::vector<int> expected = {
        4, 0, 0,
        4, 2, 1,
        4, 0, 0,
    };
    // clang-format on
    EXPECT_EQ(Marks(*loc, 1, 1, 3), expected);
    EXPECT_EQ(loc->grid.VertexAt(0, 0)->subStep, -1);
    EXPECT_FLOAT_EQ(loc->grid.VertexAt(2, 2)->position.y, 2.5f); // lifted half a level

    // Clearing from any vertex of the ramp clears all of it, and the lifted vertex comes down
    // even though no cell-model key was used.
    loc->ClearRamp(Index(*loc, 3, 3), false);
    for (int m : AllMarks(*loc)) EXPECT_EQ(m, -1);
    EXPECT_FLOAT_EQ(loc->grid.VertexAt(2, 2)->position.y, 0.0f);
}

TEST(TerrainEdit, CornerRampSpansFourByFour)
{
    auto loc = EditGrid(6, 6);
    SetLevels(*loc, {{2, 2}, {3, 2}, {4, 2}, {2, 3}, {2, 4}}, 1); // -x column and -z row high
    ASSERT_TRUE(loc->MakeRamp(Index(*loc, 3, 3), 0, false));
    // clang-format off
    const std::vector<int> expected = {
        4, 4, 4, 0,
        4, 3, 2, 0,
        4, 2, 1, 0,
        0, 0, 0, -1, // the far corner keeps its own mark
    };
    // clang-format on
    EXPECT_EQ(Marks(*loc, 2, 2, 4), expected);
    EXPECT_FLOAT_EQ(loc->grid.VertexAt(3, 3)->position.y, 3.75f); // three quarters of a level
}

TEST(TerrainEdit, RefusedRampsChangeNothing)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> high;
        int presetColumn, presetRow, presetMark;
        int vertexColumn, vertexRow;
        const char* why; // in the reason the editor tells
    };
    const Case cases[] = {
        {"opposite high sides", {{1, 2}, {3, 2}}, -1, -1, 0, 2, 2, "on both sides are higher"},
        {"no high neighbour", {{1, 1}}, -1, -1, 0, 2, 2, "not beside the step"},
        {"a second level step", {{1, 1}, {1, 2}, {1, 3}, {3, 3}}, -1, -1, 0, 2, 2, "differ by more than one"},
        {"a mark of another ramp in the way", {{1, 1}, {1, 2}, {1, 3}}, 3, 2, 2, 2, 2, "a ramp already there"},
        {"vertex on the border", {{0, 1}}, -1, -1, 0, 0, 2, "on the edge"},
        {"corner block leaving the grid", {{2, 2}, {3, 2}, {4, 2}, {2, 3}, {2, 4}}, -1, -1, 0, 3, 3, "past the edge"},
        {"flat ground", {}, -1, -1, 0, 2, 2, "no level step"},
    };
    for (const Case& c : cases) {
        auto loc = EditGrid(4, 4);
        for (auto [x, z] : c.high) loc->grid.VertexAt(x, z)->level = 1;
        if (c.what == std::string("a second level step")) loc->grid.VertexAt(3, 3)->level = 2;
        if (c.presetColumn >= 0)
            loc->grid.VertexAt(c.presetColumn, c.presetRow)->subStep = static_cast<std::int8_t>(c.presetMark);
        const std::vector<int> before = AllMarks(*loc);
        const char* why = nullptr;
        EXPECT_FALSE(loc->MakeRamp(Index(*loc, c.vertexColumn, c.vertexRow), 0, false, &why)) << c.what;
        EXPECT_EQ(AllMarks(*loc), before) << c.what;
        ASSERT_NE(why, nullptr) << c.what;
        EXPECT_NE(std::string(why).find(c.why), std::string::npos) << c.what << ": " << why;
    }
}

TEST(TerrainEdit, BrushLevelsClearRampsFirst)
{
    auto loc = EditGrid(6, 6);
    SetLevels(*loc, {{2, 2}, {2, 3}, {2, 4}}, 1);
    ASSERT_TRUE(loc->MakeRamp(Index(*loc, 3, 3), 0, false));
    loc->editorState.brushShape = 2;
    loc->editorState.brushSize = 0;
    loc->editorState.selectedVertex = Index(*loc, 4, 3); // the ramp's foot
    loc->ChangeBrushLevel(2, 0, false);
    EXPECT_EQ(loc->grid.VertexAt(4, 3)->level, 2);
    for (int m : AllMarks(*loc)) EXPECT_EQ(m, -1);
    // SetBrushLevel brings a flat brush to the level.
    loc->editorState.brushSize = 1;
    loc->editorState.brushSmooth = 1;
    loc->SetBrushLevel(-3, 0, false);
    EXPECT_EQ(loc->grid.VertexAt(4, 3)->level, -3);
    EXPECT_EQ(loc->grid.VertexAt(5, 3)->level, -3);
    EXPECT_EQ(loc->grid.VertexAt(5, 4)->level, 0);
    EXPECT_FLOAT_EQ(loc->grid.VertexAt(3, 3)->position.y, -15.0f);
}

} // namespace
