// The game program's entry point and composition root: the one file that knows every subsystem.
// It installs every port, so the wiring of the whole program reads here, and runs the engine.
//
// A port without an object here keeps its do-nothing default. The game flow is the game object
// (game/Game.h); the GUI's view of the game is game/ui/GameGuiHooks.
// The geometry functions' port has no installer either: nothing in the program asks them for the
// device's transforms yet.
#include "actors/ActorsSubsystem.h"
#include "core/engine/Console.h"
#include "core/engine/EnginePorts.h"
#include "core/engine/KeshMain.h"
#include "fx/EffectsSubsystem.h"
#include "game/Game.h"
#include "game/ui/GameGuiHooks.h"
#include "game/ui/HeroWindowsPort.h"
#include "game/ui/TalkWindows.h"
#include "graphics/GraphicsSubsystem.h"
#include "graphics/ImageLibrary.h"
#include "gui/GuiGamePort.h"
#include "gui/GuiSubsystem.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "location/LocationSubsystem.h"
#include "objects/ObjectsSubsystem.h"
#include "platform/HeapMemory.h"
#include "scene/SceneResources.h"
#include "script_api/ScriptApi.h"
#include "sound/AudioDevice.h"
#include "sound/EngineSound.h"
#include "terrain_effects/TerrainEffectsSubsystem.h"

namespace {

// The script API: the engine functions of each group, and the game's global script functions,
// registered by the game's configuration.
class GameScriptApi final : public ScriptApiFunctions {
public:
    void RegisterGameFunctions() override { RegisterGameScriptFunctions(); }
    void ClearLibraries() override
    {
        faceImages.Clear();
        balloonImages.Clear();
        ReleaseSceneResources();
    }
};

GameScriptApi scriptApi;
LocationSubsystem locations;
ObjectsSubsystem objects;
ActorsSubsystem actors;
Game game;

} // namespace

int main(int argc, char** argv)
{
    // Before anything allocates: the GL driver's per-frame blocks stay in the heap (HeapMemory.cpp).
    platform::KeepFreedHeapForFrames();
    // The audio device opens on a thread of its own while the window and GL context are made.
    PrepareAudioDevice();

    ports::SetOutOfMemoryPort(&EngineOutOfMemory());
    ports::SetWindowEventsPort(&EngineWindowEvents());
    ports::SetWindowTitlePort(&EngineWindowTitle());
    ports::SetScriptConsolePort(&EngineScriptConsole());
    ports::SetDisplayPort(&EngineDisplay());
    ports::SetEnginePort(&EngineForScripts());
    ports::SetGraphicsPort(&GraphicsSubsystem());
    ports::SetSoundPort(&SoundSubsystem());
    ports::SetLocationsPort(&locations);
    ports::SetEffectsPort(&EffectsSubsystem());
    ports::SetObjectsPort(&objects);
    ports::SetTerrainEffectsPort(&TerrainEffects());
    ports::SetActorsPort(&actors);
    ports::SetGameFlowPort(&game);
    // The hero's windows come from the game floor; the rest of the GUI port is the GUI's.
    static HeroWindowsPort heroWindows;
    ports::SetGuiPort(&heroWindows);
    ports::SetGuiGamePort(&GameGui());
    RegisterGameGuiKinds();
    ports::SetScriptApiPort(&scriptApi);
    InstallSceneScriptMethods();
    RegisterTalkWindows();

    return RunGame(argc, argv);
}
