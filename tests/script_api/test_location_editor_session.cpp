// A short editing session in the running engine: a generated location loaded by the scripts, the
// location editor driven by input injected through the engine's window procedure, the result
// saved and loaded again, and the static lighting baked by the script function ComputeLights.
#include "ScriptApiTestUtil.h"

#include <string>

#include "../location/BridgeTestUtil.h"
#include "../location/LocationEditorTestUtil.h"
#include "core/engine/GameFlowPort.h"
#include "location/Bridge.h"
#include "location/LocationHost.h"
#include "location/LocationSubsystem.h"
#include "scene/BridgeModel.h"
#include "scene/MdlMesh.h"
#include "tools/location/LocationGenerator.h"

namespace {

using edittest::KeyDown;
using edittest::KeyUp;

// The least of the game flow that the program's entry installs: the location being played, which
// the static lighting's shadow rays test.
class PlayedLocation final : public GameFlowPort {
public:
    SceneLocation* ActiveLocation() override { return ::ActiveLocation(); }
};

class LocationEditorSession : public scriptapitest::ScriptApiFixture, public edittest::EditorDevice {
protected:
    void SetUp() override
    {
        ScriptApiFixture::SetUp();
        if (HasFatalFailure()) return;
        ports::SetLocationsPort(&locations); // as the program's entry does
        ports::SetGameFlowPort(&gameFlow);
        StartDevice();
        LocationDescription d = loctest::FlatDescription(10, 10, "data\\locations\\e\\e.trn");
        d.name = "session";
        ASSERT_TRUE(WriteGeneratedLocation(d, ".", nullptr));
        Load();
    }
    void TearDown() override
    {
        GetLocationHost().FreeAll();
        Stop();
        ports::SetGameFlowPort(nullptr);
        ports::SetLocationsPort(nullptr);
        ScriptApiFixture::TearDown();
    }
    void Load()
    {
        ASSERT_EQ(Run("TerrainLoad('data\\\\locations\\\\e\\\\e.trn')"), 0) << LastError();
        ASSERT_NE(ActiveLocation(), nullptr);
        Watch(ActiveLocation());
    }
    // Vertex (column, row) of the 10 x 10 grid of cell size 50.
    static Vector3 VertexPoint(int column, int row) { return Vector3(50.0f * (column - 5), 0.0f, 50.0f * (row - 5)); }
    int VertexIndex(int column, int row) const { return row * 11 + column; }
    // Vertices whose baked light is shadowed.
    std::vector<int> Shadowed() const
    {
        std::vector<int> out;
        for (int i = 0; i < loc->grid.VertexCount(); ++i)
            if (loc->grid.Vertex(i)->shadowFactor < 1.0f) out.push_back(i);
        return out;
    }

    LocationSubsystem locations;
    PlayedLocation gameFlow;
};

TEST_F(LocationEditorSession, RaisedVertexSurvivesSaveAndCastsABakedShadow)
{
    const int peak = VertexIndex(5, 5);
    // Over the vertex with shift: h held + 1 chooses brush code 1, then shift + h raises the
    // level.
    Frame({MouseAt(VertexPoint(5, 5)), KeyDown("lshift")});
    Frame({KeyDown("h")});
    Frame({KeyDown("1")});
    Frame({KeyUp("1"), KeyUp("h")});
    ASSERT_EQ(loc->editorState.brushCode, 1);
    ASSERT_EQ(loc->grid.Vertex(peak)->level, 0);
    for (int i = 0; i < 4; ++i) {
        Frame({KeyDown("h")});
        Frame({KeyUp("h")});
    }
    Frame({KeyUp("lshift")});
    ASSERT_EQ(loc->grid.Vertex(peak)->level, 4);
    const float height = loc->grid.Vertex(peak)->position.y;
    EXPECT_NEAR(height, 4 * loc->grid.HeightStep(), 1e-3f);

    // Saved and loaded again, the level stands.
    ASSERT_EQ(Run("TerrainSave('data\\\\locations\\\\e\\\\e.trn')"), 0) << LastError();
    GetLocationHost().FreeAll();
    Load();
    ASSERT_EQ(loc->grid.Vertex(peak)->level, 4);
    EXPECT_NEAR(loc->grid.Vertex(peak)->position.y, height, 1e-3f);

    // Lighting without shadows first, then baked with them: the peak shades the ground on the
    // side away from the light (the light comes from -x, -z, its rays along the cells' diagonals).
    ASSERT_EQ(Run("ComputeLights()"), 0) << LastError();
    EXPECT_TRUE(Shadowed().empty());
    ASSERT_EQ(Run("ComputeLights(1)"), 0) << LastError();
    const std::vector<int> shadowed = Shadowed();
    ASSERT_FALSE(shadowed.empty());
    for (int i : shadowed) {
        const LocationVertex& v = *loc->grid.Vertex(i);
        EXPECT_GE(v.column, 5) << i;
        EXPECT_GE(v.row, 5) << i;
        EXPECT_LT(v.colour & 0xFFu, loc->grid.Vertex(VertexIndex(1, 1))->colour & 0xFFu) << "darker than open ground";
    }
}

// The cells a bridge covers, with the walk triangles over each (all must stand on the deck).
struct DeckCells {
    int cells = 0;
    int trianglesOnDeck = 0;
};
DeckCells WalkOverDeck(Location& loc, const Bridge& bridge)
{
    DeckCells out;
    const float deckY = bridge.deck->GetPosition().y;
    for (int row = 0; row < loc.grid.Height(); ++row)
        for (int column = 0; column < loc.grid.Width(); ++column) {
            if (loc.grid.CellAtColumnRow(column, row)->bridge != &bridge) continue;
            ++out.cells;
            const WalkCell* walk = loc.walkGrid.CellAtColumnRow(column, row);
            for (int k = 0; k < 2; ++k) {
                const AreaTriangle* t = walk ? loc.area.Triangle(walk->triangle[k]) : nullptr;
                if (t && loc.area.Corner(*t, 0).y > deckY + 1.0f) ++out.trianglesOnDeck;
            }
        }
    return out;
}

TEST_F(LocationEditorSession, PlacedBridgeJoinsTheWalkAreaAndSurvivesSaveAndReload)
{
    bridgetest::WriteBridgeDefinition(".");
    ASSERT_EQ(Run("LoadBridge('data\\\\bridges\\\\plank.bridge')"), 0) << LastError();
    ASSERT_NE(loc->editorState.cursor.heldBridge, nullptr);
    Bridge* carried = loc->editorState.cursor.heldBridge;

    // The cursor over open ground: the bridge follows it and may be dropped there; the left button
    // drops it and a new bridge of the type goes on with the cursor.
    Frame({MouseAt(Vector3(-74, 0, 27))}); // near the node over a cell centre: the 1 x 3 deck fits
    EXPECT_TRUE(loc->editorState.highlight);
    Frame({Press(Mouse::kLeft, Mouse::kLeft)});
    Frame({Release(Mouse::kLeft, 0)});
    ASSERT_EQ(loc->lists.bridges.size(), 2u);
    EXPECT_NE(loc->editorState.cursor.heldBridge, carried);
    EXPECT_NE(loc->FindBridgeNode(carried), nullptr);
    // The right button throws the new one away; f9 builds the walk area with the deck.
    Frame({Press(Mouse::kRight, Mouse::kRight)});
    Frame({Release(Mouse::kRight, 0)});
    ASSERT_EQ(loc->lists.bridges.size(), 1u);
    EXPECT_EQ(loc->editorState.cursor.cursorObject, nullptr);
    Frame({KeyDown("f9")});
    Frame({KeyUp("f9")});
    DeckCells built = WalkOverDeck(*loc, *carried);
    EXPECT_EQ(built.cells, 3);
    EXPECT_EQ(built.trianglesOnDeck, 6);

    ASSERT_EQ(Run("TerrainSave('data\\\\locations\\\\e\\\\e.trn')"), 0) << LastError();
    GetLocationHost().FreeAll();
    Load();
    ASSERT_EQ(loc->lists.bridges.size(), 1u);
    const DeckCells reloaded = WalkOverDeck(*loc, *loc->lists.bridges.front());
    EXPECT_EQ(reloaded.cells, 3);
    EXPECT_EQ(reloaded.trianglesOnDeck, 6);
}

TEST_F(LocationEditorSession, ClickingAScriptsCameraModelCallsItsFunctionWhileItIsActive)
{
    testutil::WriteFile("data/models/lens.mdl",
                        WriteMdl2({MakeBoxSubMesh("lens", Vector3(-1, 0, -1), Vector3(1, 2, 1))}));
    ASSERT_EQ(Run("function OnCamera(id) clicks = (clicks or 0) + 1; clicked = id end\n"
                  "camera = LoadCameraModel('data\\\\models\\\\lens.mdl', 10, {x = -100, y = 0, z = -100})\n"
                  "SetCameraClickEvent(camera, 'OnCamera')"),
              0)
        << LastError();
    auto* camera = dynamic_cast<CAMERA_MODEL*>(loc->FindSceneObject(static_cast<int>(Number("camera"))));
    ASSERT_NE(camera, nullptr);
    const Vector3 top = camera->boxMax - Vector3(7, 0, 6); // off the top face's diagonal
    loc->viewChanged = true;
    Frame({MouseAt(top)});
    // ctrl points at objects; a click on a camera model only reports it.
    auto click = [&] {
        Frame({KeyDown("lctrl")});
        Frame({Press(Mouse::kLeft, Mouse::kLeft)});
        Frame({Release(Mouse::kLeft, 0), KeyUp("lctrl")});
    };
    const struct {
        const char* before; // script run before the click
        double clicks;      // the count after it
    } cases[] = {
        {"", 1},
        {"SetCameraActive(camera, 0)", 1},
        {"SetCameraActive(camera, 1)", 2},
        {"SetCameraClickEvent(camera, 'Undefined')", 2},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Run(c.before), 0) << LastError();
        click();
        EXPECT_EQ(Number("clicks"), c.clicks) << c.before;
        EXPECT_EQ(loc->editorState.cursor.cursorObject, nullptr) << c.before << ": the camera model is not picked up";
    }
    EXPECT_EQ(Number("clicked"), camera->id);
}

} // namespace
