// Device lifecycle, adapters, display modes, presentation, surface locks and the native extension.
#define GL_GLEXT_PROTOTYPES 1
#include "rendev/RDeviceGL.h"
#include "rendev/NativeMath.h"

#include <SDL2/SDL.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace rendev {

namespace {

std::uint32_t ModeBitDepth(std::uint32_t sdlFormat)
{
    const std::uint32_t bytes = SDL_BYTESPERPIXEL(sdlFormat);
    if (bytes >= 4)
        return 32;
    if (bytes == 3)
        return 24;
    if (bytes == 2)
        return 16;
    return SDL_BITSPERPIXEL(sdlFormat);
}

std::vector<DisplayInfo> QueryDisplays()
{
    std::vector<DisplayInfo> displays;
    const int n = SDL_GetNumVideoDisplays();
    for (int d = 0; d < n; ++d) {
        DisplayInfo info;
        SDL_DisplayMode desktop;
        if (SDL_GetDesktopDisplayMode(d, &desktop) == 0 && desktop.format != SDL_PIXELFORMAT_UNKNOWN)
            info.desktopBitDepth = ModeBitDepth(desktop.format);
        const int count = SDL_GetNumDisplayModes(d);
        for (int i = 0; i < count; ++i) {
            SDL_DisplayMode m;
            if (SDL_GetDisplayMode(d, i, &m) != 0 || m.w <= 0 || m.h <= 0 || m.format == SDL_PIXELFORMAT_UNKNOWN)
                continue;
            info.modes.push_back(DisplayModeInfo{static_cast<std::uint32_t>(m.w), static_cast<std::uint32_t>(m.h),
                                                 ModeBitDepth(m.format), static_cast<std::uint32_t>(m.refresh_rate),
                                                 m.format});
        }
        if (info.modes.empty()) {
            // Headless or a driver without a mode list: offer the usual sizes.
            info.modes = FallbackModes();
            info.desktopBitDepth = 32;
        }
        displays.push_back(std::move(info));
    }
    if (displays.empty()) {
        DisplayInfo info;
        info.modes = FallbackModes();
        displays.push_back(std::move(info));
    }
    return displays;
}

bool HasExtension(const char* name)
{
    GLint n = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &n);
    if (n > 0) {
        for (GLint i = 0; i < n; ++i) {
            const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
            if (e && std::strcmp(e, name) == 0)
                return true;
        }
        return false;
    }
    const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!all)
        return false;
    const std::size_t len = std::strlen(name);
    for (const char* p = all; (p = std::strstr(p, name)) != nullptr; p += len) {
        if ((p == all || p[-1] == ' ') && (p[len] == ' ' || p[len] == '\0'))
            return true;
    }
    return false;
}

int GlVersion()
{
    const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!v)
        return 0;
    int major = 0, minor = 0;
    while (*v && (*v < '0' || *v > '9'))
        ++v;
    major = std::atoi(v);
    const char* dot = std::strchr(v, '.');
    if (dot)
        minor = std::atoi(dot + 1);
    return major * 10 + minor;
}

// A new texture of one level with nearest filtering, left bound to the active unit.
GLuint NewPlainTexture(GLenum internalFormat, std::uint32_t w, std::uint32_t h, GLenum format, GLenum type,
                       const void* pixels = nullptr)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), static_cast<GLsizei>(w), static_cast<GLsizei>(h),
                 0, format, type, pixels);
    return texture;
}

bool IsIdentityRamp(const std::uint16_t ramp[3][256])
{
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            if (ramp[c][i] != static_cast<std::uint16_t>(i * 257))
                return false;
    return true;
}

}  // namespace

void RDeviceGL::DrainErrors()
{
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

void RDeviceGL::BindUnit0(unsigned texture)
{
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    boundTexture_[0] = texture;
}

// ------------------------------------------------------------------ construction, references

RDeviceGL::RDeviceGL()
{
    ResetModeState();
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            gamma_[c][i] = static_cast<std::uint16_t>(i * 257);
}

RDeviceGL::~RDeviceGL()
{
    Shutdown();
    pool_.FreeAll();
}

std::int32_t RDeviceGL::AddRef() { return ++refCount_; }

std::int32_t RDeviceGL::Release()
{
    const std::int32_t n = --refCount_;
    if (n == 0)
        delete this;
    return n;
}

void RDeviceGL::ResetModeState()
{
    window = nullptr;
    width = height = 0;
    displayFormat = PixelFormat{};
    depthBits = stencilBits = 0;
    adapter = nullptr;
    modeIndex = 0;
    rasterCaps = srcBlendCaps = destBlendCaps = textureCaps = textureFilterCaps = 0;
    maxAnisotropy = stencilCaps = textureOpCaps = 0;
    maxTextureBlendStages = maxSimultaneousTextures = maxActiveLights = 0;
    maxUserClipPlanes = maxVertexBlendMatrices = vertexProcessingCaps = 0;
    textureFormatCount = 0;
    viewport = RViewport{};
    screenScaleX = screenOffsetX = screenScaleY = screenOffsetY = screenScaleZ = screenOffsetZ = 0.0f;
    projectionMode = 1;
    nearClipZ = 0.0f;
    projection.SetIdentity();
    view.SetIdentity();
    world.SetIdentity();
    worldViewProjection.SetIdentity();
    inverseWorldViewProjection.SetIdentity();
    viewProjection_.SetIdentity();
    std::memset(frustum, 0, sizeof frustum);
    presentRect = RRect{};
    busy_ = 0;
    sceneCounter_ = 0;
    ForgetStageCache();
    wvpStale_ = inverseStale_ = worldPending_ = false;
    frustumStale_ = true;
    desc_ = RDeviceDesc{};
    fullScreen_ = false;
    wantStencil_ = false;

    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(nativeWorld_, identity, sizeof identity);
    std::memcpy(nativeView_, identity, sizeof identity);
    std::memcpy(nativeProjection_, identity, sizeof identity);
    for (auto& m : textureMatrix_)
        std::memcpy(m, identity, sizeof identity);
    std::memset(renderStates_, 0, sizeof renderStates_);
    std::memset(stageStates_, 0, sizeof stageStates_);
    std::memset(boundTexture_, 0, sizeof boundTexture_);
    lights_.clear();
    lightsDirty_ = true;
    materialDirty_ = true;
    materialColourKey_ = -1;
    stagesDirty_ = true;
    ++matrixSerial_;
    textureMatrixActive_ = ~0u;
    texGenActive_ = ~0u;
    material_ = D3DMATERIAL7{};
    std::memset(clipPlanes_, 0, sizeof clipPlanes_);
    gammaSoftware_ = false;
    swapInterval_ = -1;
}

// ------------------------------------------------------------------ Init, Shutdown

bool RDeviceGL::Init()
{
    Shutdown();
    const std::size_t blockBytes = sizeof(PixelFormat) * kRDeviceMaxTextureFormats +
                                   sizeof(GlFormat) * kRDeviceMaxTextureFormats +
                                   sizeof(GlTexture*) * (kRDeviceMaxTextures + 1) +
                                   sizeof(RVertexBuffer) * kRDeviceMaxVertexBuffers;
    unsigned char* block = static_cast<unsigned char*>(pool_.Alloc(blockBytes));
    if (!block)
        return false;

    if (!videoInit_) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            pool_.FreeAll();
            return false;
        }
        videoInit_ = true;
    }
    adapters = BuildAdapterList(pool_, QueryDisplays());
    if (!adapters) {
        pool_.FreeAll();
        return false;
    }

    std::memset(block, 0, blockBytes);
    textureFormats = reinterpret_cast<PixelFormat*>(block);
    block += sizeof(PixelFormat) * kRDeviceMaxTextureFormats;
    nativeFormats_ = reinterpret_cast<GlFormat*>(block);
    block += sizeof(GlFormat) * kRDeviceMaxTextureFormats;
    textures_ = reinterpret_cast<GlTexture**>(block);
    block += sizeof(GlTexture*) * (kRDeviceMaxTextures + 1);
    vertexBuffers_ = reinterpret_cast<RVertexBuffer*>(block);
    return true;
}

void RDeviceGL::Shutdown()
{
    CloseMode();
    pool_.FreeAll();
    adapters = nullptr;
    textureFormats = nullptr;
    nativeFormats_ = nullptr;
    textures_ = nullptr;
    vertexBuffers_ = nullptr;
    if (videoInit_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoInit_ = false;
    }
}

// ------------------------------------------------------------------ modes

void RDeviceGL::MakeCurrent()
{
    if (context_ && window)
        SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context_));
}

RDeviceResult RDeviceGL::CreateTargets(std::uint32_t w, std::uint32_t h)
{
    DrainErrors();
    backColour_ = NewPlainTexture(GL_RGB8, w, h, GL_BGRA, GL_UNSIGNED_BYTE);
    backDepth_ = NewPlainTexture(GL_DEPTH24_STENCIL8, w, h, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8);
    glGenFramebuffers(1, &backFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, backFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, backColour_, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, backDepth_, 0);
    const GLenum backStatus = glCheckFramebufferStatus(GL_FRAMEBUFFER);

    frontColour_ = NewPlainTexture(GL_RGB8, w, h, GL_BGRA, GL_UNSIGNED_BYTE);
    glGenFramebuffers(1, &frontFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, frontFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frontColour_, 0);
    const GLenum frontStatus = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    glBindFramebuffer(GL_FRAMEBUFFER, backFbo_);
    glBindTexture(GL_TEXTURE_2D, 0);
    boundTexture_[0] = ~0u;
    const GLenum err = glGetError();
    if (err == GL_OUT_OF_MEMORY)
        return RDR_OUT_OF_VIDEO_MEMORY;
    if (backStatus != GL_FRAMEBUFFER_COMPLETE || frontStatus != GL_FRAMEBUFFER_COMPLETE || err != GL_NO_ERROR)
        return RDR_FAILED;
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glStencilMask(0xff);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    return RDR_OK;
}

void RDeviceGL::DestroyTargets()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (backFbo_)
        glDeleteFramebuffers(1, &backFbo_);
    if (frontFbo_)
        glDeleteFramebuffers(1, &frontFbo_);
    unsigned tex[3] = {backColour_, backDepth_, frontColour_};
    for (unsigned t : tex)
        if (t)
            glDeleteTextures(1, &t);
    backFbo_ = frontFbo_ = backColour_ = backDepth_ = frontColour_ = 0;
}

RDeviceResult RDeviceGL::OpenMode(SDL_Window* win, RDeviceAdapter* adp, std::int32_t index, std::uint32_t flags)
{
    CloseMode();
    if (!adapters)
        return RDR_NOT_INITIALISED;
    bool listed = false;
    for (RDeviceAdapter* a = adapters; a; a = a->next)
        if (a == adp)
            listed = true;
    if (!listed || !adp)
        return RDR_BAD_ARGUMENT;
    if (index < 0 && !adp->windowedUsable)
        return RDR_FAILED;
    if (index >= 0 && index >= adp->modeCount)
        return RDR_BAD_ARGUMENT;

    const bool full = index >= 0;
    std::uint32_t w = 640, h = 480;
    if (full) {
        w = adp->modes[index].width;
        h = adp->modes[index].height;
    }
    if (!win) {
        // Without a window of the program's the device makes its own (tools and headless use).
        win = SDL_CreateWindow("Kesh", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, static_cast<int>(w),
                               static_cast<int>(h), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!win)
            return RDR_FAILED;
        ownWindow_ = win;
    }
    window = win;
    adapter = adp;
    modeIndex = index;
    fullScreen_ = full;
    wantStencil_ = (flags & RDEVICE_OPEN_STENCIL) != 0;

    if (full) {
        const RDisplayModeDesc* md = adp->modeDescs[index];
        SDL_DisplayMode mode;
        mode.format = md && md->nativeFormat ? md->nativeFormat : static_cast<std::uint32_t>(SDL_PIXELFORMAT_RGB888);
        mode.w = static_cast<int>(w);
        mode.h = static_cast<int>(h);
        mode.refresh_rate = md ? static_cast<int>(md->refreshRate) : 0;
        mode.driverdata = nullptr;
        if (SDL_SetWindowDisplayMode(win, &mode) != 0 || SDL_SetWindowFullscreen(win, SDL_WINDOW_FULLSCREEN) != 0) {
            CloseMode();
            return RDR_FAILED;
        }
        presentRect = RRect{0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
    } else {
        int cw = 0, ch = 0, x = 0, y = 0;
        SDL_GetWindowSize(win, &cw, &ch);
        SDL_GetWindowPosition(win, &x, &y);
        w = cw > 0 ? static_cast<std::uint32_t>(cw) : 1;
        h = ch > 0 ? static_cast<std::uint32_t>(ch) : 1;
        presentRect = RRect{x, y, x + static_cast<std::int32_t>(w), y + static_cast<std::int32_t>(h)};
    }
    width = w;
    height = h;

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
    context_ = SDL_GL_CreateContext(win);
    if (!context_) {
        CloseMode();
        return RDR_FAILED;
    }
    MakeCurrent();
    const int version = GlVersion();
    if (version < 21 || (version < 30 && !HasExtension("GL_ARB_framebuffer_object"))) {
        CloseMode();
        return RDR_FAILED;
    }
    clipControl_ = version >= 45 || HasExtension("GL_ARB_clip_control");
    s3tc_ = HasExtension("GL_EXT_texture_compression_s3tc");
    fogDistance_ = HasExtension("GL_NV_fog_distance");
    maxAniso_ = 1.0f;
    if (HasExtension("GL_EXT_texture_filter_anisotropic") || HasExtension("GL_ARB_texture_filter_anisotropic"))
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAniso_);

    const RDeviceResult targets = CreateTargets(w, h);
    if (targets != RDR_OK) {
        CloseMode();
        return targets;
    }
    if (clipControl_)
        glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);

    // The capabilities of the open device: the adapter's, bounded by what the context offers.
    desc_ = adp->deviceDesc;
    GLint units = 8, lights = 8, maxTex = 2048, planes = 6;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    glGetIntegerv(GL_MAX_LIGHTS, &lights);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
    glGetIntegerv(GL_MAX_CLIP_PLANES, &planes);
    auto bound = [](std::uint32_t v, GLint limit) {
        return limit > 0 && static_cast<std::uint32_t>(limit) < v ? static_cast<std::uint32_t>(limit) : v;
    };
    desc_.maxSimultaneousTextures = bound(desc_.maxSimultaneousTextures, units);
    desc_.maxTextureBlendStages = bound(desc_.maxTextureBlendStages, units);
    desc_.maxActiveLights = bound(desc_.maxActiveLights, lights);
    desc_.maxTextureWidth = bound(desc_.maxTextureWidth, maxTex);
    desc_.maxTextureHeight = bound(desc_.maxTextureHeight, maxTex);
    desc_.maxUserClipPlanes = bound(desc_.maxUserClipPlanes, planes);
    desc_.maxAnisotropy = bound(desc_.maxAnisotropy, static_cast<GLint>(maxAniso_));
    if (maxAniso_ <= 1.0f) {
        desc_.triCaps.rasterCaps &= ~D3DPRASTERCAPS_ANISOTROPY;
        desc_.maxAnisotropy = 1;
    }

    depthBits = 24;
    stencilBits = wantStencil_ ? 8 : 0;
    displayFormat = MakePixelFormat(32, 0xff0000, 0x00ff00, 0x0000ff);
    rasterCaps = desc_.triCaps.rasterCaps;
    srcBlendCaps = desc_.triCaps.srcBlendCaps;
    destBlendCaps = desc_.triCaps.destBlendCaps;
    textureCaps = desc_.triCaps.textureCaps;
    textureFilterCaps = desc_.triCaps.textureFilterCaps;
    maxAnisotropy = desc_.maxAnisotropy;
    stencilCaps = desc_.stencilCaps;
    textureOpCaps = desc_.textureOpCaps;
    maxTextureBlendStages = desc_.maxTextureBlendStages;
    maxSimultaneousTextures = desc_.maxSimultaneousTextures;
    maxActiveLights = desc_.maxActiveLights;
    maxUserClipPlanes = desc_.maxUserClipPlanes;
    maxVertexBlendMatrices = desc_.maxVertexBlendMatrices;
    vertexProcessingCaps = desc_.vertexProcessingCaps;

    EnumerateTextureFormats();

    // A white texture stands for "no texture" on a stage that reads one.
    const std::uint32_t white = 0xffffffffu;
    whiteTexture_ = NewPlainTexture(GL_RGBA8, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &white);
    glBindTexture(GL_TEXTURE_2D, 0);

    ApplyDefaultStates();

    SetViewport(RViewport{0, 0, width, height, 0.0f, 1.0f});
    const float eye[3] = {0.0f, 0.0f, 1.0f};
    SetProjection(1, -1.0f, -1.0f, 1.0f, 1.0f, 0.0f, -1.0f, eye);
    Matrix43 identity;
    identity.SetIdentity();
    SetWorld(identity);
    return RDR_OK;
}

RDeviceResult RDeviceGL::CloseMode()
{
    if (!adapter && !context_ && !ownWindow_)
        return RDR_OK;
    busy_ = 0;
    if (vertexBuffers_) {
        for (int i = 0; i < kRDeviceMaxVertexBuffers; ++i) {
            delete vertexBuffers_[i].buffer;
            vertexBuffers_[i].buffer = nullptr;
        }
    }
    if (context_) {
        MakeCurrent();
        ReleaseAllTextures();
        DestroyTargets();
        if (whiteTexture_)
            glDeleteTextures(1, &whiteTexture_);
        if (gammaTexture_)
            glDeleteTextures(1, &gammaTexture_);
        if (gammaProgram_)
            glDeleteProgram(gammaProgram_);
        whiteTexture_ = gammaTexture_ = gammaProgram_ = 0;
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
        context_ = nullptr;
    } else if (textures_) {
        for (int h = 1; h <= kRDeviceMaxTextures; ++h) {
            delete textures_[h];
            textures_[h] = nullptr;
        }
    }
    if (window && fullScreen_)
        SDL_SetWindowFullscreen(window, 0);
    if (ownWindow_) {
        SDL_DestroyWindow(ownWindow_);
        ownWindow_ = nullptr;
    }
    for (std::vector<std::uint8_t>& buffer : surfaceLocks_)
        buffer.clear();
    ResetModeState();
    return RDR_OK;
}

RDeviceResult RDeviceGL::Resize(std::uint32_t w, std::uint32_t h)
{
    if (!adapter || modeIndex >= 0 || !backFbo_ || (w == width && h == height))
        return RDR_OK;
    if (busy_)
        return RDR_BUSY;
    if (w == 0)
        w = 1;
    SDL_Rect bounds;
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) == 0 && bounds.w > 0 &&
        w > static_cast<std::uint32_t>(bounds.w))
        w = static_cast<std::uint32_t>(bounds.w);
    if (h == 0)
        h = 1;
    MakeCurrent();
    DestroyTargets();
    const RDeviceResult r = CreateTargets(w, h);
    if (r != RDR_OK) {
        CloseMode();
        return r;
    }
    presentRect.right = presentRect.left + static_cast<std::int32_t>(w);
    presentRect.bottom = presentRect.top + static_cast<std::int32_t>(h);
    width = w;
    height = h;
    SetViewport(RViewport{0, 0, width, height, 0.0f, 1.0f});
    ForgetStageCache();
    return RDR_OK;
}

void RDeviceGL::Move(std::int32_t x, std::int32_t y)
{
    if (!adapter || modeIndex >= 0)
        return;
    presentRect = RRect{x, y, x + static_cast<std::int32_t>(width), y + static_cast<std::int32_t>(height)};
}

RDeviceResult RDeviceGL::CheckDevice()
{
    if (!adapter || width == 0 || height == 0 || !context_)
        return RDR_OK;
    if (fullScreen_ && window) {
        const std::uint32_t f = SDL_GetWindowFlags(window);
        if (f & SDL_WINDOW_MINIMIZED) {
            // Another program has the screen: skip frames until we are back.
            lostSurfaces_ = true;
            return RDR_NOT_AVAILABLE;
        }
    }
    if (lostSurfaces_) {
        lostSurfaces_ = false;
        ForgetStageCache();
        return RDR_RESTORED;
    }
    return RDR_OK;
}

bool RDeviceGL::Present(bool noVSync)
{
    if (busy_ || !adapters)
        return false;
    if (!context_)
        return true;
    MakeCurrent();
    const int interval = fullScreen_ && !noVSync ? 1 : 0;
    if (interval != swapInterval_) {
        SDL_GL_SetSwapInterval(interval);
        swapInterval_ = interval;
    }
    DrainErrors();
    const GLint w = static_cast<GLint>(width), h = static_cast<GLint>(height);
    // Keep what is shown for LockFront.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, backFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frontFbo_);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);

    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window, &dw, &dh);
    if (dw <= 0 || dh <= 0) {
        dw = w;
        dh = h;
    }
    if (gammaSoftware_) {
        PresentGamma(dw, dh);
    } else {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, backFbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The back buffer holds the top row first: turn it over on the way to the window.
        glBlitFramebuffer(0, 0, w, h, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT, (dw == w && dh == h) ? GL_NEAREST : GL_LINEAR);
    }
    SDL_GL_SwapWindow(window);
    glBindFramebuffer(GL_FRAMEBUFFER, backFbo_);
    return glGetError() == GL_NO_ERROR;
}

bool RDeviceGL::FlipToGDISurface()
{
    if (!context_ || !fullScreen_)
        return false;
    ForgetStageCache();
    return true;
}

// ------------------------------------------------------------------ locks

RDeviceGL::SurfaceInfo RDeviceGL::SurfaceOf(Surface surface) const
{
    // Colour surfaces hold B8G8R8X8 words; the z-buffer the packed 24/8 depth-stencil words.
    switch (surface) {
    case Surface::Front: return {RDEVICE_BUSY_FRONT, frontFbo_, frontColour_, GL_BGRA, GL_UNSIGNED_BYTE};
    case Surface::Back: return {RDEVICE_BUSY_BACK, backFbo_, backColour_, GL_BGRA, GL_UNSIGNED_BYTE};
    case Surface::Z: break;
    }
    return {RDEVICE_BUSY_Z, depthBits ? backFbo_ : 0u, backDepth_, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
}

bool RDeviceGL::LockSurface(Surface surface, ImageDesc* out)
{
    // The whole surface is read back even for write-only locks: callers may fill only part of it.
    const SurfaceInfo info = SurfaceOf(surface);
    if (!out || !info.fbo || (busy_ & info.busyBit) || width == 0 || height == 0)
        return false;
    std::vector<std::uint8_t>& buffer = surfaceLocks_[static_cast<int>(surface)];
    const std::size_t pitch = static_cast<std::size_t>(width) * 4;
    buffer.resize(pitch * height);
    MakeCurrent();
    DrainErrors();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, info.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), info.format, info.type,
                 buffer.data());
    glBindFramebuffer(GL_FRAMEBUFFER, backFbo_);
    if (glGetError() != GL_NO_ERROR)
        return false;
    *out = ImageDesc{};
    if (surface == Surface::Z) {
        out->format.bitsPerPixel = 32;
        out->format.kind = kPixelDepth;
        out->format.red = MakeChannel(0xffffff00u);
        out->format.green = stencilBits ? MakeChannel(0xffu) : ChannelDesc{};
    } else {
        out->format = displayFormat;
    }
    out->palette = nullptr;
    out->width = width;
    out->height = height;
    out->levelCount = 1;
    out->levels[0].pixels = buffer.data();
    out->levels[0].pitch = static_cast<std::int32_t>(pitch);
    busy_ |= info.busyBit;
    return true;
}

void RDeviceGL::UnlockSurface(Surface surface)
{
    const SurfaceInfo info = SurfaceOf(surface);
    if (!(busy_ & info.busyBit))
        return;
    busy_ &= ~info.busyBit;
    MakeCurrent();
    // Written pixels must arrive bit for bit (depth from memory included): upload the words straight
    // into the texture behind the surface.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, info.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), info.format,
                    info.type, surfaceLocks_[static_cast<int>(surface)].data());
    glBindTexture(GL_TEXTURE_2D, 0);
    boundTexture_[0] = ~0u; // texture unit 0 binding changed behind the stage state
}

bool RDeviceGL::LockFront(ImageDesc* out, bool /*writeOnly*/) { return LockSurface(Surface::Front, out); }
void RDeviceGL::UnlockFront() { UnlockSurface(Surface::Front); }
bool RDeviceGL::LockBack(ImageDesc* out, bool /*writeOnly*/) { return LockSurface(Surface::Back, out); }
void RDeviceGL::UnlockBack() { UnlockSurface(Surface::Back); }
bool RDeviceGL::LockZ(ImageDesc* out, bool /*writeOnly*/) { return LockSurface(Surface::Z, out); }
void RDeviceGL::UnlockZ() { UnlockSurface(Surface::Z); }

void* RDeviceGL::GetBackDC() { return nullptr; }

void RDeviceGL::ReleaseBackDC(void* /*dc*/) {}

// ------------------------------------------------------------------ clear, scene

void RDeviceGL::Clear(std::uint32_t flags, std::uint32_t colour, float z, std::uint32_t stencil)
{
    if (!context_)
        return;
    MakeCurrent();
    if (depthBits == 0)
        flags &= ~D3DCLEAR_ZBUFFER;
    if (stencilBits == 0)
        flags &= ~D3DCLEAR_STENCIL;
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        mask |= GL_COLOR_BUFFER_BIT;
        float c[4];
        ColourToFloats(colour, c);
        glClearColor(c[0], c[1], c[2], c[3]);
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        mask |= GL_DEPTH_BUFFER_BIT;
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        glDepthMask(GL_TRUE);
    }
    if (flags & D3DCLEAR_STENCIL) {
        mask |= GL_STENCIL_BUFFER_BIT;
        glClearStencil(static_cast<GLint>(stencil & 0xff));
        glStencilMask(0xff);
    }
    if (!mask)
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, backFbo_);
    glEnable(GL_SCISSOR_TEST);
    const std::uint32_t vx = std::min(viewport.x, width), vy = std::min(viewport.y, height);
    const std::uint32_t vw = std::min(viewport.width, width - vx), vh = std::min(viewport.height, height - vy);
    glScissor(static_cast<GLint>(vx), static_cast<GLint>(vy), static_cast<GLsizei>(vw),
              static_cast<GLsizei>(vh));
    glClear(mask);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(renderStates_[D3DRENDERSTATE_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    glStencilMask(renderStates_[D3DRENDERSTATE_STENCILWRITEMASK] & 0xff);
}

bool RDeviceGL::BeginScene()
{
    if ((busy_ & RDEVICE_BUSY_SCENE) || !context_)
        return false;
    busy_ |= RDEVICE_BUSY_SCENE;
    ++sceneCounter_;
    MakeCurrent();
    return true;
}

void RDeviceGL::EndScene()
{
    busy_ &= ~RDEVICE_BUSY_SCENE;
    if (context_)
        glFlush();
}

// ------------------------------------------------------------------ native extension

bool RDeviceGL::GetInterface(const RGuid& iid, void** out)
{
    if (!out || iid != IID_IDirect3DDevice7)
        return false;
    *out = context_ ? static_cast<RDeviceNative*>(this) : nullptr;
    return true;
}

bool RDeviceGL::SetNativeTransform(std::uint32_t type, const float matrix[16])
{
    if (!matrix)
        return false;
    ++matrixSerial_;
    switch (type) {
    case D3DTRANSFORMSTATE_WORLD: std::memcpy(nativeWorld_, matrix, sizeof nativeWorld_); break;
    case D3DTRANSFORMSTATE_VIEW:
        std::memcpy(nativeView_, matrix, sizeof nativeView_);
        lightsDirty_ = true;
        break;
    case D3DTRANSFORMSTATE_PROJECTION: std::memcpy(nativeProjection_, matrix, sizeof nativeProjection_); break;
    default:
        if (type >= D3DTRANSFORMSTATE_TEXTURE0 && type < D3DTRANSFORMSTATE_TEXTURE0 + kRDeviceTextureStages) {
            std::memcpy(textureMatrix_[type - D3DTRANSFORMSTATE_TEXTURE0], matrix, sizeof(float) * 16);
            break;
        }
        return false;
    }
    return true;
}

bool RDeviceGL::GetNativeTransform(std::uint32_t type, float matrix[16])
{
    if (!matrix)
        return false;
    switch (type) {
    case D3DTRANSFORMSTATE_WORLD: std::memcpy(matrix, nativeWorld_, sizeof nativeWorld_); return true;
    case D3DTRANSFORMSTATE_VIEW: std::memcpy(matrix, nativeView_, sizeof nativeView_); return true;
    case D3DTRANSFORMSTATE_PROJECTION: std::memcpy(matrix, nativeProjection_, sizeof nativeProjection_); return true;
    default:
        if (type >= D3DTRANSFORMSTATE_TEXTURE0 && type < D3DTRANSFORMSTATE_TEXTURE0 + kRDeviceTextureStages) {
            std::memcpy(matrix, textureMatrix_[type - D3DTRANSFORMSTATE_TEXTURE0], sizeof(float) * 16);
            return true;
        }
        return false;
    }
}

bool RDeviceGL::TransformPoints(const float* xyz, std::uint32_t count, float* xyzrhw)
{
    if (!xyz || !xyzrhw)
        return false;
    float m[16];
    Mul44(m, nativeWorld_, nativeView_);
    Mul44(m, m, nativeProjection_);
    const float vx = static_cast<float>(viewport.x), vy = static_cast<float>(viewport.y);
    const float vw = static_cast<float>(viewport.width), vh = static_cast<float>(viewport.height);
    for (std::uint32_t i = 0; i < count; ++i) {
        const float x = xyz[i * 3], y = xyz[i * 3 + 1], z = xyz[i * 3 + 2];
        float c[4];
        for (int j = 0; j < 4; ++j)
            c[j] = x * m[0 * 4 + j] + y * m[1 * 4 + j] + z * m[2 * 4 + j] + m[3 * 4 + j];
        const float rhw = 1.0f / c[3];
        float* o = xyzrhw + i * 4;
        o[0] = vx + (1.0f + c[0] * rhw) * vw * 0.5f;
        o[1] = vy + (1.0f - c[1] * rhw) * vh * 0.5f;
        o[2] = viewport.minZ + c[2] * rhw * (viewport.maxZ - viewport.minZ);
        o[3] = rhw;
    }
    return true;
}

bool RDeviceGL::SetGammaRamp(const std::uint16_t ramp[3][256])
{
    if (!ramp)
        return false;
    std::memcpy(gamma_, ramp, sizeof gamma_);
    if (window && SDL_SetWindowGammaRamp(window, gamma_[0], gamma_[1], gamma_[2]) == 0)
        gammaSoftware_ = false;
    else
        gammaSoftware_ = !IsIdentityRamp(gamma_);
    if (gammaSoftware_ && context_ && gammaTexture_) {
        MakeCurrent();
        UploadGammaRamp();
    }
    return true;
}

void RDeviceGL::UploadGammaRamp()
{
    glBindTexture(GL_TEXTURE_2D, gammaTexture_);
    std::uint16_t rgb[256 * 3];
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            rgb[i * 3 + c] = gamma_[c][i];
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 1, GL_RGB, GL_UNSIGNED_SHORT, rgb);
    glBindTexture(GL_TEXTURE_2D, 0);
    boundTexture_[0] = ~0u;
}

bool RDeviceGL::GetGammaRamp(std::uint16_t ramp[3][256])
{
    if (!ramp)
        return false;
    std::memcpy(ramp, gamma_, sizeof gamma_);
    return true;
}

namespace {
GLuint CompileShader(GLenum type, const char* source)
{
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(s);
        return 0;
    }
    return s;
}
}  // namespace

void RDeviceGL::PresentGamma(int drawW, int drawH)
{
    if (!gammaProgram_) {
        static const char* vs = "#version 120\nvarying vec2 uv;\nvoid main() { uv = gl_MultiTexCoord0.xy; "
                                "gl_Position = gl_Vertex; }\n";
        static const char* fs =
            "#version 120\nuniform sampler2D scene;\nuniform sampler2D ramp;\nvarying vec2 uv;\n"
            "float look(float c) { return texture2D(ramp, vec2((c * 255.0 + 0.5) / 256.0, 0.5)).r; }\n"
            "void main() { vec3 c = texture2D(scene, uv).rgb;\n"
            "  gl_FragColor = vec4(texture2D(ramp, vec2((c.r * 255.0 + 0.5) / 256.0, 0.5)).r,\n"
            "                      texture2D(ramp, vec2((c.g * 255.0 + 0.5) / 256.0, 0.5)).g,\n"
            "                      texture2D(ramp, vec2((c.b * 255.0 + 0.5) / 256.0, 0.5)).b, 1.0); }\n";
        GLuint v = CompileShader(GL_VERTEX_SHADER, vs), f = CompileShader(GL_FRAGMENT_SHADER, fs);
        if (v && f) {
            gammaProgram_ = glCreateProgram();
            glAttachShader(gammaProgram_, v);
            glAttachShader(gammaProgram_, f);
            glLinkProgram(gammaProgram_);
            GLint ok = 0;
            glGetProgramiv(gammaProgram_, GL_LINK_STATUS, &ok);
            if (!ok) {
                glDeleteProgram(gammaProgram_);
                gammaProgram_ = 0;
            }
        }
        if (v)
            glDeleteShader(v);
        if (f)
            glDeleteShader(f);
        gammaTexture_ = NewPlainTexture(GL_RGB16, 256, 1, GL_RGB, GL_UNSIGNED_SHORT);
        UploadGammaRamp();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!gammaProgram_) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, backFbo_);
        glBlitFramebuffer(0, 0, static_cast<GLint>(width), static_cast<GLint>(height), 0, drawH, drawW, 0,
                          GL_COLOR_BUFFER_BIT, GL_LINEAR);
        return;
    }
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glDisable(GL_SCISSOR_TEST);
    for (int i = 0; i < 8; ++i)
        glDisable(GL_CLIP_PLANE0 + i);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glViewport(0, 0, drawW, drawH);
    glUseProgram(gammaProgram_);
    glUniform1i(glGetUniformLocation(gammaProgram_, "scene"), 0);
    glUniform1i(glGetUniformLocation(gammaProgram_, "ramp"), 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, backColour_);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, gammaTexture_);
    glBegin(GL_TRIANGLE_STRIP);
    glMultiTexCoord2f(GL_TEXTURE0, 0, 1);
    glVertex2f(-1, -1);
    glMultiTexCoord2f(GL_TEXTURE0, 1, 1);
    glVertex2f(1, -1);
    glMultiTexCoord2f(GL_TEXTURE0, 0, 0);
    glVertex2f(-1, 1);
    glMultiTexCoord2f(GL_TEXTURE0, 1, 0);
    glVertex2f(1, 1);
    glEnd();
    glUseProgram(0);
    glPopClientAttrib();
    glPopAttrib();
}

}  // namespace rendev

// ------------------------------------------------------------------ the factory

extern "C" __attribute__((visibility("default"))) RDeviceResult CreateRDevice(RDevice** out)
{
    if (!out)
        return RDR_BAD_ARGUMENT;
    *out = new (std::nothrow) rendev::RDeviceGL();
    return *out ? RDR_OK : RDR_OUT_OF_MEMORY;
}
