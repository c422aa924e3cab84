// The render device on OpenGL 2.1 (compatibility profile, fixed function) with an SDL2 window.
//
// The frame is drawn into one of two targets. Where the window's own framebuffer has what the
// device's surfaces are (8-bit RGB without alpha, so destination alpha reads 1; 24-bit depth with
// 8-bit stencil; the device's size) and keeps its back buffer across a present (probed when the
// mode opens: llvmpipe does, both in its X11 and its headless pbuffer windows), frames are drawn
// straight into it, with the clip-space origin turned to the upper left so that the picture stands
// as it does in the off-screen target; Present then only swaps. Otherwise, and while the gamma ramp
// is applied in software, the back buffer is a framebuffer object of our own (RGB8 colour and a
// 24/8 depth-stencil texture, the top row first) that Present blits to the window. The target
// changes only at a present or a change of size, with the whole picture, depth and stencil copied
// across. Measured on llvmpipe at 640 x 480: a frame that clears and draws one triangle took
// 1.9-2.4 ms with the blit and 0.7-1.0 ms without it.
//
// Locks of the front, back and z-buffer are CPU copies that round-trip exactly (the window's rows
// turned over on the way). The front is what was presented last: it is read from the back buffer
// while nothing has been drawn since the present, and once LockFront has been used in a mode every
// present keeps a copy of it. Direct3D conventions are kept: pixel centres on integers, depth 0..1,
// row-vector matrices, clockwise culling seen on the screen.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "core/math/Pool.h"
#include "rendev/DeviceRules.h"
#include "rendev/GlStateCache.h"
#include "rendev/RDevice.h"
#include "rendev/StageProgram.h"
#include "rendev/VertexLighting.h"

namespace rendev {

// The native description of a texture format, kept beside each RDeviceState::textureFormats entry.
struct GlFormat {
    std::uint32_t id;             // position in the device's built-in format list
    std::uint32_t internalFormat; // GL internal format
    std::uint32_t format;         // GL pixel transfer format
    std::uint32_t type;           // GL pixel transfer type
    std::uint32_t bytesPerPixel;  // 0 for the compressed kinds
    std::uint32_t compressed;     // 1 for the compressed kinds
    std::uint32_t reserved[2];
};
static_assert(sizeof(GlFormat) == 32, "native format description is 32 bytes");

// The texture formats the device lists, in its order.
int BuiltinTextureFormatCount();
void BuiltinTextureFormat(int index, PixelFormat* format, GlFormat* native);

struct GlTexture {
    unsigned glId = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t levels = 0;
    int formatIndex = -1;
    GlFormat native{};
    PixelFormat format{};
    // Sampler parameters last applied to the texture object.
    int minFilter = -1;
    int magFilter = -1;
    int wrapS = -1;
    int wrapT = -1;
    std::uint32_t borderColour = 0;
    float lodBias = 0.0f;
    int baseLevel = 0;
    float anisotropy = 1.0f;
    // Locks: lockData holds every level. Once a texture has been locked the copy is kept, and as
    // textures change only through creation and locks it stays equal to what the texture holds:
    // later locks need not read the texture back.
    bool locked = false;
    bool copyValid = false;  // lockData equals the texture
    bool zeroFilled = false; // made without pixels: every byte is 0
    std::vector<std::uint8_t> lockData;
    std::uint32_t lockOffset[kMaxImageLevels] = {};
};

} // namespace rendev

struct RNativeVertexBuffer {
    std::uint32_t fvf = 0;
    rendev::VertexLayout layout;
    std::uint32_t count = 0;
    std::vector<std::uint8_t> data;
    bool locked = false;
};

namespace rendev {

class RDeviceGL final : public RDevice, private RDeviceNative {
public:
    RDeviceGL();

    std::int32_t AddRef() override;
    std::int32_t Release() override;
    bool Init() override;
    void Shutdown() override;
    RDeviceResult OpenMode(SDL_Window* window, RDeviceAdapter* adapter, std::int32_t modeIndex,
                           std::uint32_t flags) override;
    RDeviceResult CloseMode() override;
    bool GetInterface(const RGuid& iid, void** out) override;
    RDeviceResult Resize(std::uint32_t width, std::uint32_t height) override;
    void Move(std::int32_t x, std::int32_t y) override;
    RDeviceResult CheckDevice() override;
    bool Present(bool noVSync) override;
    bool FlipToGDISurface() override;
    bool LockFront(ImageDesc* out, bool writeOnly) override;
    void UnlockFront() override;
    bool LockBack(ImageDesc* out, bool writeOnly) override;
    void UnlockBack() override;
    bool LockZ(ImageDesc* out, bool writeOnly) override;
    void UnlockZ() override;
    void* GetBackDC() override;
    void ReleaseBackDC(void* dc) override;
    void Clear(std::uint32_t flags, std::uint32_t colour, float z, std::uint32_t stencil) override;
    bool BeginScene() override;
    void EndScene() override;
    void SetRenderState(std::uint32_t state, std::uint32_t value) override;
    void SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) override;
    void SetViewport(const RViewport& viewport) override;
    void SetProjection(std::int32_t mode, float left, float top, float right, float bottom, float nearZ, float farZ,
                       const float* eye) override;
    void SetCamera(const float* position, const float* direction, const float* up) override;
    void SetWorld(const Matrix43& matrix) override;
    void UpdateMatrices() override;
    void UpdateInverse() override;
    void UpdateFrustum() override;
    std::int32_t TestBox(const float* min, const float* max, std::uint32_t* clipBits) override;
    void SetTransform(std::uint32_t type, const Matrix43& matrix) override;
    void SetClipPlane(std::uint32_t index, const float* plane) override;
    void SetMaterial(const D3DMATERIAL7& material) override;
    RDeviceResult SetLight(std::uint32_t index, const D3DLIGHT7& light) override;
    void LightEnable(std::uint32_t index, bool on) override;
    RVertexBuffer* CreateVertexBuffer(std::uint32_t fvf, std::uint32_t count, std::uint32_t stride) override;
    void ReleaseVertexBuffer(RVertexBuffer* handle) override;
    void* LockVertexBuffer(RVertexBuffer* handle, std::uint32_t* first, std::uint32_t count) override;
    void UnlockVertexBuffer(RVertexBuffer* handle) override;
    void OptimizeVertexBuffer(RVertexBuffer* handle) override;
    void DrawPrimitiveVB(std::uint32_t type, RVertexBuffer* handle, std::uint32_t firstVertex,
                         std::uint32_t vertexCount) override;
    void DrawIndexedPrimitiveVB(std::uint32_t type, RVertexBuffer* handle, std::uint32_t firstVertex,
                                std::uint32_t vertexCount, const std::uint16_t* indices,
                                std::uint32_t indexCount) override;
    void DrawPrimitive(std::uint32_t type, std::uint32_t fvf, const void* vertices, std::uint32_t vertexCount) override;
    void DrawIndexedPrimitive(std::uint32_t type, std::uint32_t fvf, const void* vertices, std::uint32_t vertexCount,
                              const std::uint16_t* indices, std::uint32_t indexCount) override;
    void DrawPrimitiveStrided(std::uint32_t type, std::uint32_t fvf, const D3DDRAWPRIMITIVESTRIDEDDATA* data,
                              std::uint32_t vertexCount) override;
    void DrawIndexedPrimitiveStrided(std::uint32_t type, std::uint32_t fvf, const D3DDRAWPRIMITIVESTRIDEDDATA* data,
                                     std::uint32_t vertexCount, const std::uint16_t* indices,
                                     std::uint32_t indexCount) override;
    std::uint32_t CreateTexture(std::uint32_t stageHint, const ImageDesc& image, std::int32_t formatIndex,
                                std::uint32_t flags) override;
    void ReleaseTexture(std::uint32_t handle) override;
    void ReleaseAllTextures() override;
    void EvictManagedTextures() override;
    bool SetTexture(std::uint32_t stage, std::uint32_t handle) override;
    void PreLoad(std::uint32_t handle) override;
    bool LockTexture(std::uint32_t handle, ImageDesc* out, bool writeOnly) override;
    void UnlockTexture(std::uint32_t handle) override;

    // RDeviceNative
    bool SetNativeTransform(std::uint32_t type, const float matrix[16]) override;
    bool GetNativeTransform(std::uint32_t type, float matrix[16]) override;
    bool TransformPoints(const float* xyz, std::uint32_t count, float* xyzrhw) override;
    bool SetGammaRamp(const std::uint16_t ramp[3][256]) override;
    bool GetGammaRamp(std::uint16_t ramp[3][256]) override;

    // For tests: how often the native texture binding was changed, how many GL draws were made,
    // the scene counter.
    std::uint32_t NativeBindCount() const { return nativeBinds_; }
    std::uint32_t NativeDrawCount() const { return nativeDraws_; }
    std::uint32_t SceneCounter() const { return sceneCounter_; }
    std::uint32_t BusyFlags() const { return busy_; }
    // True while frames are drawn straight into the window rather than through the off-screen
    // back buffer.
    bool DrawsIntoWindow() const { return windowTarget_; }

private:
    ~RDeviceGL();

    // The outcode of one point against the view volume (bits 1 to 32: far, near, top, bottom,
    // right, left), through the current world-view-projection.
    std::uint32_t ClipCode(const float p[3]) const;

    struct Light {
        D3DLIGHT7 light{};
        bool set = false;
        bool enabled = false;
    };

    void ResetModeState();
    RDeviceResult CreateTargets(std::uint32_t w, std::uint32_t h);
    void DestroyTargets();
    void ApplyDefaultStates();
    // Texture stages the open mode drives.
    std::uint32_t UsableStages() const
    {
        return maxSimultaneousTextures < kRDeviceTextureStages ? maxSimultaneousTextures : kRDeviceTextureStages;
    }
    // The next SetTexture on every stage reaches the device again.
    void ForgetStageCache() { std::fill(std::begin(stageCache_), std::end(stageCache_), -1); }
    void MakeCurrent();
    // Forgets errors left by earlier calls, so that the next check sees only its own.
    static void DrainErrors();
    // Binds a texture on unit 0 (made active) and records the binding.
    void BindUnit0(unsigned texture);
    void EnumerateTextureFormats();

    // Drawing.
    void FlushWorld();
    // softwareLit: the draw's colours come from LightVertices (GL lighting stays off).
    void PrepareDraw(const VertexLayout& layout, bool pretransformed, bool softwareLit);
    // Direct3D clips every draw to the viewport while the clipping state is on.
    void ApplyClipRect();
    void ApplyTextureStages();
    // The stage program of the cascade (or none when the combiners compute it).
    void ApplyStageProgram(bool specularSum, bool fog);
    unsigned StageProgramFor(const StageProgramKey& key);
    void ApplySampler(std::uint32_t stage, GlTexture* tex);
    void ApplyLights();
    void ApplyNativeMatrices(bool pretransformed);
    void ApplyColourMaterial(const VertexLayout& layout);
    // The lighting states as LightVertices takes them (lights moved into camera space).
    LightingSetup LightingStates() const;
    // True when GL's lighting cannot give the Direct3D result for the draw; setup is filled.
    bool LightInSoftware(const VertexLayout& layout, const D3DDRAWPRIMITIVESTRIDEDDATA& data, std::uint32_t count,
                         LightingSetup* setup) const;
    // software: light the vertices with these states instead of GL's lighting.
    void SetupArrays(const VertexLayout& layout, const D3DDRAWPRIMITIVESTRIDEDDATA& data, std::uint32_t count,
                     const LightingSetup* software);
    void ApplyTexGen(bool pretransformed);
    // Draws vertexCount vertices from first on of the arrays (indices null: in order; else
    // relative to first).
    void DrawVertices(std::uint32_t type, const VertexLayout& layout, const D3DDRAWPRIMITIVESTRIDEDDATA& data,
                      std::uint32_t first, std::uint32_t vertexCount, const std::uint16_t* indices,
                      std::uint32_t indexCount);
    // The end pixel of each line drawn last (mode GL_LINES or GL_LINE_STRIP; count vertices or
    // indices, from vertex first on).
    void DrawLastPixels(unsigned mode, std::uint32_t count, const std::uint16_t* indices, std::uint32_t first);
    // Draws vertices laid out one after another from base, layout.size bytes each (fvf their
    // format), from vertex first on: into the batch when the draw may join it, else at once.
    void DrawInterleaved(std::uint32_t type, std::uint32_t fvf, const VertexLayout& layout, const void* base,
                         std::uint32_t first, std::uint32_t vertexCount, const std::uint16_t* indices,
                         std::uint32_t indexCount);
    bool JoinsBatch(std::uint32_t type, const VertexLayout& layout, std::uint32_t vertexCount) const;
    // Draws the gathered draws (every state setter calls it before it changes anything).
    void FlushBatch();
    void ApplyRenderStateGL(std::uint32_t state, std::uint32_t value);
    void UpdateScreenZ();

    // Surfaces.
    enum class Surface { Front, Back, Z };
    struct SurfaceInfo {
        std::uint32_t busyBit; // RDEVICE_BUSY_* while locked
        bool exists;           // false when the mode has no such surface
        unsigned fbo;          // read from (0: the window's framebuffer)
        unsigned texture;      // written back to
        unsigned format, type; // GL pixel transfer format and type
    };
    SurfaceInfo SurfaceOf(Surface surface) const;
    bool LockSurface(Surface surface, ImageDesc* out, bool writeOnly);
    void UnlockSurface(Surface surface);
    // What the device knows of a surface's pixels without reading them back.
    struct SurfaceContent {
        enum Kind { Unknown, Uniform, InBuffer };
        Kind kind = Unknown;
        std::uint32_t word = 0; // every pixel's word (Uniform)
    };
    // A draw changes the back buffer, and the z-buffer where it may write depth or stencil.
    void ForgetDrawnContent();
    // A clear makes the cleared surfaces uniform when it covers the whole target (whole).
    void NoteClear(std::uint32_t flags, std::uint32_t colour, float z, std::uint32_t stencil, bool whole);
    void PresentGamma(int drawW, int drawH);

    // The targets. The framebuffer the frame is drawn into (0: the window's).
    unsigned TargetFramebuffer() const { return windowTarget_ ? 0u : backFbo_; }
    // A row span of the surfaces (top row first) as GL's first row in the target.
    std::int32_t TargetRow(std::uint32_t y, std::uint32_t rows) const
    {
        return windowTarget_ ? static_cast<std::int32_t>(height) - static_cast<std::int32_t>(y + rows)
                             : static_cast<std::int32_t>(y);
    }
    // The window's framebuffer has the surfaces' formats, the mode's probe found it keeps its back
    // buffer, and it has the device's size (drawW x drawH, its buffer checked to reach that far).
    bool WindowTargetUsable(int drawW, int drawH);
    bool WindowCoversSurface();
    // Clears the window's back buffer twice to known values, presenting each, and reads them back.
    bool WindowKeepsBackBuffer();
    // Draws into the window (or the back buffer), the picture, depth and stencil copied across.
    void SelectTarget(bool intoWindow);
    // Copies the buffers in mask of the whole surface between two framebuffers (0: the window's),
    // turned over between the window and an off-screen one.
    void CopySurface(unsigned from, unsigned to, unsigned mask);
    // After a present: waits until the frame presented before this one is rasterised.
    void PaceFrames();
    void UploadGammaRamp(); // the ramp into gammaTexture_

    // Textures.
    GlTexture* TextureOf(std::uint32_t handle) const;
    void DestroyTexture(std::uint32_t handle);
    void UploadLevel(GlTexture& t, std::uint32_t level, std::uint32_t w, std::uint32_t h, const void* data,
                     std::uint32_t bytes);

    std::int32_t refCount_ = 1;
    Pool pool_{kRDevicePoolChunk};

    // The state block (from the pool).
    GlFormat* nativeFormats_ = nullptr;
    GlTexture** textures_ = nullptr;
    RVertexBuffer* vertexBuffers_ = nullptr;

    void* context_ = nullptr;         // SDL_GLContext
    SDL_Window* ownWindow_ = nullptr; // a window the device made itself
    bool videoInit_ = false;
    bool fullScreen_ = false;
    // The program's window's client size before a full-screen mode took it over (0: none did),
    // given back when the mode closes: leaving full screen does not bring it back by itself on
    // every video driver (X11 and the offscreen driver keep the mode's size).
    int windowedW_ = 0, windowedH_ = 0;
    RDeviceDesc desc_{};
    bool wantStencil_ = false;

    unsigned backFbo_ = 0, backColour_ = 0, backDepth_ = 0;
    unsigned frontFbo_ = 0, frontColour_ = 0;
    bool windowTarget_ = false;    // the frame is drawn into the window's framebuffer
    bool windowKeepsBack_ = false; // the probe of the mode: the window's back buffer survives a present
    bool frontWanted_ = false;     // LockFront was used in this mode: each present keeps a copy
    bool frontCopied_ = false;     // frontColour_ holds the front
    bool presentedInBack_ = false; // nothing was drawn since the last present
    void* frameFence_ = nullptr;   // GLsync of the last present
    std::uint32_t coveredWidth_ = 0, coveredHeight_ = 0; // the window's buffer was seen to reach this size
    unsigned whiteTexture_ = 0;
    bool clipControl_ = false;
    bool s3tc_ = false;
    bool fogDistance_ = false; // radial fog distance available
    bool combine3_ = false;    // GL_ATI_texture_env_combine3: the multiply-add combiners
    bool baseVertex_ = false;  // glDrawRangeElementsBaseVertex
    bool sync_ = false;        // fences (GL_ARB_sync)
    float maxAniso_ = 1.0f;
    int swapInterval_ = -1;

    std::uint32_t busy_ = 0;
    std::uint32_t sceneCounter_ = 0;
    std::int32_t stageCache_[kRDeviceTextureStages];
    std::uint32_t nativeBinds_ = 0;
    std::uint32_t nativeDraws_ = 0;
    Matrix43 viewProjection_;
    bool wvpStale_ = false, inverseStale_ = false, frustumStale_ = true, worldPending_ = false;

    // Native pipeline state.
    std::uint32_t renderStates_[D3DRENDERSTATE_COUNT] = {};
    std::uint32_t stageStates_[kRDeviceTextureStages][D3DTSS_COUNT] = {};
    std::uint32_t stageHandle_[kRDeviceTextureStages] = {};  // handle bound to each stage
    std::uint32_t boundTexture_[kRDeviceTextureStages] = {}; // GL name bound on each unit, ~0 unknown
    bool stagesDirty_ = true;
    bool useStageProgram_ = false;
    StageProgramKey stageKey_;
    std::vector<std::pair<StageProgramKey, unsigned>> stagePrograms_;
    bool materialDirty_ = true;
    int materialColourKey_ = -1;
    std::uint32_t matrixSerial_ = 1; // bumped whenever the GL matrices must be reloaded
    std::uint32_t appliedMatrixSerial_ = 0;
    int appliedMatrixKey_ = -1;
    std::uint32_t textureMatrixActive_ = ~0u; // stages whose GL texture matrix is not the identity
    std::uint32_t texGenActive_ = ~0u;        // stages with coordinate generation on
    bool lostSurfaces_ = false;
    float nativeWorld_[16], nativeView_[16], nativeProjection_[16];
    float textureMatrix_[kRDeviceTextureStages][16];
    float loadedTextureMatrix_[kRDeviceTextureStages][16] = {}; // what each unit's GL texture matrix holds
    int texGenMode_[kRDeviceTextureStages] = {};                // the generation mode set on each unit
    bool lightsDirty_ = true;
    std::vector<Light> lights_;
    D3DMATERIAL7 material_{};
    float clipPlanes_[6][4] = {};
    std::uint16_t gamma_[3][256];
    bool gammaSoftware_ = false;
    unsigned gammaProgram_ = 0, gammaTexture_ = 0;

    GlStateCache cache_;
    // The pixels a draw may cover: columns left to right and rows top to bottom, inclusive.
    struct ScreenRect {
        float left = 0, top = 0, right = 0, bottom = 0;
        bool Overlaps(const ScreenRect& o) const
        {
            return left <= o.right && o.left <= right && top <= o.bottom && o.top <= bottom;
        }
        ScreenRect Around(const ScreenRect& o) const
        {
            return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
        }
    };
    // Consecutive small draws waiting to be drawn as one list of their family: a run of them.
    // Draws under the same states but another texture or filter on stage 0, or another world
    // transform, wait in runs of their own, drawn in order; a triangle draw may join an earlier
    // run of its texture and transform when it covers no pixel of the draws in the runs after that
    // one, so that draws which do not overlap (the GUI's faces and its texts, scaled by their own
    // transform) are drawn texture by texture with the same pixels.
    struct Batch {
        std::uint32_t fvf = 0;
        VertexLayout layout;
        PrimitiveFamily family = PrimitiveFamily::None;
        std::uint32_t texture = 0;     // stage 0's handle
        std::uint32_t filters[3] = {}; // stage 0's magnification, minification and mip filters
        float world[16] = {};          // the world transform
        std::uint32_t vertexCount = 0;
        std::vector<std::uint8_t> vertices;
        std::vector<std::uint16_t> indices;
        std::vector<ScreenRect> rects; // where its draws land (kept for every run but the first)
        ScreenRect bounds;             // around rects
    };
    std::vector<Batch> batches_; // the runs in drawing order; the first batchCount_ are in use
    std::size_t batchCount_ = 0;
    // The run a draw of this format under the current states joins: the last run when it
    // matches, else an earlier matching one the draw does not overlap the later runs of, else a
    // new run (the runs drawn first when the list is full). Null for nothing to join.
    Batch* RunForDraw(std::uint32_t fvf, const VertexLayout& layout, PrimitiveFamily family, const void* vertices,
                      std::uint32_t vertexCount);
    bool RunMatches(const Batch& run, std::uint32_t fvf, const VertexLayout& layout, PrimitiveFamily family) const;
    // Whether the rectangle overlaps a draw of the runs after the one at index.
    bool OverlapsRunsAfter(std::size_t index, const ScreenRect& rect) const;
    // Where the vertices land through the current transforms; the whole target when one lies
    // behind the eye or does not transform.
    ScreenRect DrawRect(const VertexLayout& layout, const void* vertices, std::uint32_t vertexCount);

    std::vector<std::uint8_t> surfaceLocks_[3]; // CPU copies of the locked surfaces, by Surface
    SurfaceContent content_[3];                 // by Surface
    std::vector<float> scratch_;
    std::vector<std::uint32_t> lastPixels_;
    std::vector<float> litColours_; // colours of a draw lit by LightVertices: diffuse, then specular
    RViewport scissorRect_{};
};

} // namespace rendev
