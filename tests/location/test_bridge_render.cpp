// Drawing bridges through the real render device headless: a placed deck is drawn over the
// ground with its own texture, and a removed bridge leaves the ground to be seen again.
#include <gtest/gtest.h>

#include "LocationDrawFixture.h"
#include "location/Location.h"
#include "scene/BridgeModel.h"
#include "scene/MdlMesh.h"
#include "tools/location/LocationGenerator.h"

namespace {

class BridgeRender : public loctest::LocationDrawFixture {
protected:
    // A 4 x 4 location of cell size 50 with green ground, seen from above its centre, and a
    // bridge definition whose 2 x 2 deck is a red slab (meshes stand on their z axis).
    void SetUp() override
    {
        LocationDrawFixture::SetUp();
        const std::uint8_t green[3] = {40, 200, 40}, red[3] = {220, 30, 30};
        Write("data/ground.tga", MakeSolidTga(8, 8, green));
        Write("data/bridges/planks.tga", MakeSolidTga(8, 8, red));
        Write("data/bridges/deck.mdl",
              WriteMdl2({MakeBoxSubMesh("planks", Vector3(-1.0f, -1.0f, -0.2f), Vector3(1.0f, 1.0f, 0.0f))}));
        Write("data/bridges/slab.bridge", "(model \"data\\bridges\\deck.mdl\")\n(size 2 2  1 1 1 1)\n");
        loc = std::make_unique<Location>();
        ASSERT_TRUE(loc->CreateGrid(4, 4, 50.0f, 50.0f, 0.5f));
        loc->AddTexture("data\\ground", 1, 1, 1, 1, 100);
        loc->SetAllVertexValues(1, true);
        loc->environment.bkgColor = 0xFF000000u;
        loc->camera.SetPosDir(Vector3(0.0f, 300.0f, 60.0f), Vector3(0.0f, -1.0f, -0.2f));
    }

    std::vector<std::uint32_t> DrawLoaded()
    {
        LoadPendingRegistryTextures();
        return Draw();
    }
};

TEST_F(BridgeRender, PlacedDeckIsDrawnOverTheGround)
{
    Bridge* bridge = loc->LoadBridge("data\\bridges\\slab.bridge");
    ASSERT_NE(bridge, nullptr);
    HalfGridNode& centre = *loc->grid.NodeAtColumnRow(4, 4);
    ASSERT_TRUE(bridge->CanPlace(centre));
    bridge->Place(centre, centre.position.y + 50.0f);
    ASSERT_TRUE(loc->MarkBridgeOnGrid(bridge->deck, 4 * 9 + 4, true, bridge));

    const std::vector<std::uint32_t> deck = DrawLoaded();
    const std::uint32_t middle = Pixel(deck, kWidth / 2, kHeight / 2);
    EXPECT_GT(Ch(middle, 0), 2 * Ch(middle, 1)) << std::hex << middle << ": the red deck";
    // Beside the deck the ground shows.
    const std::uint32_t edge = Pixel(deck, kWidth / 2 + 80, kHeight / 2);
    EXPECT_GT(Ch(edge, 1), 2 * Ch(edge, 0)) << std::hex << edge << ": the green ground";

    loc->RemoveBridge(bridge);
    const std::uint32_t ground = Pixel(DrawLoaded(), kWidth / 2, kHeight / 2);
    EXPECT_GT(Ch(ground, 1), 2 * Ch(ground, 0)) << std::hex << ground << ": the ground again";
}

} // namespace
