// The display gamma ramp.
#include "core/engine/Gamma.h"

#include <cmath>

#include "core/engine/Display.h"

namespace {

// v within -limit .. limit; not a number gives 0.
float Bounded(float v, float limit)
{
    if (std::isnan(v)) return 0.0f;
    return v < -limit ? -limit : v > limit ? limit : v;
}

} // namespace

void ComputeGammaRamp(GammaRamp* ramp, float offset, float brightness, float red, float green, float blue)
{
    if (!ramp) return;
    brightness = Bounded(brightness, 1.0f);
    double low = 0.0, high = 65535.0;
    if (brightness > 0.0f)
        low = 65535.0 * brightness;
    else if (brightness < 0.0f)
        high = 65535.0 * (1.0 + brightness);
    const float values[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c) {
        const float x = Bounded(offset + values[c], 0.95f);
        const double e = x > 0.0f ? 1.0 - x : 1.0 / (1.0 + x);
        for (int i = 0; i < 256; ++i) {
            // A hair above the exact value so that products meant to be whole numbers (i x 257)
            // do not truncate to one below.
            double v = low + (high - low) * std::pow(i / 255.0, e) + 1e-7;
            if (v < 0.0) v = 0.0;
            if (v > 65535.0) v = 65535.0;
            ramp->channel[c][i] = static_cast<std::uint16_t>(v);
        }
    }
}

bool ApplyGammaRamp(const GammaRamp& ramp)
{
    if (!renderDevice) return false;
    void* p = nullptr;
    if (!renderDevice->GetInterface(IID_IDirect3DDevice7, &p) || !p) return false;
    return static_cast<RDeviceNative*>(p)->SetGammaRamp(ramp.channel);
}
