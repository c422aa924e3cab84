// The port of sound and video: the positional sound system and the 2D sound manager the engine
// starts, updates and stops, and the video players of the loading screens and scripts.
//
// One abstract class with do-nothing defaults (no sound, no video). The program's entry installs
// the sound subsystem's object (SetSoundPort); not owned, null restores the default.
#pragma once

#include <memory>

namespace platform {
class Window;
}

// A video player (the AVI player): opens a file, starts playing (with or without its sound) into a
// screen rectangle, draws one frame per call while the video lasts, and stops.
class MoviePlayer {
public:
    virtual ~MoviePlayer() = default;
    virtual bool Open(const char* file) = 0;
    virtual bool Start(bool sound, int x, int y, int width, int height) = 0;
    // Draws the next frame when it is due; false once the video has ended.
    virtual bool DrawFrame() = 0;
    virtual void Stop() = 0;
    virtual void Close() = 0;
};

class SoundPort {
public:
    virtual ~SoundPort() = default;
    // The positional sound system (SoundSystem::Init, Update, Shutdown).
    virtual void InitPositional() {}
    virtual void UpdatePositional() {}
    virtual void ShutdownPositional() {}
    // The 2D sound manager (SndInit with the main window, SndUpdate, SndShutdown).
    virtual void Init2D(platform::Window* /*window*/) {}
    virtual void Update2D() {}
    virtual void Shutdown2D() {}
    // Closes the current video player, when there is one.
    virtual void CloseVideo() {}
    // A new video player; null when video is not available.
    virtual std::unique_ptr<MoviePlayer> NewMoviePlayer() { return nullptr; }
};

namespace ports {
SoundPort& Sound();
void SetSoundPort(SoundPort* port);
} // namespace ports
