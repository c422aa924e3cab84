// The static lighting of the terrain: vertex colours with terrain and object shadows, cell-model
// colours, and the light points' colour added on top.
#include <algorithm>
#include <cmath>

#include "core/engine/Display.h"
#include "core/engine/GameHooks.h"
#include "location/Location.h"
#include "scene/BaseObject.h"
#include "scene/LightPoint.h"

namespace {

// Draws the loading bar at the percent when it changed since the last drawing.
class Progress {
public:
    Progress() : x_(GetScreenWidth() / 2), y_(GetScreenHeight() / 2 - 20) { Draw(0); }
    void Step(std::size_t i, std::size_t n)
    {
        // Item 50 of 200 gives 25, and the last, 199, gives 99. Whole percents keep the redraws to
        // about a hundred per loop however many items there are.
        const int p = n ? static_cast<int>(static_cast<double>(i) / static_cast<double>(n) * 100.0) : 0;
        if (p != last_) Draw(p);
    }

private:
    void Draw(int p)
    {
        last_ = p;
        if (renderDevice) DrawProgressBar(p, x_, y_, 160, 20, nullptr);
    }
    int x_, y_, last_ = 0;
};

} // namespace

// Vertices come first, then the cell models on the same bar, which starts again from 0. The point
// lights go last because they blend into the colours already there.
void Location::ComputeVertexLights()
{
    Progress bar;
    for (std::size_t i = 0; i < grid.vertices.size(); ++i) {
        grid.vertices[i].ComputeLight(environment.lightDirection, environment.lightingFactor);
        bar.Step(i, grid.vertices.size());
    }
    for (std::size_t j = 0; j < grid.cells.size(); ++j) {
        if (!grid.cells[j]->model) continue;
        grid.cells[j]->model->ComputeLighting(true);
        bar.Step(j, grid.cells.size());
    }
    ApplyPointLights();
}

void Location::ResetVertexLights()
{
    for (LocationVertex& v : grid.vertices) {
        v.shadowFactor = 1.0f;
        v.UpdateColour();
    }
    for (auto& cell : grid.cells)
        if (cell->model) cell->model->ComputeLighting(false);
    ApplyPointLights();
}

// Changes the stored colours in place, so the base colours must be computed afresh before each
// call: at f 0.5 a channel of 100 under a light of 200 becomes 150, and a second call would make
// it 175.
void Location::ApplyPointLights()
{
    std::vector<BASE_OBJECT*> lights;
    CollectDevObjects(BASE_OBJECT::kLightPoint, lights);
    for (BASE_OBJECT* o : lights) {
        const auto* light = static_cast<const LIGHT_POINT*>(o);
        const Vector3 at = light->GetPosition();
        for (LocationVertex& v : grid.vertices) {
            float f = light->Attenuation(Vector3::Distance(v.position, at));
            // Non-finite factors are dropped here because clamp lets NaN through, and converting
            // it to an integer is undefined.
            if (f == 0.0f || !std::isfinite(f)) continue;
            f = std::clamp(f, 0.0f, 1.0f);
            std::uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const float c = static_cast<float>((v.colour >> shift) & 255u);
                const float l = static_cast<float>((light->colour >> shift) & 255u);
                // Only channels darker than the light's move towards it: 100 towards 200 at f 0.25
                // gives 125, while 220 stays. The result cannot pass l, so it fits the byte.
                const float n = c < l ? std::trunc(c + (l - c) * f) : c;
                out |= (static_cast<std::uint32_t>(n) & 255u) << shift;
            }
            v.colour = out;
        }
        for (auto& cell : grid.cells)
            if (cell->model) cell->model->AddPointLight(*light);
    }
}
