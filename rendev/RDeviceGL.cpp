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
    batch_ = Batch{};
    material_ = D3DMATERIAL7{};
    std::memset(clipPlanes_, 0, sizeof clipPlanes_);
    gammaSoftware_ = false;
    swapInterval_ = -1;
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
    // Keep what is shown for LockFront.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, backFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frontFbo_);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    content_[static_cast<int>(Surface::Front)].kind = SurfaceContent::Unknown;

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
    if (!context_ || !fullScreen_) return false;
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

bool RDeviceGL::LockSurface(Surface surface, ImageDesc* out, bool writeOnly)
{
    const SurfaceInfo info = SurfaceOf(surface);
    if (!out || !info.fbo || (busy_ & info.busyBit) || width == 0 || height == 0) return false;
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
        glBindFramebuffer(GL_FRAMEBUFFER, backFbo_);
        if (glGetError() != GL_NO_ERROR) return false;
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
    glBindFramebuffer(GL_FRAMEBUFFER, backFbo_);
    // The clear covers the viewport: the scissor stays set to it for the draws that follow.
    const std::uint32_t vx = std::min(viewport.x, width), vy = std::min(viewport.y, height);
    const std::uint32_t vw = std::min(viewport.width, width - vx), vh = std::min(viewport.height, height - vy);
    cache_.Enable(GL_SCISSOR_TEST, true);
    glScissor(static_cast<GLint>(vx), static_cast<GLint>(vy), static_cast<GLsizei>(vw), static_cast<GLsizei>(vh));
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
