// Bridge definitions: the keywords, the footprint grid and its limits, the sub-mesh animations
// of the deck, and definitions that cannot be read.
#include <gtest/gtest.h>

#include "LocationTestUtil.h"
#include "core/engine/ScriptDraw.h"
#include "location/BridgeType.h"
#include "location/GroundType.h"
#include "scene/MdlMesh.h"

namespace {

using loctest::GameDir;

// Writes the definition text into the game directory and loads it.
bool LoadText(const GameDir& game, BridgeType& type, const std::string& text, const char* path = "b.bridge")
{
    // The text is written first and then loaded under the same path. Calls that keep the default
    // path overwrite one file, so each load sees just its own text.
    testutil::WriteFile(game / path, text);
    return type.Load(path);
}

TEST(BridgeType, KeywordsFillTheType)
{
    GameDir game;
    BridgeType type;
    // Load returns true even though the text holds a keyword it does not know, (whatever 1 2 3):
    // such an entry is passed over. Where a keyword comes twice, as with name, the later value
    // stands.
    ASSERT_TRUE(LoadText(game, type,
                         "(name \"old\")\n(name \"stone bridge\")  # a keyword met twice replaces the first\n"
                         "(model \"deck.mdl\")\n(size 2 3  1 6  2 3  1 5)\n(pillar 1 \"pillar.mdl\")\n"
                         "(pillarBase 2 \"base.mdl\")\n(roof \"roof.mdl\")\n(mapTexture \"map_bridge\")\n"
                         "(mapColor 1 0.5 0 1)\n(groundType \"metal\")\n(whatever 1 2 3)\n"));
    EXPECT_EQ(type.filePath, "b.bridge");
    EXPECT_EQ(type.name, "stone bridge");
    EXPECT_EQ(type.model, "deck.mdl");
    ASSERT_EQ(type.sizeX, 2);
    ASSERT_EQ(type.sizeZ, 3);
    // Row by row: z outer, x inner.
    const int expected[3][2] = {{1, 6}, {2, 3}, {1, 5}};
    // After the two sizes, the values 1 6, 2 3 and 1 5 are the rows z = 0, 1 and 2. The table is
    // therefore indexed [z][x], while Kind takes x first.
    for (int z = 0; z < 3; ++z)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(type.Kind(x, z), expected[z][x]) << x << "," << z;
    // Outside the footprint, on either side, Kind answers 0 instead of reading beyond the array.
    EXPECT_EQ(type.Kind(2, 0), 0);
    EXPECT_EQ(type.Kind(-1, 0), 0);
    EXPECT_EQ(type.oddX, 0);
    EXPECT_EQ(type.oddZ, 1);
    EXPECT_EQ(type.pillarCount, 1);
    EXPECT_EQ(type.pillarModel, "pillar.mdl");
    EXPECT_EQ(type.pillarBaseSteps, 2);
    EXPECT_EQ(type.pillarBaseModel, "base.mdl");
    EXPECT_EQ(type.roofModel, "roof.mdl");
    EXPECT_EQ(type.mapTexture, "map_bridge");
    EXPECT_EQ(type.mapColour, PackColor(1.0f, 0.5f, 0.0f, 1.0f));
    // The definition says \"metal\" in lower case; names of ground types are matched without
    // regard to case.
    EXPECT_EQ(type.groundType, GroundTypeFromName("METAL"));
    EXPECT_FALSE(type.hasSubMeshAnims);
}

TEST(BridgeType, FootprintsOutsideTheLimitsAreEmpty)
{
    GameDir game;
    struct Case {
        const char* size;
        int sizeX, sizeZ;
    };
    // A malformed size is not a failed load: Load still returns true and the footprint is left 0 x
    // 0. In the first row 2 x 3 needs six values and has five. The limits themselves, 6 and 9, are
    // allowed.
    const Case cases[] = {
        {"(size 2 3 1 1 1 1 1)", 0, 0},            // one value short
        {"(size 7 1 1 1 1 1 1 1 1)", 0, 0},        // more than 6 along x
        {"(size 1 10 1 1 1 1 1 1 1 1 1 1)", 0, 0}, // more than 9 along z
        {"(size -1 2 1 1)", 0, 0},
        {nullptr, 6, 9},                                      // the largest footprint, filled below
        {"(size 3 3 1 1 1 1 1 1 1 1 1)\n(size 2 2 1)", 0, 0}, // a second, malformed size empties the first
        {"(size 0 0)", 0, 0},
    };
    std::string largest = "(size 6 9";
    for (int i = 0; i < 6 * 9; ++i) largest += " 4";
    largest += ")";
    for (const Case& c : cases) {
        const std::string text = c.size ? c.size : largest;
        BridgeType type;
        ASSERT_TRUE(LoadText(game, type, text)) << text;
        EXPECT_EQ(type.sizeX, c.sizeX) << text;
        EXPECT_EQ(type.sizeZ, c.sizeZ) << text;
        // Looks at the far corner: Kind(5, 8) must be 4 for the largest footprint, which shows
        // that its last value was stored. For an empty one this asks for Kind(-1, -1), which is 0.
        EXPECT_EQ(type.Kind(c.sizeX - 1, c.sizeZ - 1), c.sizeX ? 4 : 0) << text;
    }
}

TEST(BridgeType, PillarModelsOnlyForPositiveCounts)
{
    GameDir game;
    BridgeType type;
    ASSERT_TRUE(LoadText(game, type, "(pillar 0 \"ignored.mdl\")\n(pillarBase -1 \"ignored.mdl\")"));
    EXPECT_EQ(type.pillarCount, 0);
    EXPECT_FALSE(type.pillarModel);
    // The step count is kept as written, -1, but without a positive count the model named beside
    // it is ignored.
    EXPECT_EQ(type.pillarBaseSteps, -1);
    EXPECT_FALSE(type.pillarBaseModel);
    // Step counts are bytes: a huge number is the largest byte, not what it would wrap to.
    ASSERT_TRUE(LoadText(game, type, "(pillarBase 300 \"base.mdl\")"));
    // Loading again into the same type starts afresh. Cut to a byte, 300 would become 300 - 256 =
    // 44; it is held at 127 instead.
    EXPECT_EQ(type.pillarBaseSteps, 127);
}

TEST(BridgeType, SubMeshAnimationsFollowTheDeckMesh)
{
    GameDir game;
    const Vector3 quad[4] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    testutil::WriteFile(game / "deck.mdl", WriteMdl2({MakeQuadSubMesh("planks", quad, Vector3(0, 1, 0)),
                                                      MakeQuadSubMesh("rails", quad, Vector3(0, 1, 0))}));
    BridgeType type;
    ASSERT_TRUE(LoadText(game, type,
                         "(model \"deck.mdl\")\n(subMesh \"nosuch\" (moveU 1))\n(subMesh 99999999999 (moveU 1))\n"));
    // A name the mesh lacks and an index far beyond its sub-meshes are passed over without failing
    // the load. The table still has one slot for each of the deck's two sub-meshes.
    EXPECT_FALSE(type.hasSubMeshAnims);
    EXPECT_EQ(type.subMeshAnims.Count(), 2);

    // One sub-mesh by name (any case), the other by its index.
    const int planks = type.subMeshAnims.FindSubMesh("planks");
    ASSERT_GE(planks, 0);
    ASSERT_TRUE(LoadText(game, type,
                         "(model \"deck.mdl\")\n(subMesh \"RAILS\" (moveU 0.5))\n(subMesh " + std::to_string(planks) +
                             " (moveV 2))\n"));
    ASSERT_TRUE(type.hasSubMeshAnims);
    EXPECT_FLOAT_EQ(type.subMeshAnims.Anim(1 - planks).moveU, 0.5f);
    EXPECT_FLOAT_EQ(type.subMeshAnims.Anim(planks).moveV, 2.0f);
    // Without a deck model there is nothing to animate.
    ASSERT_TRUE(LoadText(game, type, "(subMesh 0 (moveV 2))"));
    // The animations of the previous load must be gone too, since the same type object is loaded
    // again.
    EXPECT_FALSE(type.hasSubMeshAnims);
}

TEST(BridgeType, UnreadableDefinitionsLeaveTheTypeEmpty)
{
    GameDir game;
    struct Case {
        const char* what;
        const char* text; // null: no file
        const char* path;
    };
    // The second file begins with a valid name and size and fails at (pillar 2), which lacks its
    // model. What was read before the failure must be thrown away as well.
    const Case cases[] = {
        {"missing file", nullptr, "none.bridge"},
        {"missing value", "(name \"x\")\n(size 1 1 1)\n(pillar 2)", "short.bridge"},
        {"outside the game directory", nullptr, "../outside.bridge"},
    };
    for (const Case& c : cases) {
        BridgeType type;
        // A count other than zero shows that Load resets it even when it fails, so Load must not
        // be called on a type that bridges already refer to. The path is the one value that stays
        // after a failure.
        type.refCount = 3;
        if (c.text) testutil::WriteFile(game / c.path, c.text);
        EXPECT_FALSE(type.Load(c.path)) << c.what;
        EXPECT_EQ(type.filePath, c.path) << c.what;
        EXPECT_FALSE(type.name) << c.what;
        EXPECT_EQ(type.sizeX, 0) << c.what;
        EXPECT_EQ(type.refCount, 0) << c.what;
    }
}

} // namespace
