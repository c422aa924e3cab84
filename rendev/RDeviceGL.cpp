// Device lifecycle, presentation, surface locks, clearing and the scene bracket; the factory.
#define GL_GLEXT_PROTOTYPES 1
#include "rendev/RDeviceGL.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

#include "rendev/NativeMath.h"

namespace rendev {

void RDeviceGL::DrainErrors()
{
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {}
}

void RDeviceGL::BindUnit0(unsigned texture)
{
    cache_.ActiveUnit(0);
    glBindTexture(GL_TEXTURE_2D, texture);
    boundTexture_[0] = texture;
}

// ------------------------------------------------------------------ construction, references

RDeviceGL::RDeviceGL()
{
    ResetModeState();
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) gamma_[c][i] = static_cast<std::uint16_t>(i * 257);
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
    if (n == 0) delete this;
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
    for (SurfaceContent& c : content_) c = SurfaceContent{};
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
    for (auto& m : textureMatrix_) std::memcpy(m, identity, sizeof identity);
    std::memset(renderStates_, 0, sizeof renderStates_);
    std::memset(stageStates_, 0, sizeof stageStates_);
    std::memset(boundTexture_, 0, sizeof boundTexture_);
    lights_.clear();
    lightsDirty_ = true;
    materialDirty_ = true;
    materialColourKey_ = -1;
    stagesDirty_ = true;
    useStageProgram_ = false;
    stagePrograms_.clear();
    ++matrixSerial_;
    textureMatrixActive_ = ~0u;
    texGenActive_ = ~0u;
    std::memset(loadedTextureMatrix_, 0xff, sizeof loadedTextureMatrix_);
    std::memset(texGenMode_, 0, sizeof texGenMode_);
    cache_.Forget();
    for (Batch& b : batches_) b = Batch{};
    batchCount_ = 0;
    material_ = D3DMATERIAL7{};
    std::memset(clipPlanes_, 0, sizeof clipPlanes_);
    gammaSoftware_ = false;
    swapInterval_ = -1;
    windowTarget_ = windowKeepsBack_ = frontWanted_ = frontCopied_ = presentedInBack_ = false;
    coveredWidth_ = coveredHeight_ = 0;
}

void RDeviceGL::MakeCurrent()
{
    if (context_ && window) SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context_));
}

bool RDeviceGL::Present(bool noVSync)
{
    if (busy_ || !adapters) return false;
    if (!context_) return true;
    FlushBatch();
    MakeCurrent();
    const int interval = fullScreen_ && !noVSync ? 1 : 0;
    if (interval != swapInterval_) {
        SDL_GL_SetSwapInterval(interval);
        swapInterval_ = interval;
    }
    DrainErrors();
    const GLint w = static_cast<GLint>(width), h = static_cast<GLint>(height);
    // The front: kept only once LockFront has been used; else read from the back buffer until
    // the next frame draws.
    if (frontWanted_) CopySurface(TargetFramebuffer(), frontFbo_, GL_COLOR_BUFFER_BIT);
    frontCopied_ = frontWanted_;
    content_[static_cast<int>(Surface::Front)].kind = SurfaceContent::Unknown;

    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window, &dw, &dh);
    if (dw <= 0 || dh <= 0) {
        dw = w;
        dh = h;
    }
    // The gamma pass reads the picture from the back buffer's texture.
    if (gammaSoftware_ && windowTarget_) SelectTarget(false);
    if (gammaSoftware_) {
        PresentGamma(dw, dh);
    } else if (!windowTarget_) {
        cache_.Enable(GL_SCISSOR_TEST, false);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, backFbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The back buffer holds the top row first: turn it over on the way to the window.
        glBlitFramebuffer(0, 0, w, h, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT, (dw == w && dh == h) ? GL_NEAREST : GL_LINEAR);
    }
    SDL_GL_SwapWindow(window);
    PaceFrames();
    presentedInBack_ = true;
    const bool toWindow = !gammaSoftware_ && WindowTargetUsable(dw, dh);
    if (toWindow != windowTarget_) SelectTarget(toWindow);
    glBindFramebuffer(GL_FRAMEBUFFER, TargetFramebuffer());
    return glGetError() == GL_NO_ERROR;
}

void RDeviceGL::PaceFrames()
{
    // A present into a headless (pbuffer) window waits for nothing: the rasteriser's threads can
    // fall frames behind while the program queues more, and then the program stalls for all of
    // them at once (a demo frame of 335 ms against 5-8 ms, its rasteriser busy all the while) and
    // holds their memory (80 MB more at peak). The blit into the window used to wait for each
    // frame. Now each present waits for the frame before it: the next frame is worked out while
    // this one is rasterised, and never more than one frame waits.
    if (!sync_) return;
    const auto previous = static_cast<GLsync>(frameFence_);
    frameFence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (!previous) return;
    glClientWaitSync(previous, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000u); // at most a second
    glDeleteSync(previous);
}

bool RDeviceGL::WindowTargetUsable(int drawW, int drawH)
{
    if (!windowKeepsBack_ || drawW != static_cast<int>(width) || drawH != static_cast<int>(height)) return false;
    if (coveredWidth_ == width && coveredHeight_ == height) return true;
    if (!WindowCoversSurface()) return false;
    coveredWidth_ = width;
    coveredHeight_ = height;
    return true;
}

bool RDeviceGL::WindowCoversSurface()
{
    // SDL's headless windows keep the buffer they were made with when they are resized, while the
    // size they report follows: the window's buffer must reach the surface's far corner. That
    // pixel is marked and read back, then given its colour again.
    const GLint x = static_cast<GLint>(width) - 1, y = static_cast<GLint>(height) - 1;
    const auto clearTo = [](std::uint32_t word) {
        glClearColor(static_cast<float>((word >> 16) & 0xff) / 255.0f, static_cast<float>((word >> 8) & 0xff) / 255.0f,
                     static_cast<float>(word & 0xff) / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    FlushBatch();
    DrainErrors();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    std::uint32_t before = 0;
    glReadPixels(x, y, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &before);
    const std::uint32_t mark = (before ^ 0x5a5a5au) & 0xffffffu;
    std::uint32_t marked = ~mark;
    cache_.Enable(GL_SCISSOR_TEST, true);
    glScissor(x, y, 1, 1);
    clearTo(mark);
    glReadPixels(x, y, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &marked);
    clearTo(before);
    scissorRect_ = RViewport{~0u, ~0u, 0, 0, 0.0f, 0.0f};
    glBindFramebuffer(GL_FRAMEBUFFER, TargetFramebuffer());
    return (marked & 0xffffffu) == mark && glGetError() == GL_NO_ERROR;
}

void RDeviceGL::CopySurface(unsigned from, unsigned to, unsigned mask)
{
    const GLint w = static_cast<GLint>(width), h = static_cast<GLint>(height);
    const bool turn = (from == 0) != (to == 0);
    cache_.Enable(GL_SCISSOR_TEST, false); // a blit is clipped by the scissor
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    glBlitFramebuffer(0, 0, w, h, 0, turn ? h : 0, w, turn ? 0 : h, mask, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, TargetFramebuffer());
}

void RDeviceGL::SelectTarget(bool intoWindow)
{
    if (intoWindow == windowTarget_ || !context_) return;
    FlushBatch();
    MakeCurrent();
    const GLbitfield mask = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    CopySurface(intoWindow ? backFbo_ : 0u, intoWindow ? 0u : backFbo_, mask);
    windowTarget_ = intoWindow;
    glBindFramebuffer(GL_FRAMEBUFFER, TargetFramebuffer());
    // The window holds the top row last: the clip-space origin turns the picture over (and with
    // it the rasteriser's edge rule and the facing of triangles, so every pixel lands as it does
    // in the back buffer).
    glClipControl(intoWindow ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    // Viewport and scissor rows are counted from the other end now.
    ++matrixSerial_;
    scissorRect_ = RViewport{~0u, ~0u, 0, 0, 0.0f, 0.0f};
}

bool RDeviceGL::WindowKeepsBackBuffer()
{
    GLint bits[6] = {};
    const GLenum queries[6] = {GL_RED_BITS, GL_GREEN_BITS, GL_BLUE_BITS, GL_ALPHA_BITS, GL_DEPTH_BITS, GL_STENCIL_BITS};
    GLint samples = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (int i = 0; i < 6; ++i) glGetIntegerv(queries[i], &bits[i]);
    glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window, &dw, &dh);
    const bool formats = bits[0] == 8 && bits[1] == 8 && bits[2] == 8 && bits[3] == 0 && bits[4] == 24 &&
                         bits[5] == 8 && samples == 0 && dw == static_cast<int>(width) &&
                         dh == static_cast<int>(height);
    bool kept = formats && clipControl_ && glGetError() == GL_NO_ERROR;
    // Two presents of known, nearly black pictures, depths and stencils, each read back after it.
    struct Probe {
        float colour[3];
        std::uint32_t word; // B8G8R8X8 as read
        double depth;
        std::uint32_t depthWord; // 24/8 as read
    };
    static const Probe probes[2] = {{{1 / 255.0f, 2 / 255.0f, 3 / 255.0f}, 0x010203u, 0.0, 0x0000005au},
                                    {{3 / 255.0f, 2 / 255.0f, 1 / 255.0f}, 0x030201u, 1.0, 0xffffffa5u}};
    if (kept) {
        cache_.Enable(GL_SCISSOR_TEST, false);
        glDepthMask(GL_TRUE);
        glStencilMask(0xff);
        SDL_GL_SetSwapInterval(0);
        swapInterval_ = 0;
        std::vector<std::uint32_t> words(static_cast<std::size_t>(width) * height);
        for (const Probe& p : probes) {
            glClearColor(p.colour[0], p.colour[1], p.colour[2], 1.0f);
            glClearDepth(p.depth);
            glClearStencil(static_cast<GLint>(p.depthWord & 0xff));
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            SDL_GL_SwapWindow(window);
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            glPixelStorei(GL_PACK_ROW_LENGTH, 0);
            glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_BGRA, GL_UNSIGNED_BYTE,
                         words.data());
            kept = kept &&
                   std::all_of(words.begin(), words.end(), [&](std::uint32_t v) { return (v & 0xffffffu) == p.word; });
            glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_DEPTH_STENCIL,
                         GL_UNSIGNED_INT_24_8, words.data());
            kept = kept && std::all_of(words.begin(), words.end(), [&](std::uint32_t v) { return v == p.depthWord; });
        }
        kept = kept && glGetError() == GL_NO_ERROR;
        if (kept) {
            coveredWidth_ = width;
            coveredHeight_ = height;
        }
        // The window starts as the back buffer does: black, depth 1, stencil 0.
        glClearColor(0, 0, 0, 1);
        glClearDepth(1.0);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    DrainErrors();
    glBindFramebuffer(GL_FRAMEBUFFER, backFbo_);
    return kept;
}

bool RDeviceGL::FlipToGDISurface()
{
    if (!context_ || !fullScreen_) return false;
    ForgetStageCache();
    return true;
}

// ------------------------------------------------------------------ locks

RDeviceGL::SurfaceInfo RDeviceGL::SurfaceOf(Surface surface) const
{
    // Colour surfaces hold B8G8R8X8 words; the z-buffer the packed 24/8 depth-stencil words.
    switch (surface) {
    case Surface::Front:
        return {RDEVICE_BUSY_FRONT, frontFbo_ != 0, frontFbo_, frontColour_, GL_BGRA, GL_UNSIGNED_BYTE};
    case Surface::Back:
        return {RDEVICE_BUSY_BACK, backFbo_ != 0, TargetFramebuffer(), backColour_, GL_BGRA, GL_UNSIGNED_BYTE};
    case Surface::Z: break;
    }
    return {RDEVICE_BUSY_Z,      backFbo_ != 0 && depthBits != 0, TargetFramebuffer(), backDepth_, GL_DEPTH_STENCIL,
            GL_UNSIGNED_INT_24_8};
}

bool RDeviceGL::LockSurface(Surface surface, ImageDesc* out, bool writeOnly)
{
    SurfaceInfo info = SurfaceOf(surface);
    if (!out || !info.exists || (busy_ & info.busyBit) || width == 0 || height == 0) return false;
    if (surface == Surface::Front) {
        // What was presented: still in the back buffer, or kept at the present; from now on every
        // present keeps it.
        frontWanted_ = true;
        if (presentedInBack_ && !frontCopied_) {
            info.fbo = TargetFramebuffer();
        } else if (!frontCopied_) {
            return false;
        }
    }
    // Draws made before the lock come before what the caller writes.
    FlushBatch();
    std::vector<std::uint8_t>& buffer = surfaceLocks_[static_cast<int>(surface)];
    SurfaceContent& content = content_[static_cast<int>(surface)];
    const std::size_t pitch = static_cast<std::size_t>(width) * 4;
    const std::size_t words = static_cast<std::size_t>(width) * height;
    if (buffer.size() != pitch * height) {
        buffer.resize(pitch * height);
        if (content.kind == SurfaceContent::InBuffer) content.kind = SurfaceContent::Unknown;
    }
    // Reading the surface back waits for every draw before it: it is done only when the device
    // does not know the pixels already. Even a write-only lock needs them then, since a caller
    // may write only part of the surface and the rest must stay as it was.
    if (content.kind == SurfaceContent::Uniform) {
        auto* w = reinterpret_cast<std::uint32_t*>(buffer.data());
        std::fill(w, w + words, content.word);
        content.kind = SurfaceContent::InBuffer;
    } else if (content.kind == SurfaceContent::InBuffer) {
        // The colour targets have no alpha: a read sees it as 255 whatever was written.
        if (!writeOnly && surface != Surface::Z) {
            auto* w = reinterpret_cast<std::uint32_t*>(buffer.data());
            for (std::size_t i = 0; i < words; ++i) w[i] |= 0xff000000u;
        }
    } else {
        MakeCurrent();
        DrainErrors();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, info.fbo);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), info.format, info.type,
                     buffer.data());
        glBindFramebuffer(GL_FRAMEBUFFER, TargetFramebuffer());
        if (glGetError() != GL_NO_ERROR) return false;
        // The window holds the top row last.
        if (info.fbo == 0)
            for (std::size_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
                std::swap_ranges(buffer.begin() + static_cast<std::ptrdiff_t>(top * pitch),
                                 buffer.begin() + static_cast<std::ptrdiff_t>((top + 1) * pitch),
                                 buffer.begin() + static_cast<std::ptrdiff_t>(bottom * pitch));
        content.kind = SurfaceContent::InBuffer;
    }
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

void RDeviceGL::ForgetDrawnContent()
{
    content_[static_cast<int>(Surface::Back)].kind = SurfaceContent::Unknown;
    presentedInBack_ = false;
    // Depth and stencil change only where the draw may write them.
    const bool depthWrites =
        renderStates_[D3DRENDERSTATE_ZENABLE] != D3DZB_FALSE && renderStates_[D3DRENDERSTATE_ZWRITEENABLE] != 0;
    const bool stencilWrites = renderStates_[D3DRENDERSTATE_STENCILENABLE] != 0 && stencilBits != 0;
    if (depthWrites || stencilWrites) content_[static_cast<int>(Surface::Z)].kind = SurfaceContent::Unknown;
}

void RDeviceGL::NoteClear(std::uint32_t flags, std::uint32_t colour, float z, std::uint32_t stencil, bool whole)
{
    SurfaceContent& back = content_[static_cast<int>(Surface::Back)];
    SurfaceContent& zs = content_[static_cast<int>(Surface::Z)];
    if (flags & D3DCLEAR_TARGET) presentedInBack_ = false;
    if (flags & D3DCLEAR_TARGET)
        back = whole ? SurfaceContent{SurfaceContent::Uniform, 0xff000000u | (colour & 0xffffffu)} : SurfaceContent{};
    if (!(flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) return;
    // The depth word is known for the two values the conversion keeps exactly; the stencil byte
    // when cleared too, or when it was known before.
    std::uint32_t depth = 0, stencilByte = 0;
    bool known = whole;
    if (flags & D3DCLEAR_ZBUFFER) {
        known = known && (z == 0.0f || z == 1.0f);
        depth = z == 1.0f ? 0xffffff00u : 0u;
    } else {
        known = known && zs.kind == SurfaceContent::Uniform;
        depth = zs.word & 0xffffff00u;
    }
    if (flags & D3DCLEAR_STENCIL) {
        stencilByte = stencil & 0xff;
    } else {
        known = known && zs.kind == SurfaceContent::Uniform;
        stencilByte = zs.word & 0xff;
    }
    zs = known ? SurfaceContent{SurfaceContent::Uniform, depth | stencilByte} : SurfaceContent{};
}

void RDeviceGL::UnlockSurface(Surface surface)
{
    const SurfaceInfo info = SurfaceOf(surface);
    if (!(busy_ & info.busyBit)) return;
    busy_ &= ~info.busyBit;
    MakeCurrent();
    // Written pixels must arrive bit for bit (depth from memory included): upload the words straight
    // into the texture behind the surface.
    BindUnit0(info.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), info.format,
                    info.type, surfaceLocks_[static_cast<int>(surface)].data());
    glBindTexture(GL_TEXTURE_2D, 0);
    boundTexture_[0] = ~0u; // texture unit 0 binding changed behind the stage state
    content_[static_cast<int>(surface)].kind = SurfaceContent::InBuffer;
    switch (surface) {
    case Surface::Front:
        frontCopied_ = true;
        presentedInBack_ = false;
        break;
    case Surface::Back:
        presentedInBack_ = false;
        // The texture is the back buffer's; a frame drawn into the window gets the words from it.
        if (windowTarget_) CopySurface(backFbo_, 0, GL_COLOR_BUFFER_BIT);
        break;
    case Surface::Z:
        if (windowTarget_) CopySurface(backFbo_, 0, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        break;
    }
}

bool RDeviceGL::LockFront(ImageDesc* out, bool writeOnly) { return LockSurface(Surface::Front, out, writeOnly); }
void RDeviceGL::UnlockFront() { UnlockSurface(Surface::Front); }
bool RDeviceGL::LockBack(ImageDesc* out, bool writeOnly) { return LockSurface(Surface::Back, out, writeOnly); }
void RDeviceGL::UnlockBack() { UnlockSurface(Surface::Back); }
bool RDeviceGL::LockZ(ImageDesc* out, bool writeOnly) { return LockSurface(Surface::Z, out, writeOnly); }
void RDeviceGL::UnlockZ() { UnlockSurface(Surface::Z); }

void* RDeviceGL::GetBackDC() { return nullptr; }

void RDeviceGL::ReleaseBackDC(void* /*dc*/) {}

// ------------------------------------------------------------------ clear, scene

void RDeviceGL::Clear(std::uint32_t flags, std::uint32_t colour, float z, std::uint32_t stencil)
{
    if (!context_) return;
    FlushBatch();
    MakeCurrent();
    if (depthBits == 0) flags &= ~D3DCLEAR_ZBUFFER;
    if (stencilBits == 0) flags &= ~D3DCLEAR_STENCIL;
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
    if (!mask) return;
    glBindFramebuffer(GL_FRAMEBUFFER, TargetFramebuffer());
    // The clear covers the viewport: the scissor stays set to it for the draws that follow.
    const std::uint32_t vx = std::min(viewport.x, width), vy = std::min(viewport.y, height);
    const std::uint32_t vw = std::min(viewport.width, width - vx), vh = std::min(viewport.height, height - vy);
    cache_.Enable(GL_SCISSOR_TEST, true);
    glScissor(static_cast<GLint>(vx), TargetRow(vy, vh), static_cast<GLsizei>(vw), static_cast<GLsizei>(vh));
    scissorRect_ = RViewport{vx, vy, vw, vh, 0.0f, 0.0f};
    glClear(mask);
    NoteClear(flags, colour, z, stencil, vx == 0 && vy == 0 && vw == width && vh == height);
    glDepthMask(renderStates_[D3DRENDERSTATE_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    glStencilMask(renderStates_[D3DRENDERSTATE_STENCILWRITEMASK] & 0xff);
}

bool RDeviceGL::BeginScene()
{
    if ((busy_ & RDEVICE_BUSY_SCENE) || !context_) return false;
    FlushBatch();
    busy_ |= RDEVICE_BUSY_SCENE;
    ++sceneCounter_;
    MakeCurrent();
    return true;
}

void RDeviceGL::EndScene()
{
    FlushBatch();
    busy_ &= ~RDEVICE_BUSY_SCENE;
    if (context_) glFlush();
}

} // namespace rendev

// ------------------------------------------------------------------ the factory

extern "C" __attribute__((visibility("default"))) RDeviceResult CreateRDevice(RDevice** out)
{
    if (!out) return RDR_BAD_ARGUMENT;
    *out = new (std::nothrow) rendev::RDeviceGL();
    return *out ? RDR_OK : RDR_OUT_OF_MEMORY;
}
