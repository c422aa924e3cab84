/*
 * Pure arithmetic that turns volumes, pans and positions into levels, keeping no state between
 * calls. Both gain functions share one decibel curve, and the 2D placement changes the volume and
 * pan its caller passes in. The loudness for ranking uses a separate falloff on squared distance.
 */
#include "sound/SoundUnits.h"

#include <algorithm>
#include <cmath>

#include "core/math/Geometry.h"

float VolumeToGain(std::int32_t volume)
{
    if (volume <= kVolumeMin) return 0.0f;
    if (volume >= kVolumeMax) return 1.0f;
    return static_cast<float>(std::pow(10.0, static_cast<double>(volume) / 2000.0));
}

PanGains PanToGains(std::int32_t pan)
{
    pan = ClampPan(pan);
    PanGains g;
    // A pan of 2000 leaves right at 1 and lowers left to 10^(-2000 / 2000) = 0.1.
    if (pan > 0) g.left = VolumeToGain(-pan);
    if (pan < 0) g.right = VolumeToGain(pan);
    return g;
}

std::int32_t ClampVolume(std::int32_t volume) { return std::clamp(volume, kVolumeMin, kVolumeMax); }

std::int32_t ClampPan(std::int32_t pan) { return std::clamp(pan, kPanLeft, kPanRight); }

void ComputeVolumePan(const ListenerView& listener, const Vector3& position, std::int32_t reach, std::int32_t* volume,
                      std::int32_t* pan)
{
    const float r = reach > 0 ? static_cast<float>(reach) : static_cast<float>(kDefaultReach);
    const float dx = position.x - listener.position.x;
    const float dy = position.y - listener.position.y;
    const float dz = position.z - listener.position.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d > r) {
        *volume = kOutOfReachVolume;
        return;
    }
    // At half the reach f is 1 - cos(45 degrees), about 0.29, so the incoming volume drops by
    // about 1170.
    const float f = 1.0f - std::cos(d / r * kPi / 2.0f);
    *volume = static_cast<std::int32_t>(static_cast<float>(*volume) - f * 4000.0f);

    float a = AngleDiff(DirectionToAngle(listener.direction), AngleToPoint(listener.position, position));
    const float s = a < 0.0f ? -1.0f : 1.0f;
    a = std::fabs(a);
    // Behind mirrors front: 135 degrees pans like 45.
    if (a > 90.0f) a = 180.0f - a;
    // Directly to the side, the limit is reached once f is 0.5, at two thirds of the reach.
    const float p = 2.0f * (a / 90.0f * 4000.0f * s * f);
    *pan = static_cast<std::int32_t>(std::clamp(p, -4000.0f, 4000.0f));
}

float PositionalLoudness(float gain, float rangeSquared, std::int32_t priority, const Vector3& listener,
                         const Vector3& position)
{
    if (gain <= 0.0f) return 0.0f;
    const float dx = position.x - listener.x;
    const float dy = position.y - listener.y;
    const float dz = position.z - listener.z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    // This also keeps a zero range out of the division below.
    if (d2 >= rangeSquared) return 0.0f;
    float loudness = gain * (1.0f - d2 / rangeSquared);
    if (loudness > 0.0f) loudness += static_cast<float>(priority) / 10.0f;
    return loudness;
}
