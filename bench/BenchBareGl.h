// A bare GL floor's own place to draw: a second GL context sharing the render device's textures,
// with an RGB8 + depth/stencil framebuffer object of the window's size. Open() it on the device's
// context after the device is up; Begin() makes it current, binds and clears its framebuffer and
// sets the viewport (Enter() only makes it current); End() finishes the drawing (glFinish) and
// makes the device's context current again. Floors drawn here wait for the rasteriser like the engine side they are
// compared with.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

class BareGlContext {
public:
    BareGlContext() = default;
    ~BareGlContext()
    {
        if (context_) {
            SDL_GL_MakeCurrent(window_, context_);
            if (fbo_) glDeleteFramebuffers(1, &fbo_);
            GLuint t[2] = {colour_, depth_};
            glDeleteTextures(2, t);
            SDL_GL_MakeCurrent(window_, deviceContext_);
            SDL_GL_DeleteContext(context_);
        }
    }
    BareGlContext(const BareGlContext&) = delete;
    BareGlContext& operator=(const BareGlContext&) = delete;

    // On the device's context; false without a second context or a complete framebuffer.
    bool Open()
    {
        window_ = SDL_GL_GetCurrentWindow();
        deviceContext_ = SDL_GL_GetCurrentContext();
        if (!window_ || !deviceContext_) return false;
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
        context_ = SDL_GL_CreateContext(window_);
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
        if (!context_) return false;
        SDL_GL_MakeCurrent(window_, context_);
        auto texture = [](GLenum internal, GLenum format, GLenum type, int w, int h) {
            GLuint t = 0;
            glGenTextures(1, &t);
            glBindTexture(GL_TEXTURE_2D, t);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), w, h, 0, format, type, nullptr);
            return t;
        };
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        colour_ = texture(GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, w, h);
        depth_ = texture(GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, w, h);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depth_, 0);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        SDL_GL_MakeCurrent(window_, deviceContext_);
        return complete;
    }

    // The floor's context current, its framebuffer bound and cleared, the viewport set.
    void Begin(const GLint viewport[4], const float depthRange[2])
    {
        SDL_GL_MakeCurrent(window_, context_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glDepthRange(depthRange[0], depthRange[1]);
        glClearColor(0, 0, 0, 1);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }

    // The floor's context current, for work that draws nothing (an upload); finish with End().
    void Enter() { SDL_GL_MakeCurrent(window_, context_); }

    // The floor's drawing finished; the device's context current again.
    void End()
    {
        glFinish();
        SDL_GL_MakeCurrent(window_, deviceContext_);
    }

private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext deviceContext_ = nullptr, context_ = nullptr;
    GLuint fbo_ = 0, colour_ = 0, depth_ = 0;
};
