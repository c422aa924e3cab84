/*
 * Passes the engine's location calls on to the code that does the work: the walking-point model
 * functions, the script bindings, the location host, the solid editor and the active location
 * itself. Calls meant for the active location look it up through ActiveLocation() each time and do
 * nothing, or answer false, when there is none. The only state held here is the view adapter given
 * to the solid editor, which in turn reads the global Background.
 */
#include "location/LocationSubsystem.h"

#include "core/engine/Console.h"
#include "core/engine/Display.h"
#include "core/script/ScriptHost.h"
#include "graphics/Background.h"
#include "graphics/LightManager.h"
#include "location/CDO.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "location/LocationTrigger.h"
#include "location/SolidEditor.h"
#include "location/WalkingPath.h"

void LocationSubsystem::LoadWalkPointModels(const char* file, const char* activeFile)
{
    // A null name is printed as empty text, since a null pointer is not a valid argument for %s. A
    // failure is only reported, so the active model is still tried after it.
    if (!LoadWalkPointModel(file)) console.Printf("No walking-point model %s", file ? file : "");
    if (!LoadWalkPointModelActive(activeFile))
        console.Printf("No walking-point model %s", activeFile ? activeFile : "");
}

// The leading :: selects the free function; without it the method would call itself without end.
void LocationSubsystem::FreeWalkPointModels() { ::FreeWalkPointModels(); }

void LocationSubsystem::RegisterCDOBindings() { ::RegisterCDOBindings(ScriptState); }

bool LocationSubsystem::HasActiveLocation() { return ActiveLocation() != nullptr; }

void LocationSubsystem::TickActiveLocation()
{
    if (Location* loc = ActiveLocation()) loc->UpdateEffects();
}

void LocationSubsystem::RenderActiveLocation()
{
    if (Location* loc = ActiveLocation()) loc->Render();
}

// Every registered light is sent again rather than registered anew: the lights of effects
// register themselves only when they start or move, and the rules' light limits stay.
void LocationSubsystem::RestoreDeviceLights()
{
    LightManager* lights = GetLocationHost().Lights();
    if (!lights || !renderDevice) return;
    lights->SetDefaultMaterial();
    lights->ResendLights();
    // The ambient colour is a device render state rather than a light, so it is sent on its own.
    renderDevice->SetRenderState(D3DRENDERSTATE_AMBIENT, ambientColour);
}

void LocationSubsystem::DrawEditorInfo()
{
    if (Location* loc = ActiveLocation()) loc->DrawEditorInfo();
}

bool LocationSubsystem::RenderingThumbnail()
{
    const Location* loc = ActiveLocation();
    return loc && loc->snapshotRender;
}

void LocationSubsystem::UpdateSolidEditor()
{
    if (CDOEditor::Enabled()) CDOEditor::Frame(&backgroundView_);
}

void LocationSubsystem::DrawSolidEditor()
{
    if (CDOEditor::Enabled()) cdoList.Draw();
}

// No pointer is kept here, so releasing the trigger is up to the receiver.
AreaTrigger* LocationSubsystem::NewAreaTrigger() { return new LocationTrigger(); }

void LocationSubsystem::ReloadLocation(const char* name) { GetLocationHost().ReloadLocation(name, 0, 0); }

void LocationSubsystem::SetLocationActive(bool on)
{
    if (Location* loc = ActiveLocation()) loc->SetActive(on);
}

BackgroundCamera* LocationSubsystem::BackgroundView::Camera() { return &background.cs; }

void LocationSubsystem::BackgroundView::ScreenToView(float x, float y, float* viewX, float* viewY)
{
    int vx = 0, vy = 0;
    // The Background maps whole pixels, so fractions are cut toward zero: an x of 10.9 is mapped
    // as 10.
    background.ScreenToView(static_cast<int>(x), static_cast<int>(y), &vx, &vy);
    *viewX = static_cast<float>(vx);
    *viewY = static_cast<float>(vy);
}

int LocationSubsystem::BackgroundView::BottomMargin() { return background.dwnMargin; }
