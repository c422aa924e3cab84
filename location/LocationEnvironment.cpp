/*
 * Derives the values a location draws with from the colours and fog distances it is given, and
 * keeps them in the object's own fields. The water colours are mixed with the light's bytes and
 * packed colour, so the light has to be set first. SetLightColour does not recompute them: after a
 * light change they stay as they were until SetWaterColor runs again.
 */
#include "location/LocationEnvironment.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "core/engine/ScriptDraw.h"

void LocationEnvironment::SetLightColour(std::uint32_t argb)
{
    lightColour = argb;
    lightBytes[0] = static_cast<std::uint8_t>(argb >> 16);
    lightBytes[1] = static_cast<std::uint8_t>(argb >> 8);
    lightBytes[2] = static_cast<std::uint8_t>(argb);
    lightR = lightBytes[0] / 255.0f;
    lightG = lightBytes[1] / 255.0f;
    lightB = lightBytes[2] / 255.0f;
    lightRecord = D3DLIGHT7{};
    lightRecord.dltType = D3DLIGHT_DIRECTIONAL;
    lightRecord.dcvDiffuse = {lightR, lightG, lightB, 1.0f};
    // The direction is copied, so a later change of lightDirection reaches the record only through
    // another call.
    lightRecord.dvDirection = {lightDirection.x, lightDirection.y, lightDirection.z};
    lightRecord.dvRange = std::sqrt(FLT_MAX);
    lightRecord.dvAttenuation0 = 1.0f;
}

void LocationEnvironment::SetWaterColor(int r, int g, int b)
{
    waterBytes[0] = static_cast<std::uint8_t>(r);
    waterBytes[1] = static_cast<std::uint8_t>(g);
    waterBytes[2] = static_cast<std::uint8_t>(b);
    // Integer division drops the fraction: water 153 under light 128 gives 76, and under light 255
    // stays 153.
    const std::uint32_t tr = waterBytes[0] * lightBytes[0] / 255u;
    const std::uint32_t tg = waterBytes[1] * lightBytes[1] / 255u;
    const std::uint32_t tb = waterBytes[2] * lightBytes[2] / 255u;
    deepWaterColour = 0xDD000000u | (tr << 16) | (tg << 8) | tb;
    shallowWaterColour = 0x60000000u | (deepWaterColour & 0x00FFFFFFu);
    std::uint32_t out = 0;
    // Each channel, alpha included, goes halfway up to the light where the light is brighter, then
    // halfway to 255. Deep 153 under light 255 gives 204, then 229.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const float d = static_cast<float>((deepWaterColour >> shift) & 0xFFu);
        const float l = static_cast<float>((lightColour >> shift) & 0xFFu);
        float m = d;
        if (l > d) m = std::trunc(d + (l - d) * 0.5f);
        const auto v = static_cast<std::uint32_t>(std::trunc(m + (255.0f - m) * 0.5f));
        out |= (v & 0xFFu) << shift;
    }
    waterTextureColour = out;
}

void LocationEnvironment::SetSmokeColor(int r, int g, int b)
{
    r = std::clamp(r, 0, 255);
    g = std::clamp(g, 0, 255);
    b = std::clamp(b, 0, 255);
    smokeR = r / 255.0f;
    smokeG = g / 255.0f;
    smokeB = b / 255.0f;
    smokeColour = PackColor(smokeR, smokeG, smokeB, 1.0f);
}

void LocationEnvironment::SmokeBytes(int out[3]) const
{
    const float channels[3] = {smokeR, smokeG, smokeB};
    for (int i = 0; i < 3; ++i) {
        // Nearest integer with an exact half going down.
        const float v = channels[i] * 255.0f;
        int n = static_cast<int>(std::ceil(v - 0.5f));
        out[i] = std::clamp(n, 0, 255);
    }
}

bool LocationEnvironment::SetFog(int start, int end, std::int32_t maxFog)
{
    // An end of 0 gives no distance to scale by (the start factor would not be a number): the fog
    // stays as it was.
    if (end == 0) return false;
    // Widened before the absolute value, since the lowest 32-bit integer has no positive
    // counterpart in 32 bits.
    const long long e = std::min<long long>(std::llabs(static_cast<long long>(end)), maxFog);
    const long long s = std::min<long long>(std::llabs(static_cast<long long>(start)), e);
    fogEnd = static_cast<std::int32_t>(e);
    fogStart = static_cast<std::int32_t>(s);
    // Taken before the signs return, so negative distances still give a positive view distance.
    viewDistance = static_cast<float>(e);
    fogEndFactor = 1.0f;
    fogStartFactor = e > 0 ? static_cast<float>(s) / static_cast<float>(e) : 0.0f;
    // With maxFog 1000, -900 and -1250 end as distances -900 and -1000, factors -0.9 and -1.
    if (start < 0) {
        fogStartFactor = -fogStartFactor;
        fogStart = -fogStart;
    }
    if (end < 0) {
        fogEndFactor = -fogEndFactor;
        fogEnd = -fogEnd;
    }
    return true;
}
