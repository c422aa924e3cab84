// A draw fixture for the effect kinds: the real render device on an offscreen window, cleared to
// grey, lighting off, an orthographic view in pixel units (x to the right, y up, looking along +z
// from z = 0) deep enough for effects that have depth, and the picture read back.
#pragma once

#include <cstdint>
#include <vector>

#include "core/engine/Display.h"
#include "core/engine/DisplayTestUtil.h"
#include "core/engine/MaterialState.h"

namespace fxdraw {

constexpr std::uint32_t kGrey = 0x404040u;

class FxDrawFixture : public displaytest::DisplayFixture {
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        OpenWindowed();
        renderDevice->BeginScene();
        renderDevice->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u | kGrey, 1.0f, 0);
        renderDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
        renderDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        renderDevice->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
        const float eye[3] = {0.0f, 0.0f, 1.0f};
        renderDevice->SetProjection(1, -kWidth / 2.0f, -kHeight / 2.0f, kWidth / 2.0f, kHeight / 2.0f, kNear, kFar,
                                    eye);
        const float pos[3] = {kWidth / 2.0f, kHeight / 2.0f, 0.0f}, d[3] = {0, 0, 1}, up[3] = {0, 1, 0};
        renderDevice->SetCamera(pos, d, up);
    }
    // Blending by the source alpha, as the blended pass does.
    void Blend()
    {
        renderDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        renderDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        renderDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    std::vector<std::uint32_t> Finish()
    {
        renderDevice->EndScene();
        return ReadBack();
    }
    // The colour at world pixel (x, y) (y up).
    std::uint32_t At(const std::vector<std::uint32_t>& img, int x, int y) const
    {
        return Pixel(img, x, kHeight - 1 - y);
    }

    static constexpr float kNear = 100.0f;
    static constexpr float kFar = -100.0f;
};

} // namespace fxdraw
