// The locations plugged into the engine: the active location's tick, render and editor overlay
// for the frame loop, the collision solids' script functions and editor, the location's kind of
// area trigger for the scene objects, and the Background's link to the active location (its
// margins switch the location on and off, its "trn" keyword loads one).
//
// The program's entry installs one LocationSubsystem as the locations port before the engine
// starts.
#pragma once

#include "core/engine/LocationsPort.h"
#include "location/EditorView.h"

class LocationSubsystem final : public LocationsPort {
public:
    // The arrows the editor draws for a walking path's points (a file that does not load is
    // told on the console; its points are then not drawn).
    void LoadWalkPointModels(const char* file, const char* activeFile) override;
    void FreeWalkPointModels() override;
    void RegisterCDOBindings() override;
    bool HasActiveLocation() override;
    void TickActiveLocation() override;
    void RenderActiveLocation() override;
    void DrawEditorInfo() override;
    bool RenderingThumbnail() override;
    void RestoreDeviceLights() override;
    void UpdateSolidEditor() override;
    void DrawSolidEditor() override;
    AreaTrigger* NewAreaTrigger() override;
    void ReloadLocation(const char* name) override;
    void SetLocationActive(bool on) override;

private:
    // The engine's Background as the picture the solid editor pans and maps the cursor into.
    class BackgroundView final : public EditorView {
    public:
        BackgroundCamera* Camera() override;
        void ScreenToView(float x, float y, float* viewX, float* viewY) override;
        int BottomMargin() override;
    };
    BackgroundView backgroundView_;
};
