// Adapters, display modes and the render targets: opening, closing, resizing and moving a mode,
// and the lost-device check.
#define GL_GLEXT_PROTOTYPES 1
#include "rendev/RDeviceGL.h"

#include <algorithm>
#include <cstring>

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

#include "rendev/GlHelpers.h"

namespace rendev {

namespace {

// Counts storage, not used colour bits: a format with 24 colour bits in a 4-byte pixel gives 32,
// and a 15-bit one in 2 bytes gives 16. Formats below two bytes per pixel report their own bit
// count.
std::uint32_t ModeBitDepth(std::uint32_t sdlFormat)
{
    const std::uint32_t bytes = SDL_BYTESPERPIXEL(sdlFormat);
    if (bytes >= 4) return 32;
    if (bytes == 3) return 24;
    if (bytes == 2) return 16;
    return SDL_BITSPERPIXEL(sdlFormat);
}

// Builds the list that Init hands to BuildAdapterList. It returns at least one display, even when
// SDL finds none or fails.
std::vector<DisplayInfo> QueryDisplays()
{
    std::vector<DisplayInfo> displays;
    const int n = SDL_GetNumVideoDisplays();
    for (int d = 0; d < n; ++d) {
        DisplayInfo info;
        SDL_DisplayMode desktop;
        // When this query fails or the format is unknown, desktopBitDepth keeps the default of
        // DisplayInfo.
        if (SDL_GetDesktopDisplayMode(d, &desktop) == 0 && desktop.format != SDL_PIXELFORMAT_UNKNOWN)
            info.desktopBitDepth = ModeBitDepth(desktop.format);
        const int count = SDL_GetNumDisplayModes(d);
        // SDL returns a negative count on failure; the loop then does not run and the display
        // falls through to the fallback sizes below.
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
    // Also reached when SDL_GetNumVideoDisplays fails, since its negative result skips the loop
    // above.
    if (displays.empty()) {
        DisplayInfo info;
        info.modes = FallbackModes();
        displays.push_back(std::move(info));
    }
    return displays;
}

} // namespace

// ------------------------------------------------------------------ Init, Shutdown

bool RDeviceGL::Init()
{
    Shutdown();
    // The texture table has one entry more than kRDeviceMaxTextures because handles run from 1 up
    // to and including that maximum.
    const std::size_t blockBytes =
        sizeof(PixelFormat) * kRDeviceMaxTextureFormats + sizeof(GlFormat) * kRDeviceMaxTextureFormats +
        sizeof(GlTexture*) * (kRDeviceMaxTextures + 1) + sizeof(RVertexBuffer) * kRDeviceMaxVertexBuffers;
    unsigned char* block = static_cast<unsigned char*>(pool_.Alloc(blockBytes));
    if (!block) return false;

    // SDL counts subsystem starts, so videoInit_ records that this device owns one and Shutdown
    // gives back exactly that one.
    if (!videoInit_) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            pool_.FreeAll();
            return false;
        }
        videoInit_ = true;
    }
    // The adapter list is built in the same pool as the tables, so FreeAll releases both together.
    adapters = BuildAdapterList(pool_, QueryDisplays());
    if (!adapters) {
        pool_.FreeAll();
        return false;
    }

    // The zeros mark the texture slots as null, which CloseMode relies on when it deletes what the
    // slots hold. The clearing has to come before block is moved on, as it counts from the start
    // of the allocation.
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
    // The mode must close first: CloseMode walks the texture and vertex buffer tables, which lie
    // in the pool freed next, and it may still destroy a window, which needs SDL's video
    // subsystem.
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

// ------------------------------------------------------------------ modes

RDeviceResult RDeviceGL::CreateTargets(std::uint32_t w, std::uint32_t h)
{
    DrainErrors();
    cache_.ActiveUnit(0); // the targets are made on unit 0, which is then left without a texture
    backColour_ = NewPlainTexture(GL_RGB8, w, h, GL_BGRA, GL_UNSIGNED_BYTE);
    backDepth_ = NewPlainTexture(GL_DEPTH24_STENCIL8, w, h, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8);
    glGenFramebuffers(1, &backFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, backFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, backColour_, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, backDepth_, 0);
    // The status is that of the framebuffer bound at this moment, so it is taken before the front
    // one is bound.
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
    // Unit 0 was bound behind the record's back, so it is marked unknown rather than left naming a
    // texture that is no longer bound.
    boundTexture_[0] = ~0u;
    const GLenum err = glGetError();
    // Running out of memory is told apart from other failures so that the caller of OpenMode or
    // Resize can see the cause.
    if (err == GL_OUT_OF_MEMORY) return RDR_OUT_OF_VIDEO_MEMORY;
    if (backStatus != GL_FRAMEBUFFER_COMPLETE || frontStatus != GL_FRAMEBUFFER_COMPLETE || err != GL_NO_ERROR)
        return RDR_FAILED;
    // glClear obeys the scissor test and the depth and stencil write masks, so these are opened
    // first; otherwise parts of the new buffers would keep undefined values.
    cache_.Enable(GL_SCISSOR_TEST, false);
    // What was known of the old surfaces' pixels does not hold for the new ones.
    for (SurfaceContent& c : content_) c = SurfaceContent{};
    glDepthMask(GL_TRUE);
    glStencilMask(0xff);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    return RDR_OK;
}

// Skips names that are 0, so it also works after CreateTargets stopped halfway or when called
// twice. Resize reads a zero backFbo_ as having no targets.
void RDeviceGL::DestroyTargets()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (backFbo_) glDeleteFramebuffers(1, &backFbo_);
    if (frontFbo_) glDeleteFramebuffers(1, &frontFbo_);
    unsigned tex[3] = {backColour_, backDepth_, frontColour_};
    for (unsigned t : tex)
        if (t) glDeleteTextures(1, &t);
    backFbo_ = frontFbo_ = backColour_ = backDepth_ = frontColour_ = 0;
}

// A negative index opens a windowed mode at the window's present size; any other index picks a
// full-screen mode of the adapter. Once the window and adapter are recorded, failures go through
// CloseMode, which undoes as much as was done.
RDeviceResult RDeviceGL::OpenMode(SDL_Window* win, RDeviceAdapter* adp, std::int32_t index, std::uint32_t flags)
{
    CloseMode();
    if (!adapters) return RDR_NOT_INITIALISED;
    bool listed = false;
    // The pointer is looked up in the list before it is dereferenced, so one that is not in the
    // current list is refused.
    for (RDeviceAdapter* a = adapters; a; a = a->next)
        if (a == adp) listed = true;
    if (!listed || !adp) return RDR_BAD_ARGUMENT;
    if (index < 0 && !adp->windowedUsable) return RDR_FAILED;
    if (index >= 0 && index >= adp->modeCount) return RDR_BAD_ARGUMENT;

    const bool full = index >= 0;
    // The default size serves a window the device makes itself; a windowed mode replaces it below
    // with the size the window really has.
    std::uint32_t w = 640, h = 480;
    if (full) {
        w = adp->modes[index].width;
        h = adp->modes[index].height;
    }
    if (!win) {
        // Without a window of the program's the device makes its own (tools and headless use),
        // with the depth and stencil of the back buffer so that frames can be drawn into it.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        win = SDL_CreateWindow("Kesh", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, static_cast<int>(w),
                               static_cast<int>(h), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!win) return RDR_FAILED;
        ownWindow_ = win;
    }
    // With adapter set, CloseMode no longer returns early, so the failure paths below can rely on
    // it.
    window = win;
    adapter = adp;
    modeIndex = index;
    fullScreen_ = full;
    wantStencil_ = (flags & RDEVICE_OPEN_STENCIL) != 0;

    if (full) {
        // The size has to be read before the switch, since afterwards the window reports the
        // full-screen size. The device's own window is destroyed on closing and needs no size
        // given back.
        if (!ownWindow_) SDL_GetWindowSize(win, &windowedW_, &windowedH_);
        const RDisplayModeDesc* md = adp->modeDescs[index];
        SDL_DisplayMode mode;
        mode.format = md && md->nativeFormat ? md->nativeFormat : static_cast<std::uint32_t>(SDL_PIXELFORMAT_RGB888);
        mode.w = static_cast<int>(w);
        mode.h = static_cast<int>(h);
        mode.refresh_rate = md ? static_cast<int>(md->refreshRate) : 0;
        mode.driverdata = nullptr;
        // The display mode is set first because SDL_WINDOW_FULLSCREEN switches to the mode the
        // window holds at that time.
        if (SDL_SetWindowDisplayMode(win, &mode) != 0 || SDL_SetWindowFullscreen(win, SDL_WINDOW_FULLSCREEN) != 0) {
            CloseMode();
            return RDR_FAILED;
        }
        presentRect = RRect{0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
    } else {
        int cw = 0, ch = 0, x = 0, y = 0;
        SDL_GetWindowSize(win, &cw, &ch);
        SDL_GetWindowPosition(win, &x, &y);
        // A size of 0 becomes 1, as the targets cannot be made with an empty side.
        w = cw > 0 ? static_cast<std::uint32_t>(cw) : 1;
        h = ch > 0 ? static_cast<std::uint32_t>(ch) : 1;
        presentRect = RRect{x, y, x + static_cast<std::int32_t>(w), y + static_cast<std::int32_t>(h)};
    }
    width = w;
    height = h;

    // These attributes act on the next context created, so they must come before
    // SDL_GL_CreateContext.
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
    // Versions are compared as two digits, 2.1 being 21. Framebuffer objects are core from 3.0 on;
    // a 2.1 context must offer them as an extension.
    if (version < 21 || (version < 30 && !HasExtension("GL_ARB_framebuffer_object"))) {
        CloseMode();
        return RDR_FAILED;
    }
    clipControl_ = version >= 45 || HasExtension("GL_ARB_clip_control");
    s3tc_ = HasExtension("GL_EXT_texture_compression_s3tc");
    fogDistance_ = HasExtension("GL_NV_fog_distance");
    combine3_ = HasExtension("GL_ATI_texture_env_combine3");
    baseVertex_ = version >= 32 || HasExtension("GL_ARB_draw_elements_base_vertex");
    sync_ = version >= 32 || HasExtension("GL_ARB_sync");
    maxAniso_ = 1.0f;
    if (HasExtension("GL_EXT_texture_filter_anisotropic") || HasExtension("GL_ARB_texture_filter_anisotropic"))
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAniso_);

    const RDeviceResult targets = CreateTargets(w, h);
    if (targets != RDR_OK) {
        CloseMode();
        return targets;
    }
    // Gives clip space Direct3D's depth range of 0 to 1 instead of GL's -1 to 1. The lower-left
    // origin suits the off-screen target, whose first row is the top one.
    if (clipControl_) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    windowKeepsBack_ = WindowKeepsBackBuffer();
    if (windowKeepsBack_) SelectTarget(true);

    // The capabilities of the open device: the adapter's, bounded by what the context offers.
    desc_ = adp->deviceDesc;
    // These values stand if a query fails, since GL then leaves the variable untouched.
    GLint units = 8, lights = 8, maxTex = 2048, planes = 6;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    glGetIntegerv(GL_MAX_LIGHTS, &lights);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
    glGetIntegerv(GL_MAX_CLIP_PLANES, &planes);
    // The smaller of the two values, with a limit of 0 or less ignored: 8 bounded by 4 gives 4, 8
    // bounded by 0 stays 8.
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
    // Without anisotropic filtering the capability bit goes too, so that the caps and the maximum
    // agree.
    if (maxAniso_ <= 1.0f) {
        desc_.triCaps.rasterCaps &= ~D3DPRASTERCAPS_ANISOTROPY;
        desc_.maxAnisotropy = 1;
    }

    depthBits = 24;
    // The depth texture has 8 stencil bits in either case; this reports them when the caller asked
    // for a stencil buffer.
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
    // UsableStages reads this value, so it has to be the bounded one.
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

// Undoes OpenMode from whatever point it reached, hence the separate tests for context, window and
// full screen. Calling it with nothing open does nothing.
RDeviceResult RDeviceGL::CloseMode()
{
    if (!adapter && !context_ && !ownWindow_) return RDR_OK;
    busy_ = 0;
    if (vertexBuffers_) {
        for (int i = 0; i < kRDeviceMaxVertexBuffers; ++i) {
            delete vertexBuffers_[i].buffer;
            vertexBuffers_[i].buffer = nullptr;
        }
    }
    if (context_) {
        // GL names can be deleted only with their context current, so this precedes the deletions,
        // and the context itself goes after them.
        MakeCurrent();
        if (frameFence_) glDeleteSync(static_cast<GLsync>(frameFence_));
        frameFence_ = nullptr;
        ReleaseAllTextures();
        DestroyTargets();
        if (whiteTexture_) glDeleteTextures(1, &whiteTexture_);
        if (gammaTexture_) glDeleteTextures(1, &gammaTexture_);
        if (gammaProgram_) glDeleteProgram(gammaProgram_);
        whiteTexture_ = gammaTexture_ = gammaProgram_ = 0;
        // A program still in use is merely flagged for deletion, so it is released first.
        glUseProgram(0);
        for (const auto& entry : stagePrograms_)
            if (entry.second) glDeleteProgram(entry.second);
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
        context_ = nullptr;
    } else if (textures_) {
        // Without a context there are no GL names to delete, but the texture records are still
        // freed. Handle 0 is skipped.
        for (int h = 1; h <= kRDeviceMaxTextures; ++h) {
            delete textures_[h];
            textures_[h] = nullptr;
        }
    }
    if (window && fullScreen_) {
        SDL_SetWindowFullscreen(window, 0);
        // The size is set after leaving full screen, because SDL does not apply it to a
        // full-screen window.
        if (!ownWindow_ && windowedW_ > 0 && windowedH_ > 0) SDL_SetWindowSize(window, windowedW_, windowedH_);
    }
    if (ownWindow_) {
        SDL_DestroyWindow(ownWindow_);
        ownWindow_ = nullptr;
    }
    for (std::vector<std::uint8_t>& buffer : surfaceLocks_) buffer.clear();
    // Comes last because the steps above still read the window, the full-screen flag and the saved
    // size.
    ResetModeState();
    return RDR_OK;
}

// Replaces the targets of a windowed mode; their content is lost. A full-screen mode, a closed
// device or an unchanged size counts as success with nothing done. If the new targets cannot be
// made the whole mode is closed, and the caller has to open one again.
RDeviceResult RDeviceGL::Resize(std::uint32_t w, std::uint32_t h)
{
    if (!adapter || modeIndex >= 0 || !backFbo_ || (w == width && h == height)) return RDR_OK;
    // A locked surface has a CPU copy of the old size, which could not be written back to new
    // targets.
    if (busy_) return RDR_BUSY;
    if (w == 0) w = 1;
    SDL_Rect bounds;
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    // The width is held to that of the window's display: 2500 on a display 1920 wide becomes 1920.
    // An unknown display counts as the first.
    if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) == 0 && bounds.w > 0 &&
        w > static_cast<std::uint32_t>(bounds.w))
        w = static_cast<std::uint32_t>(bounds.w);
    if (h == 0) h = 1;
    // The gathered draws were made for the old targets and must be drawn before these go.
    FlushBatch();
    MakeCurrent();
    // A window the device made itself follows its size.
    if (ownWindow_) SDL_SetWindowSize(ownWindow_, static_cast<int>(w), static_cast<int>(h));
    DestroyTargets();
    // The new targets start black, as the back buffer is made; the window follows once it has
    // the new size too.
    windowTarget_ = false;
    frontCopied_ = presentedInBack_ = false;
    // Drawing into the window used an upper-left origin; the off-screen target needs the
    // lower-left one again, and the new serial makes the matrices reload.
    if (clipControl_) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    ++matrixSerial_;
    const RDeviceResult r = CreateTargets(w, h);
    if (r != RDR_OK) {
        CloseMode();
        return r;
    }
    presentRect.right = presentRect.left + static_cast<std::int32_t>(w);
    presentRect.bottom = presentRect.top + static_cast<std::int32_t>(h);
    width = w;
    height = h;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window, &dw, &dh);
    // WindowTargetUsable compares against the device's size, so width and height are updated
    // before it is asked. Software gamma needs the off-screen target and rules the window out.
    if (!gammaSoftware_ && WindowTargetUsable(dw, dh)) SelectTarget(true);
    SetViewport(RViewport{0, 0, width, height, 0.0f, 1.0f});
    ForgetStageCache();
    return RDR_OK;
}

// Records where the window now stands without moving it. The corner is kept by a later Resize,
// which changes right and bottom alone.
void RDeviceGL::Move(std::int32_t x, std::int32_t y)
{
    if (!adapter || modeIndex >= 0) return;
    presentRect = RRect{x, y, x + static_cast<std::int32_t>(width), y + static_cast<std::int32_t>(height)};
}

// A minimised full-screen window gives RDR_NOT_AVAILABLE on each call; the first call after it is
// back gives RDR_RESTORED once, and later ones RDR_OK.
RDeviceResult RDeviceGL::CheckDevice()
{
    if (!adapter || width == 0 || height == 0 || !context_) return RDR_OK;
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
        // Makes the next SetTexture on each stage bind anew instead of being skipped as unchanged.
        ForgetStageCache();
        return RDR_RESTORED;
    }
    return RDR_OK;
}

} // namespace rendev
