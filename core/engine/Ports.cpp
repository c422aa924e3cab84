/*
 * Keeps the currently installed object for the engine's ports and hands it out by reference, and
 * supplies the graphics port's fallback behaviour. Setters fill the slots, getters read them, and
 * passing null to a setter restores the default. With no graphics installed, picture and viewport
 * requests are answered from the screen size and the render device.
 */
#include "core/base/Log.h"
#include "core/base/PortSlot.h"
#include "core/engine/Display.h"
#include "core/engine/EnginePorts.h"

bool GraphicsPort::InitScreenGrid(int, int) { return true; }

Matrix43& GraphicsPort::CameraWorld()
{
    // One matrix shared by all callers: what is written through the reference stays, even after
    // ResetEnginePorts.
    static Matrix43 world;
    return world;
}

void GraphicsPort::SetFullViewport()
{
    if (renderDevice && renderDevice->adapter)
        renderDevice->SetViewport(RViewport{0, 0, renderDevice->width, renderDevice->height, 0.0f, 1.0f});
}

// The qualified name bypasses a derived class's SetFullViewport, so this sets the plain
// whole-device viewport.
void GraphicsPort::RestoreCamera() { GraphicsPort::SetFullViewport(); }

DisplayPictureRect GraphicsPort::PictureRect()
{
    DisplayPictureRect r;
    r.right = GetScreenWidth();
    r.bottom = GetScreenHeight();
    return r;
}

bool GraphicsPort::EncodeScreenshot(Stream&, const ImageDesc&, std::uint32_t)
{
    // Returning false makes WriteScreenshot leave its temporary file uncommitted, so an older
    // picture of that name survives.
    traceLog->Printf("Screenshot: no image encoder installed\n");
    return false;
}

namespace ports {
namespace {
PortSlot<DisplayPort> display;
PortSlot<GraphicsPort> graphics;
PortSlot<SoundPort> sound;
PortSlot<LocationsPort> locations;
PortSlot<ObjectsPort> objects;
PortSlot<EffectsPort> effects;
PortSlot<GuiPort> gui;
PortSlot<GameFlowPort> gameFlow;
} // namespace

DisplayPort& Display() { return display.Get(); }
GraphicsPort& Graphics() { return graphics.Get(); }
SoundPort& Sound() { return sound.Get(); }
LocationsPort& Locations() { return locations.Get(); }
ObjectsPort& Objects() { return objects.Get(); }
EffectsPort& Effects() { return effects.Get(); }
GuiPort& Gui() { return gui.Get(); }
GameFlowPort& GameFlow() { return gameFlow.Get(); }

void SetDisplayPort(DisplayPort* port) { display.Set(port); }
void SetGraphicsPort(GraphicsPort* port) { graphics.Set(port); }
void SetSoundPort(SoundPort* port) { sound.Set(port); }
void SetLocationsPort(LocationsPort* port) { locations.Set(port); }
void SetObjectsPort(ObjectsPort* port) { objects.Set(port); }
void SetEffectsPort(EffectsPort* port) { effects.Set(port); }
void SetGuiPort(GuiPort* port) { gui.Set(port); }
void SetGameFlowPort(GameFlowPort* port) { gameFlow.Set(port); }

void ResetEnginePorts()
{
    // The slots do not own their objects, so reset them before those objects are destroyed.
    SetDisplayPort(nullptr);
    SetGraphicsPort(nullptr);
    SetSoundPort(nullptr);
    SetLocationsPort(nullptr);
    SetObjectsPort(nullptr);
    SetEffectsPort(nullptr);
    SetGuiPort(nullptr);
    SetGameFlowPort(nullptr);
}
} // namespace ports
