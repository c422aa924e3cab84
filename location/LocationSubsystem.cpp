#include "location/LocationSubsystem.h"

#include "core/engine/Services.h"
#include "core/script/ScriptHost.h"
#include "graphics/Background.h"
#include "location/CDO.h"
#include "location/EditorView.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "location/LocationTrigger.h"
#include "location/SolidEditor.h"
#include "scene/SceneServices.h"

namespace {

class EngineLocations final : public LocationServices {
public:
    void RegisterCDOBindings() override { ::RegisterCDOBindings(ScriptState); }
    bool HasActiveLocation() override { return ActiveLocation() != nullptr; }
    void TickActiveLocation() override
    {
        if (Location* loc = ActiveLocation()) loc->UpdateEffects();
    }
    void RenderActiveLocation() override
    {
        if (Location* loc = ActiveLocation()) loc->Render();
    }
    void DrawEditorInfo() override
    {
        if (Location* loc = ActiveLocation()) loc->DrawEditorInfo();
    }
    bool RenderingThumbnail() override
    {
        const Location* loc = ActiveLocation();
        return loc && loc->snapshotRender;
    }
    void UpdateSolidEditor() override
    {
        if (CDOEditor::Enabled()) CDOEditor::Frame(&backgroundView_);
    }
    void DrawSolidEditor() override
    {
        if (CDOEditor::Enabled()) cdoList.Draw();
    }

private:
    // The engine's Background as the picture the solid editor pans and maps the cursor into.
    class BackgroundView final : public EditorView {
    public:
        BackgroundCamera* Camera() override { return &background.cs; }
        void ScreenToView(float x, float y, float* viewX, float* viewY) override
        {
            int vx = 0, vy = 0;
            background.ScreenToView(static_cast<int>(x), static_cast<int>(y), &vx, &vy);
            *viewX = static_cast<float>(vx);
            *viewY = static_cast<float>(vy);
        }
        int BottomMargin() override { return background.dwnMargin; }
    };
    BackgroundView backgroundView_;
};

// The game flow's per-frame work as far as locations need it: the host's update (a requested
// frame-timer restart, then the active location's update) and, at shutdown, the locations freed.
class LeastGameFlow final : public GameServices {
public:
    void Update() override { GetLocationHost().Update(); }
    void Shutdown() override { GetLocationHost().FreeAll(); }
};

// What the scene objects ask of the game until the game flow installs its own: the location
// being played. The static lighting's shadow rays test the active location's ground through it;
// without it every bake ran without shadows.
class LeastSceneGame final : public SceneGameServices {
public:
    SceneLocation* ActiveLocation() override { return ::ActiveLocation(); }
};

class LocationBackgroundHost final : public BackgroundHost {
public:
    void ReloadLocation(const char* name) override { GetLocationHost().ReloadLocation(name, 0, 0); }
    void SetLocationActive(bool on) override
    {
        if (Location* loc = ActiveLocation()) loc->SetActive(on);
    }
};

EngineLocations engineLocations;
LeastGameFlow leastGameFlow;
LeastSceneGame leastSceneGame;
LocationBackgroundHost backgroundHost;

} // namespace

void InstallLocations()
{
    services::SetLocations(&engineLocations);
    services::SetGameFlow(&leastGameFlow);
    SetBackgroundHost(&backgroundHost);
    sceneservices::SetGame(&leastSceneGame);
    InstallLocationTriggers();
}

void UninstallLocations()
{
    services::SetLocations(nullptr);
    services::SetGameFlow(nullptr);
    SetBackgroundHost(nullptr);
    sceneservices::SetGame(nullptr);
    sceneservices::SetFactory(nullptr);
}
