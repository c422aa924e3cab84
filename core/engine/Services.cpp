#include "core/engine/Services.h"

bool GraphicsServices::InitScreenGrid(int, int) { return true; }

namespace services {
namespace {

template <class T> struct Slot {
    T fallback;
    T* current = &fallback;
    T& Get() { return *current; }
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
