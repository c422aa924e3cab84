// Particle-system texts for the particle tests, and a fixture that draws into the real device
// with a parallel camera in pixel units (x to the right, y up, what lies between z = -1.01 and
// 0.01 in view), so a particle at (x, y, -0.5) of radius r covers the pixels x - r .. x + r.
#pragma once

#include <string>
#include <vector>

#include "core/engine/Display.h"
#include "core/engine/DisplayTestUtil.h"
#include "core/engine/MaterialState.h"

namespace particletest {

// One generator section: particles that stand still where they are emitted (speed 0), at
// `flow` per second, of radius `radius`, colour `rrggbb` and alpha `alpha` for `lifeMs` ms.
inline std::string StillGenerator(float flow, float radius, const char* rrggbb, int alpha, int lifeMs = 1000,
                                  const char* extra = "")
{
    std::string s = "generator\n";
    s += extra;
    s += "flow t 0 f 0 v " + std::to_string(flow) + "\n";
    s += "initvel t 0 f 0 lo 0 hi 0\n";
    s += "radius t 0 f 0 v " + std::to_string(radius) + "\n";
    s += "radius t " + std::to_string(lifeMs) + " f 0 v " + std::to_string(radius) + "\n";
    s += std::string("color t 0 f 0 c ") + rrggbb + "\n";
    s += "alpha t 0 f 0 v " + std::to_string(alpha) + "\n";
    return s;
}

class ParticleDrawFixture : public displaytest::DisplayFixture {
protected:
    static constexpr std::uint32_t kGrey = 0x404040u;

    void SetUp() override
    {
        DisplayFixture::SetUp();
        OpenWindowed();
        renderDevice->BeginScene();
        renderDevice->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u | kGrey, 1.0f, 0);
        SetView();
    }
    // The camera, and no lighting, fog, depth test or texture (again after something changed them).
    void SetView()
    {
        renderDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
        renderDevice->SetRenderState(D3DRENDERSTATE_FOGENABLE, 0);
        renderDevice->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
        const float eye[3] = {0.0f, 0.0f, 1.0f};
        renderDevice->SetProjection(1, -kWidth / 2.0f, -kHeight / 2.0f, kWidth / 2.0f, kHeight / 2.0f, 0.01f, -1.01f,
                                    eye);
        const float pos[3] = {kWidth / 2.0f, kHeight / 2.0f, 0.0f}, d[3] = {0, 0, 1}, up[3] = {0, 1, 0};
        renderDevice->SetCamera(pos, d, up);
        renderDevice->SetTexture(0, 0);
    }
    std::vector<std::uint32_t> Finish()
    {
        renderDevice->EndScene();
        return ReadBack();
    }
    // The image row of a height measured from the bottom edge.
    int Row(int y) const { return kHeight - 1 - y; }
};

} // namespace particletest
