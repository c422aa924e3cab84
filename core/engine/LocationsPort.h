// The port of the locations: what the engine's frame loop, the scene objects, the Background and
// the 2D sound manager need of the locations and navigation built above them.
//
// One abstract class with do-nothing defaults (no active location, no path buffers, triggers
// made by the scene itself, a silent listener), so everything below the locations runs and is
// tested alone. The program's entry installs the location subsystem's object (SetLocationsPort);
// not owned, null restores the default.
#pragma once

class AreaTrigger;
struct ListenerView;

class LocationsPort {
public:
    virtual ~LocationsPort() = default;

    // ---------------------------------------------------------------- the engine's frame loop
    // The shared path buffers of the walk-area search (two at engine start, one by the game).
    virtual void CreatePathBuffers() {}
    virtual void FreePathBuffers() {}
    virtual void CreateSearchBuffer() {}
    virtual void FreeSearchBuffer() {}
    // The walking-point arrow meshes and the collision-solid script functions.
    virtual void LoadWalkPointModels(const char* /*file*/, const char* /*activeFile*/) {}
    virtual void FreeWalkPointModels() {}
    virtual void RegisterCDOBindings() {}

    // The active location of the game (Game's active-location pointer).
    virtual bool HasActiveLocation() { return false; }
    // Location::UpdateEffects of the active location (once per logic tick).
    virtual void TickActiveLocation() {}
    // Location::Render of the active location.
    virtual void RenderActiveLocation() {}
    // Location::DrawEditorInfo of the active location (inside the HUD pass).
    virtual void DrawEditorInfo() {}
    // The active location is rendering a save thumbnail.
    virtual bool RenderingThumbnail() { return false; }
    // After a display-mode change, which opens the device afresh (no lights, default material,
    // no ambient light): the lights of the light manager go to the device again, with the
    // material and the active location's ambient light.
    virtual void RestoreDeviceLights() {}
    // The collision-solid editor of the script frame hooks, while its mode is on: one editor
    // frame (with its save and reload keys), and its drawing after the background or game view.
    virtual void UpdateSolidEditor() {}
    virtual void DrawSolidEditor() {}

    // ---------------------------------------------------------------- scene objects
    // A new area trigger of the location's kind, owned by the caller. Null (the default): the
    // scene makes a trigger that keeps its shape and never fires.
    virtual AreaTrigger* NewAreaTrigger() { return nullptr; }

    // ---------------------------------------------------------------- the Background
    // A description file's "trn": loads that location as the active one.
    virtual void ReloadLocation(const char* /*name*/) {}
    // The margins covered or uncovered the whole view: the current location stops or resumes
    // updating and rendering.
    virtual void SetLocationActive(bool /*on*/) {}

    // ---------------------------------------------------------------- the 2D sound manager
    // Where positioned sounds are heard from: the listening point and view direction of the
    // current location's camera; false when no location is current (positioned sounds then keep
    // the volume and pan they were given).
    virtual bool CurrentListener(ListenerView* /*out*/) { return false; }
};

namespace ports {
LocationsPort& Locations();
void SetLocationsPort(LocationsPort* port);
} // namespace ports
