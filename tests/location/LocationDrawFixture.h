// Drawing a location through the real render device headless: one frame of the location's own
// render pass (visibility, object lists, ground, objects) into the cleared back buffer, read back
// as 0xRRGGBB pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/engine/Display.h"
#include "graphics/GraphicsDeviceFixture.h"
#include "location/Location.h"

namespace loctest {

class LocationDrawFixture : public gfxtest::GraphicsDeviceFixture {
protected:
    // The location holds texture entries of the registry that the device's close clears: it goes
    // first, as the engine frees its locations before the display.
    void TearDown() override
    {
        loc.reset();
        GraphicsDeviceFixture::TearDown();
    }

    std::vector<std::uint32_t> Draw()
    {
        loc->viewChanged = true;
        loc->UpdateVisibility();
        loc->RebuildObjectLists();
        EXPECT_TRUE(renderDevice->BeginScene());
        renderDevice->Clear(3, 0xFF000000u, 1.0f, 0);
        loc->Render();
        renderDevice->EndScene();
        return ReadBack();
    }

    // The screen point that shows a world point in the view last drawn.
    static Vector3 Screen(const Vector3& world)
    {
        renderDevice->SetWorld(Matrix43());
        renderDevice->UpdateMatrices();
        Vector3 s;
        WorldToScreen(world, &s);
        return s;
    }

    // Channel i (0 red, 1 green, 2 blue) of a read-back pixel.
    static int Ch(std::uint32_t c, int i) { return static_cast<int>((c >> (16 - 8 * i)) & 255u); }

    std::unique_ptr<Location> loc;
};

} // namespace loctest
