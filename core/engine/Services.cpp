/*
 * Holds one replaceable object per engine service, with a built-in fallback behind it, and defines
 * what the graphics fallback does. A setter redirects a slot, the matching getter returns whatever
 * the slot points to at that moment, and null leads back to the fallback. The getters therefore
 * have an object to return before anything is installed.
 */
#include "core/engine/Services.h"

#include "core/base/Log.h"
#include "core/engine/Display.h"

bool GraphicsServices::InitScreenGrid(int, int) { return true; }

Matrix43& GraphicsServices::CameraWorld()
{
    static Matrix43 world;
    return world;
}

void GraphicsServices::SetFullViewport()
{
    if (renderDevice && renderDevice->adapter)
        renderDevice->SetViewport(RViewport{0, 0, renderDevice->width, renderDevice->height, 0.0f, 1.0f});
}

// Qualified so that an overriding SetFullViewport in a derived class is not called from here.
void GraphicsServices::RestoreCamera() { GraphicsServices::SetFullViewport(); }

DisplayPictureRect GraphicsServices::PictureRect()
{
    DisplayPictureRect r;
    r.right = GetScreenWidth();
    r.bottom = GetScreenHeight();
    return r;
}

bool GraphicsServices::EncodeScreenshot(Stream&, const ImageDesc&, std::uint32_t)
{
    traceLog->Printf("Screenshot: no image encoder installed\n");
    return false;
}

namespace services {
namespace {

// The fallback is a member, so T must be default-constructible and cannot be abstract. Since
// current may point into the slot itself, a copied slot would still refer to the original's
// fallback.
template <class T>
struct Slot {
    T fallback;
    T* current = &fallback;
    T& Get() { return *current; }
    // Just the pointer changes: the previous object is not deleted, and the fallback keeps any
    // state it has gathered.
    void Set(T* s) { current = s ? s : &fallback; }
};

Slot<GraphicsServices> graphicsSlot;
Slot<SoundServices> soundSlot;
Slot<LocationServices> locationSlot;
Slot<ObjectServices> objectSlot;
Slot<EffectServices> effectSlot;
Slot<GuiServices> guiSlot;
Slot<GameServices> gameSlot;
Slot<ScriptApiServices> scriptApiSlot;

} // namespace

// A reference kept by a caller does not follow a later setter call.
GraphicsServices& Graphics() { return graphicsSlot.Get(); }
SoundServices& Sound() { return soundSlot.Get(); }
LocationServices& Locations() { return locationSlot.Get(); }
ObjectServices& Objects() { return objectSlot.Get(); }
EffectServices& Effects() { return effectSlot.Get(); }
GuiServices& Gui() { return guiSlot.Get(); }
GameServices& GameFlow() { return gameSlot.Get(); }
ScriptApiServices& ScriptApi() { return scriptApiSlot.Get(); }

void SetGraphics(GraphicsServices* s) { graphicsSlot.Set(s); }
void SetSound(SoundServices* s) { soundSlot.Set(s); }
void SetLocations(LocationServices* s) { locationSlot.Set(s); }
void SetObjects(ObjectServices* s) { objectSlot.Set(s); }
void SetEffects(EffectServices* s) { effectSlot.Set(s); }
void SetGui(GuiServices* s) { guiSlot.Set(s); }
void SetGameFlow(GameServices* s) { gameSlot.Set(s); }
void SetScriptApi(ScriptApiServices* s) { scriptApiSlot.Set(s); }

void ResetAll()
{
    SetGraphics(nullptr);
    SetSound(nullptr);
    SetLocations(nullptr);
    SetObjects(nullptr);
    SetEffects(nullptr);
    SetGui(nullptr);
    SetGameFlow(nullptr);
    SetScriptApi(nullptr);
}

} // namespace services
