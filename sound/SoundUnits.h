// The units of the 2D sound side and the pure decisions made with them, testable without a
// device or a thread.
//
// Volumes are hundredths of a decibel: 0 is full level, -10000 silence (the amplitude factor of v
// is 10^(v / 2000)). Pans run from -10000 (left only) to 10000 (right only): a pan attenuates the
// opposite side by its amount in the same units and leaves its own side at full level. Frequencies
// are samples per second; a frequency ratio scales a sound's own rate.
#pragma once

#include <cstdint>

#include "core/math/Matrix.h"

inline constexpr std::int32_t kVolumeMax = 0;
inline constexpr std::int32_t kVolumeMin = -10000;
inline constexpr std::int32_t kPanLeft = -10000;
inline constexpr std::int32_t kPanRight = 10000;

// A sound below this volume is not heard. Looping voices below it wait in a parked slot instead of
// holding a channel; parked voices at or above it take a channel again; one-shots below it are not
// started. Every volume comparison of the manager uses this one threshold.
inline constexpr std::int32_t kAudibleVolume = -4000;
// What ComputeVolumePan gives a position beyond the reach: just below the audible threshold.
inline constexpr std::int32_t kOutOfReachVolume = kAudibleVolume - 1;
// The reach used when none (0 or below) is given.
inline constexpr std::int32_t kDefaultReach = 850;

// The amplitude factor of a volume (0 for -10000 and below, 1 for 0 and above).
float VolumeToGain(std::int32_t volume);

// The amplitude factors of the left and right output of a pan (after clamping it).
struct PanGains {
    float left = 1.0f;
    float right = 1.0f;
};
PanGains PanToGains(std::int32_t pan);

std::int32_t ClampVolume(std::int32_t volume);
std::int32_t ClampPan(std::int32_t pan);

// The listening point and view direction of the current location's camera.
struct ListenerView {
    Vector3 position;
    Vector3 direction;
};

// Volume and pan of a sound at position heard from the listener: the volume is lowered by up to
// 4000 as the distance grows to the reach (1 - cos of the distance over the reach times a quarter
// turn), the pan moves towards the side the sound is on as it gets farther (at most 4000 either
// way). Beyond the reach the volume becomes kOutOfReachVolume and the pan is left as it was.
// reach <= 0 uses kDefaultReach.
void ComputeVolumePan(const ListenerView& listener, const Vector3& position, std::int32_t reach, std::int32_t* volume,
                      std::int32_t* pan);

// The loudness by which the positional sound system ranks its sounds: gain x (1 - d^2 / range^2)
// inside the range, plus priority / 10 when that is above 0; 0 for gain <= 0 or at or beyond the
// range.
float PositionalLoudness(float gain, float rangeSquared, std::int32_t priority, const Vector3& listener,
                         const Vector3& position);
