// Fuzz target for the camera-path file: the input is the file's text. Whatever the text, the
// reader either refuses it (the path as it was) or takes it, and a taken path keeps the limits
// playback relies on: as many directions as positions, segments only from a compile, and every
// sample finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "location/CamPath.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CamPath path;
    for (int i = 0; i < 5; ++i)
        path.AddPoint(Vector3(10.0f * static_cast<float>(i), 0.0f, 0.0f), CamVec4{0.0f, 0.0f, -1.0f, 0.0f});
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    path.LoadFromText(text, &error);
    if (path.positions.size() != path.directions.size()) std::abort();
    if (path.PointCount() > CamPath::kMaxPoints) std::abort();
    if (!(path.segmentDuration > 0.0) || !std::isfinite(path.segmentDuration)) std::abort();
    if (path.Start(0.0)) {
        for (double t : {-3.0, 0.0, 0.5, 1.0, 7.25, 1e6}) {
            Vector3 p;
            CamVec4 d{};
            if (path.GetPos(t, &p) && !(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))) std::abort();
            if (path.GetDir(t, &d))
                for (float c : d)
                    if (!std::isfinite(c)) std::abort();
        }
        std::vector<CamPathDrawVertex> strip;
        path.CollectDrawVertices(strip);
    }
    (void)path.SaveText();
    return 0;
}
