// The game program's entry point and composition root: the one file that knows every subsystem.
// It installs the services of the subsystems above the engine core and runs the engine.
#include "core/engine/Engine.h"
#include "core/engine/KeshMain.h"
#include "core/engine/Services.h"
#include "core/script/ScriptHost.h"
#include "graphics/GraphicsSubsystem.h"
#include "graphics/ImageLibrary.h"
#include "location/LocationSubsystem.h"
#include "platform/HeapMemory.h"
#include "scene/SceneResources.h"
#include "script_api/ScriptApi.h"
#include "sound/AudioDevice.h"
#include "sound/EngineSound.h"

namespace {

// The script API: the game's global script functions, registered by the game's configuration.
class GameScriptApi final : public ScriptApiServices {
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

} // namespace

int main(int argc, char** argv)
{
    // Before anything allocates: the GL driver's per-frame blocks stay in the heap (HeapMemory.cpp).
    platform::KeepFreedHeapForFrames();
    // The audio device opens on a thread of its own while the window and GL context are made.
    PrepareAudioDevice();
    InstallGraphics();
    InstallScriptApi();
    InstallSoundServices();
    InstallSceneScriptMethods();
    InstallLocations();
    services::SetScriptApi(&scriptApi);
    return RunGame(argc, argv);
}
