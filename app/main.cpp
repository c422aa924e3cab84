// The game program's entry point and composition root: the one file that knows every subsystem.
// It installs every port, so the wiring of the whole program reads here, and runs the engine.
//
// A port without an object here keeps its do-nothing default: the game flow and the GUI's view
// of the game are the least the locations and windows need (LeastGameFlow and LeastGuiGame
// below). The geometry functions' port has no installer either:
// nothing in the program asks them for the device's transforms yet.
#include "actors/ActorsSubsystem.h"
#include "core/engine/Console.h"
#include "core/engine/EnginePorts.h"
#include "core/engine/KeshMain.h"
#include "fx/EffectsSubsystem.h"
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

// The game flow as far as the locations need it until the game is built: the host's update each
// frame (a requested frame-timer restart, then the active location's update), the locations freed
// at shutdown, and the location being played for the scene objects (the static lighting's shadow
// rays test the active location's ground through it; without it every bake ran without shadows).
class LeastGameFlow final : public GameFlowPort {
public:
    void Update() override { GetLocationHost().Update(); }
    void Shutdown() override { GetLocationHost().FreeAll(); }
    SceneLocation* ActiveLocation() override { return ::ActiveLocation(); }
};

// What the windows need of the game until it is built: a docked window that opens or closes
// changes the 3D view's margins, so the active location lays its view out again.
class LeastGuiGame final : public GuiGamePort {
public:
    bool HasActiveLocation() override { return ::ActiveLocation() != nullptr; }
    void MarkViewChanged() override
    {
        if (Location* location = ::ActiveLocation()) location->MarkViewChanged();
    }
};

GameScriptApi scriptApi;
LocationSubsystem locations;
ObjectsSubsystem objects;
ActorsSubsystem actors;
LeastGameFlow gameFlow;
LeastGuiGame guiGame;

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
    ports::SetGameFlowPort(&gameFlow);
    ports::SetGuiPort(&GuiSubsystem());
    ports::SetGuiGamePort(&guiGame);
    ports::SetScriptApiPort(&scriptApi);
    InstallSceneScriptMethods();

    return RunGame(argc, argv);
}
