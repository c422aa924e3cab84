// The floor of the start-up benchmark (bench_startup.cpp): a bare SDL + GL program that opens a
// window of the size the benchmark gives the game, makes the same kind of GL context (2.1,
// compatibility), clears, presents once and exits. Whatever the game spends above this is its own.
//
//     bare_window [WIDTH HEIGHT]     (default 320 x 240)
//
// Exit status 0 when the frame was presented, 1 with a message on standard error otherwise.
#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>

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
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return Fail("SDL_Init");
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return Fail("SDL_CreateWindow");
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) return Fail("SDL_GL_CreateContext");
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    const bool drawn = glGetError() == GL_NO_ERROR;
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    if (!drawn) {
        std::fprintf(stderr, "bare_window: the GL clear failed\n");
        return 1;
    }
    return 0;
}
