/*
 * Forwards each SoundPort call to the positional system, the 2D functions or a movie player; the
 * port holds no state of its own, so one static object serves all callers.
 */
#include "sound/EngineSound.h"

#include "core/engine/SoundPort.h"
#include "sound/AviPlayer.h"
#include "sound/Snd.h"
#include "sound/SoundSystem.h"

namespace {

class EngineSound final : public SoundPort {
public:
    void InitPositional() override { soundSystem.Init(); }
    void UpdatePositional() override { soundSystem.Update(); }
    void ShutdownPositional() override { soundSystem.Shutdown(); }
    // The game plays its samples on three channels, with music.
    void Init2D(platform::Window* window) override { SndInit(window, nullptr, true, 3); }
    void Update2D() override { SndUpdate(); }
    void Shutdown2D() override { SndShutdown(); }
    void CloseVideo() override
    {
        // Closes the player without destroying it; whoever holds the pointer from NewMoviePlayer
        // still owns it.
        if (currentAviPlayer) currentAviPlayer->Close();
    }
    std::unique_ptr<MoviePlayer> NewMoviePlayer() override { return std::make_unique<AviPlayer>(); }
};

EngineSound engineSound;

} // namespace

SoundPort& SoundSubsystem() { return engineSound; }
