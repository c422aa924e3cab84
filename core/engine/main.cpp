// The game program: installs the subsystems above the engine core into the engine and runs it.
#include "core/engine/Main.h"
#include "core/engine/Engine.h"
#include "core/engine/Services.h"
#include "graphics/image/ImageCodecs.h"
#include "script_api/ScriptApi.h"

namespace {

// The script API: the game's global script functions, registered by the game's configuration.
class GameScriptApi final : public ScriptApiServices {
public:
    void RegisterGameFunctions() override { RegisterGameScriptFunctions(); }
};

GameScriptApi scriptApi;

} // namespace

int main(int argc, char** argv)
{
    SetScreenshotEncoder(WriteTGA);
    InstallScriptApi();
    services::SetScriptApi(&scriptApi);
    return RunGame(argc, argv);
}
