// The display gamma ramp behind the Background's brightness control.
#pragma once

#include <cstdint>

// Three arrays of 256 16-bit values: red, green, blue.
struct GammaRamp {
    std::uint16_t channel[3][256];
};

// Fills the ramp: brightness (-1..1) raises the low end or lowers the high end; offset plus each
// channel value (clamped to -0.95..0.95) bends the curve (above 0 brighter, below 0 darker).
void ComputeGammaRamp(GammaRamp* ramp, float offset, float brightness, float red, float green, float blue);

// Sets the ramp on the display (the device's gamma control: the window's gamma where the windowing
// system allows it, otherwise applied when presenting). False when there is no device or it
// offers no gamma control.
bool ApplyGammaRamp(const GammaRamp& ramp);
