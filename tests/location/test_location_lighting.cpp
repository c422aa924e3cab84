// The static lighting of the terrain: shadows from ComputeVertexLights, their removal by
// ResetVertexLights, and the light points' colour added on top by both.
#include <gtest/gtest.h>

#include <cmath>

#include "core/engine/GameFlowPort.h"
#include "location/Location.h"
#include "scene/DevModel.h"
#include "scene/LightPoint.h"

namespace {

// The location as the active one (shadow rays ask the active location for the ground) with one
// light point, which belongs to its developer model as in a location file.
struct Lit {
    class Game : public GameFlowPort {
    public:
        SceneLocation* ActiveLocation() override { return location; }
        SceneLocation* location = nullptr;
    };

    explicit Lit(std::unique_ptr<Location> l) : loc(std::move(l))
    {
        game.location = loc.get();
        ports::SetGameFlowPort(&game);
    }
    ~Lit() { ports::SetGameFlowPort(nullptr); }

    LIGHT_POINT& AddLight(std::uint32_t colour, float range, const Vector3& at)
    {
        auto model = std::make_unique<DEV_MODEL>();
        auto light = std::make_unique<LIGHT_POINT>();
        LIGHT_POINT& out = *light;
        out.colour = colour;
        out.range = range;
        model->SetDevObject(std::move(light));
        model->position = at;
        loc->AddSceneObject(model.get());
        loc->AddDevObject(&out);
        model.release(); // the location owns its developer models
        return out;
    }

    std::unique_ptr<Location> loc;
    Game game;
};

// A 8 x 8 grid of cell size 10 lit from -x at about 45 degrees, with a wall of vertices 40 units high
// along column 3.
std::unique_ptr<Location> WalledGrid()
{
    auto loc = std::make_unique<Location>();
    EXPECT_TRUE(loc->CreateGrid(8, 8, 10.0f, 10.0f, 0.5f));
    loc->environment.lightDirection = Vector3(1.0f, -1.0f, 0.3f); // off the grid lines
    loc->environment.lightDirection.Normalize();
    for (int r = 0; r <= 8; ++r) loc->grid.VertexAt(3, r)->basePosition.y = 40.0f;
    // Heights and shadow points follow the light; the cells' shadow boxes follow the vertices.
    for (LocationVertex& v : loc->grid.vertices) v.UpdatePosition();
    for (int i = 0; i < loc->grid.VertexCount(); ++i) loc->RefreshCellsAroundVertex(i, false);
    UpkeepSpatialRoot(loc->grid.terrainTree); // what the next frame's update would do
    for (LocationVertex& v : loc->grid.vertices) v.ComputeNormal();
    return loc;
}

std::uint32_t Channel(std::uint32_t argb, int shift) { return (argb >> shift) & 255u; }

TEST(LocationLighting, ShadowsComeAndGoWhileLightPointsStay)
{
    Lit lit(WalledGrid());
    Location& loc = *lit.loc;
    // A red light point right on vertex (6, 4), in the wall's shadow, reaching 20 units.
    lit.AddLight(0x00FF0000u, 20.0f, loc.grid.VertexAt(6, 4)->position);

    loc.ComputeVertexLights();
    const LocationVertex& shaded = *loc.grid.VertexAt(5, 4);
    const LocationVertex& open = *loc.grid.VertexAt(1, 4);
    EXPECT_LT(shaded.shadowFactor, 1.0f);
    EXPECT_FLOAT_EQ(open.shadowFactor, 1.0f);
    const std::uint32_t shadedGreen = Channel(shaded.colour, 8);
    EXPECT_LT(shadedGreen, Channel(open.colour, 8));
    // Under the light the red channel is full; green, blue and alpha are never lowered.
    EXPECT_EQ(Channel(loc.grid.VertexAt(6, 4)->colour, 16), 255u);
    EXPECT_EQ(Channel(loc.grid.VertexAt(6, 4)->colour, 24), 255u);

    loc.ResetVertexLights();
    EXPECT_FLOAT_EQ(shaded.shadowFactor, 1.0f);
    EXPECT_GT(Channel(shaded.colour, 8), shadedGreen);
    // The light point is applied again after the reset.
    EXPECT_EQ(Channel(loc.grid.VertexAt(6, 4)->colour, 16), 255u);
}

TEST(LocationLighting, LightPointRaisesOnlyDarkerChannelsWithinItsRange)
{
    Lit lit(std::make_unique<Location>());
    Location& loc = *lit.loc;
    ASSERT_TRUE(loc.CreateGrid(4, 4, 10.0f, 10.0f, 0.5f));
    loc.ResetVertexLights();
    const std::uint32_t before = loc.grid.VertexAt(0, 0)->colour;
    ASSERT_LT(Channel(before, 16), 255u);

    // Red 255, green 0x40 (darker than the lit ground), blue 0; placed off the centre.
    lit.AddLight(0x00FF4000u, 20.0f, loc.grid.VertexAt(1, 2)->position);
    loc.ApplyPointLights();

    // One cell away the factor is 0.5 + 0.75 x 0.25 (t = 1 - 10 / 20).
    const float f = 0.6875f;
    const std::uint32_t red = Channel(before, 16);
    const std::uint32_t near = loc.grid.VertexAt(2, 2)->colour;
    EXPECT_EQ(Channel(near, 16), static_cast<std::uint32_t>(std::trunc(red + (255.0f - red) * f)));
    EXPECT_EQ(Channel(near, 8), Channel(before, 8)); // the vertex is brighter than the light there
    EXPECT_EQ(Channel(near, 0), Channel(before, 0));
    EXPECT_EQ(Channel(near, 24), 255u);
    // Beyond the range the factor is 0: unchanged.
    EXPECT_EQ(loc.grid.VertexAt(0, 0)->colour, before);
    EXPECT_EQ(loc.grid.VertexAt(4, 2)->colour, before);
}

TEST(LocationLighting, EmptyLocationLightsWithoutVertices)
{
    Location loc;
    loc.ComputeVertexLights();
    loc.ResetVertexLights();
    EXPECT_EQ(loc.grid.VertexCount(), 0);
}

} // namespace
