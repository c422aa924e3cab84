// The floor of the start-up benchmark (bench_startup.cpp): a bare SDL + GL + OpenAL program that
// does bare what the game's start-up cannot go without. It opens the default audio device with a
// context as the game does (no auxiliary sends, on a thread of its own while the window opens),
// opens a window of the size the benchmark gives the game with the same kind of GL context (2.1,
// compatibility, 24-bit depth and 8-bit stencil), and presents the frame the game's first frame
// is with the benchmark's script (a clear: the script ends the game in its first Render, before
// anything is drawn). Then it closes everything and exits. Whatever the game spends above this
// is its own: its data, scripts, subsystems and the render device's work.
//
//     bare_window [WIDTH HEIGHT]     (default 320 x 240)
//
// Exit status 0 when the frame was presented, 1 with a message on standard error otherwise (no
// audio device is not a failure: the game runs silent then too).
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

int Fail(const char* what)
{
    std::fprintf(stderr, "bare_window: %s: %s\n", what, SDL_GetError());
    SDL_Quit();
    return 1;
}

// A side of 1 to 16384 pixels, or 0 when text is not one.
int Side(const char* text)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && v >= 1 && v <= 16384 ? static_cast<int>(v) : 0;
}

struct Audio {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
};

Audio OpenAudio()
{
    static const ALCint attributes[] = {ALC_MAX_AUXILIARY_SENDS, 0, 0};
    Audio audio;
    audio.device = alcOpenDevice(nullptr);
    if (audio.device) audio.context = alcCreateContext(audio.device, attributes);
    return audio;
}

} // namespace

int main(int argc, char** argv)
{
    int width = 320, height = 240;
    if (argc == 3) {
        width = Side(argv[1]);
        height = Side(argv[2]);
    }
    if ((argc != 1 && argc != 3) || width == 0 || height == 0) {
        std::fprintf(stderr, "usage: bare_window [WIDTH HEIGHT] (sides of 1 to 16384 pixels)\n");
        return 2;
    }
    Audio audio;
    std::thread opening([&audio] { audio = OpenAudio(); });
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        opening.join();
        return Fail("SDL_Init");
    }
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
        opening.join();
        return Fail("SDL_CreateWindow");
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        opening.join();
        return Fail("SDL_GL_CreateContext");
    }
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    const bool drawn = glGetError() == GL_NO_ERROR;
    opening.join();
    if (audio.context) {
        alcMakeContextCurrent(audio.context);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(audio.context);
    }
    if (audio.device) alcCloseDevice(audio.device);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    if (!drawn) {
        std::fprintf(stderr, "bare_window: the GL frame failed\n");
        return 1;
    }
    return 0;
}
