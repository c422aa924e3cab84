#include "fx/Weather.h"

#include <cmath>
#include <limits>

#include "core/engine/Display.h"
#include "fx/Rain.h"
#include "fx/Snow.h"

namespace weather {

namespace {
Rain* currentRain = nullptr;
Snow* currentSnow = nullptr;
} // namespace

int DueEmissions(double start, double& clock, float frequency, double now, int capacity)
{
    const double interval =
        (frequency > 0.0f && std::isfinite(frequency)) ? 1.0 / frequency : std::numeric_limits<double>::infinity();
    if (!(start + clock < now)) return 0;
    if (std::isinf(interval)) {
        clock = interval;
        return 1;
    }
    int count = 0;
    while (start + clock < now && count < capacity) {
        clock += interval;
        ++count;
    }
    if (start + clock < now) {
        // More are due than the ring holds (a long pause, a huge frequency): they would only
        // overwrite the ones just made, so the clock moves past them without a loop per drop.
        clock += std::ceil((now - start - clock) / interval) * interval;
        // An interval below the clock's precision adds nothing: step to the next double instead.
        while (start + clock < now) clock = std::nextafter(clock, std::numeric_limits<double>::infinity());
    }
    return count;
}

void SpawnSquare(float height, Vector3* centre, float* radius)
{
    Vector3 corner;
    ScreenToPlane(centre, static_cast<float>(GetScreenWidth() / 2), static_cast<float>(GetScreenHeight() / 2), height);
    ScreenToPlane(&corner, 0.0f, 0.0f, height);
    const float r = (corner - *centre).Length();
    *radius = std::isfinite(r) ? r : 0.0f;
}

Rain* CurrentRain() { return currentRain; }
Snow* CurrentSnow() { return currentSnow; }
void SetCurrentRain(Rain* rain) { currentRain = rain; }
void SetCurrentSnow(Snow* snow) { currentSnow = snow; }

void UpdateCurrent()
{
    if (currentSnow) currentSnow->Update();
    if (currentRain) currentRain->Update();
}

} // namespace weather
