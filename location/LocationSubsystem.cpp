#include "location/LocationSubsystem.h"

#include "core/engine/Services.h"
#include "core/script/ScriptHost.h"
#include "graphics/Background.h"
#include "location/CDO.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "location/LocationTrigger.h"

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
};

// The game flow's per-frame work as far as locations need it: the host's update (a requested
// frame-timer restart, then the active location's update) and, at shutdown, the locations freed.
class LeastGameFlow final : public GameServices {
public:
    void Update() override { GetLocationHost().Update(); }
    void Shutdown() override { GetLocationHost().FreeAll(); }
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
LocationBackgroundHost backgroundHost;

} // namespace

void InstallLocations()
{
    services::SetLocations(&engineLocations);
    services::SetGameFlow(&leastGameFlow);
    SetBackgroundHost(&backgroundHost);
    InstallLocationTriggers();
}

void UninstallLocations()
{
    services::SetLocations(nullptr);
    services::SetGameFlow(nullptr);
    SetBackgroundHost(nullptr);
    sceneservices::SetFactory(nullptr);
}
