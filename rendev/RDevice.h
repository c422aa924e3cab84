// The render-device interface: the one door between the game and the graphics hardware.
//
// The device lives in the shared library librendev.so, which exports a single factory,
// CreateRDevice. The game creates one device through it and from then on reaches the hardware
// only through the 57 virtual operations of RDevice (their order is part of the contract between
// the program and the library) and by reading the public state block RDeviceState directly.
//
// Numbers that cross the interface (render states, texture-stage states, blend factors,
// primitive types, vertex formats, light types, capability bits) are the Direct3D 7 values of
// rendev/D3DDefs.h. Pixels cross it as ImageDesc records (image/ImageDesc.h).
//
// Self-contained apart from the shared headers: compiled into the program and the library.
#pragma once

#include <cstdint>

#include "core/math/Matrix.h"
#include "image/ImageDesc.h"
#include "rendev/D3DDefs.h"

struct SDL_Window;

// ------------------------------------------------------------------ result codes

using RDeviceResult = std::int32_t;
enum : RDeviceResult {
    RDR_OK = 0,
    RDR_NOT_AVAILABLE = 1,       // the device is lost or another program holds exclusive mode
    RDR_NOT_INITIALISED = 2,     // RDevice::Init has not built an adapter list
    RDR_FAILED = 3,              // a call of the underlying graphics layer failed
    RDR_OUT_OF_MEMORY = 4,       // system memory ran out
    RDR_OUT_OF_VIDEO_MEMORY = 5, // video memory ran out
    RDR_BAD_ARGUMENT = 6,        // bad pointer, adapter, index or handle
    RDR_BUSY = 7,                // a surface is locked or a scene is open
    RDR_RESTORED = 8,            // lost surfaces were restored; contents and textures must be uploaded again
    RDR_WRONG_MODE = 9,          // the display mode changed under the device
};

// ------------------------------------------------------------------ limits and flags

inline constexpr int kRDeviceMaxModes = 100;         // modes listed per adapter record
inline constexpr int kRDeviceMaxTextureFormats = 50; // entries of RDeviceState::textureFormats
inline constexpr int kRDeviceMaxTextures = 4096;     // texture handles run from 1 to 4096
inline constexpr int kRDeviceMaxVertexBuffers = 256; // vertex-buffer records
inline constexpr int kRDeviceTextureStages = 8;
inline constexpr std::uint32_t kRDevicePoolChunk = 20000;

// Flags of RDevice::OpenMode.
enum : std::uint32_t {
    RDEVICE_OPEN_STENCIL = 0x1,   // a stencil buffer is wanted
    RDEVICE_OPEN_ANTIALIAS = 0x4, // ask for an antialiased render target
};

// Flags of RDevice::CreateTexture.
enum : std::uint32_t {
    RDEVICE_TEXTURE_DYNAMIC = 0x1,
    RDEVICE_TEXTURE_STATIC = 0x2,
    RDEVICE_TEXTURE_OPAQUE = 0x4,
    RDEVICE_TEXTURE_KEEP_DEPTH = 0x200, // images of 24 bits or more prefer a format of the same depth
};

// Busy flags of the device.
enum : std::uint32_t {
    RDEVICE_BUSY_FRONT = 0x1,
    RDEVICE_BUSY_BACK = 0x2,
    RDEVICE_BUSY_Z = 0x4,
    RDEVICE_BUSY_SCENE = 0x8,
};

// ------------------------------------------------------------------ records

// Capabilities of one device kind on one adapter.
struct RPrimCaps {
    std::uint32_t miscCaps;
    std::uint32_t rasterCaps;
    std::uint32_t zCmpCaps;
    std::uint32_t srcBlendCaps;
    std::uint32_t destBlendCaps;
    std::uint32_t alphaCmpCaps;
    std::uint32_t shadeCaps;
    std::uint32_t textureCaps;
    std::uint32_t textureFilterCaps;
    std::uint32_t textureBlendCaps;
    std::uint32_t textureAddressCaps;
};

struct RDeviceDesc {
    std::uint32_t devCaps; // D3DDEVCAPS_*
    RPrimCaps lineCaps;
    RPrimCaps triCaps;
    std::uint32_t renderBitDepth;  // DDBD_* of the render targets it can draw to
    std::uint32_t zBufferBitDepth; // DDBD_* of its z-buffers
    std::uint32_t minTextureWidth, minTextureHeight;
    std::uint32_t maxTextureWidth, maxTextureHeight;
    std::uint32_t maxTextureRepeat;
    std::uint32_t maxTextureAspectRatio;
    std::uint32_t maxAnisotropy;
    std::uint32_t stencilCaps;
    std::uint32_t fvfCaps;
    std::uint32_t textureOpCaps;
    std::uint32_t maxTextureBlendStages;
    std::uint32_t maxSimultaneousTextures;
    std::uint32_t maxActiveLights;
    std::uint32_t maxUserClipPlanes;
    std::uint32_t maxVertexBlendMatrices;
    std::uint32_t vertexProcessingCaps;
    RGuid deviceGuid;
};

struct DisplayMode {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bitDepth;
};

// The full description of one display mode of an adapter (one list per adapter, shared by the
// adapter's device records).
struct RDisplayModeDesc {
    RDisplayModeDesc* next;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bitDepth;
    std::uint32_t refreshRate;  // Hz, 0 when unknown
    PixelFormat format;         // pixel format of the mode
    std::int32_t display;       // index of the display the mode belongs to
    std::uint32_t nativeFormat; // the windowing system's pixel-format code
};

// One device kind on one display adapter (allocated from the device pool).
struct RDeviceAdapter {
    RDeviceAdapter* next;
    const char* name;             // the device name
    std::int8_t kind;             // 0 software rasterizer, 1 hardware rasterizer, 2 hardware transform and lighting
    std::uint8_t windowedCapable; // the adapter is the primary display and can render to a window
    std::uint8_t windowedUsable;  // windowedCapable, and one listed mode has the desktop's bit depth
    std::int32_t modeCount;       // entries used in modes, 0 to 100
    DisplayMode modes[kRDeviceMaxModes];
    RDeviceDesc deviceDesc;
    const RGuid* adapterGuid; // null for the primary display
    const RGuid* deviceGuid;
    const RDisplayModeDesc* modeDescs[kRDeviceMaxModes];
};

// The viewport as passed to RDevice::SetViewport.
struct RViewport {
    std::uint32_t x;
    std::uint32_t y;
    std::uint32_t width;
    std::uint32_t height;
    float minZ;
    float maxZ;
};

struct RRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

struct RNativeVertexBuffer;

// One of the device's 256 vertex-buffer records; the handle the game holds is its address.
struct RVertexBuffer {
    RNativeVertexBuffer* buffer; // null while the record is free
    std::uint32_t capacity;      // vertices the buffer holds
    std::uint32_t stride;        // bytes per vertex; 0 disables the ring behaviour
    std::int32_t frameStamp;     // scene counter at the last lock that started afresh; -1 none
    std::uint32_t fill;          // first vertex not yet handed out in the current frame
};

// The device's public state, read (and for the screen mapping written) by the game directly.
// Valid while a display mode is open.
struct RDeviceState {
    SDL_Window* window = nullptr; // window the mode was opened on; null without a mode
    std::uint32_t width = 0;      // render target size in pixels
    std::uint32_t height = 0;
    PixelFormat displayFormat{};        // pixel format of the back buffer
    std::uint32_t depthBits = 0;        // z-buffer depth, 0 without z-buffer
    std::uint32_t stencilBits = 0;      // stencil bits, 0 without stencil
    RDeviceAdapter* adapters = nullptr; // list built by RDevice::Init
    RDeviceAdapter* adapter = nullptr;  // adapter of the open mode
    std::int32_t modeIndex = 0;         // full-screen mode index; negative when windowed
    std::uint32_t rasterCaps = 0;
    std::uint32_t srcBlendCaps = 0;
    std::uint32_t destBlendCaps = 0;
    std::uint32_t textureCaps = 0;
    std::uint32_t textureFilterCaps = 0;
    std::uint32_t maxAnisotropy = 0;
    std::uint32_t stencilCaps = 0;
    std::uint32_t textureOpCaps = 0;
    std::uint32_t maxTextureBlendStages = 0;
    std::uint32_t maxSimultaneousTextures = 0;
    std::uint32_t maxActiveLights = 0;
    std::uint32_t maxUserClipPlanes = 0;
    std::uint32_t maxVertexBlendMatrices = 0;
    std::uint32_t vertexProcessingCaps = 0;
    std::uint32_t textureFormatCount = 0;
    PixelFormat* textureFormats = nullptr; // 50 entries in the order the device lists them
    RViewport viewport{};
    float screenScaleX = 0.0f; // screen mapping (the game may rewrite the first four)
    float screenOffsetX = 0.0f;
    float screenScaleY = 0.0f;
    float screenOffsetY = 0.0f;
    float screenScaleZ = 0.0f;
    float screenOffsetZ = 0.0f;
    std::int32_t projectionMode = 1;     // 0 perspective, other values parallel
    float nearClipZ = 0.0f;              // clip depth of the near plane (perspective)
    Matrix43 projection;                 // P
    Matrix43 view;                       // V
    Matrix43 world;                      // W
    Matrix43 worldViewProjection;        // P after V after W
    Matrix43 inverseWorldViewProjection; // its inverse
    float frustum[6][4] = {};            // planes a, b, c, d: far, near, +y, -y, +x, -x
    RRect presentRect{};                 // screen area that RDevice::Present fills
};

// ------------------------------------------------------------------ the interface

class RDevice : public RDeviceState {
public:
    // 0, 1
    virtual std::int32_t AddRef() = 0;
    virtual std::int32_t Release() = 0;
    // 2, 3
    virtual bool Init() = 0;
    virtual void Shutdown() = 0;
    // 4..11
    // window is the program's SDL window, made with SDL_WINDOW_OPENGL (the device creates its GL
    // context on it); null makes the device open a hidden window of its own (640 x 480 when
    // windowed), for tools and headless use. modeIndex < 0 opens windowed in the window's client
    // area, otherwise full screen in adapter->modes[modeIndex]. flags: RDEVICE_OPEN_*.
    virtual RDeviceResult OpenMode(SDL_Window* window, RDeviceAdapter* adapter, std::int32_t modeIndex,
                                   std::uint32_t flags) = 0;
    virtual RDeviceResult CloseMode() = 0;
    // For IID_IDirect3DDevice7 stores the device's RDeviceNative* (null while no mode is open) and
    // returns true; any other identifier returns false and leaves *out alone.
    virtual bool GetInterface(const RGuid& iid, void** out) = 0;
    virtual RDeviceResult Resize(std::uint32_t width, std::uint32_t height) = 0;
    virtual void Move(std::int32_t x, std::int32_t y) = 0;
    virtual RDeviceResult CheckDevice() = 0;
    virtual bool Present(bool noVSync) = 0;
    virtual bool FlipToGDISurface() = 0;
    // 12..19
    // The front is the frame presented last. It is kept for a lock once LockFront has been used
    // in the mode; the first LockFront of a mode finds it only while nothing has been drawn since
    // the present, and returns false after.
    virtual bool LockFront(ImageDesc* out, bool writeOnly) = 0;
    virtual void UnlockFront() = 0;
    virtual bool LockBack(ImageDesc* out, bool writeOnly) = 0;
    virtual void UnlockBack() = 0;
    virtual bool LockZ(ImageDesc* out, bool writeOnly) = 0;
    virtual void UnlockZ() = 0;
    // There is no device context of the windowing system here: GetBackDC returns null.
    virtual void* GetBackDC() = 0;
    virtual void ReleaseBackDC(void* dc) = 0;
    // 20..22
    virtual void Clear(std::uint32_t flags, std::uint32_t colour, float z, std::uint32_t stencil) = 0;
    virtual bool BeginScene() = 0;
    virtual void EndScene() = 0;
    // 23..37
    virtual void SetRenderState(std::uint32_t state, std::uint32_t value) = 0;
    virtual void SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) = 0;
    virtual void SetViewport(const RViewport& viewport) = 0;
    virtual void SetProjection(std::int32_t mode, float left, float top, float right, float bottom, float nearZ,
                               float farZ, const float* eye) = 0;
    virtual void SetCamera(const float* position, const float* direction, const float* up) = 0;
    virtual void SetWorld(const Matrix43& matrix) = 0;
    virtual void UpdateMatrices() = 0;
    virtual void UpdateInverse() = 0;
    virtual void UpdateFrustum() = 0;
    virtual std::int32_t TestBox(const float* min, const float* max, std::uint32_t* clipBits) = 0;
    virtual void SetTransform(std::uint32_t type, const Matrix43& matrix) = 0;
    virtual void SetClipPlane(std::uint32_t index, const float* plane) = 0;
    virtual void SetMaterial(const D3DMATERIAL7& material) = 0;
    virtual RDeviceResult SetLight(std::uint32_t index, const D3DLIGHT7& light) = 0;
    virtual void LightEnable(std::uint32_t index, bool on) = 0;
    // 38..48
    virtual RVertexBuffer* CreateVertexBuffer(std::uint32_t fvf, std::uint32_t count, std::uint32_t stride) = 0;
    virtual void ReleaseVertexBuffer(RVertexBuffer* handle) = 0;
    virtual void* LockVertexBuffer(RVertexBuffer* handle, std::uint32_t* first, std::uint32_t count) = 0;
    virtual void UnlockVertexBuffer(RVertexBuffer* handle) = 0;
    virtual void OptimizeVertexBuffer(RVertexBuffer* handle) = 0;
    virtual void DrawPrimitiveVB(std::uint32_t type, RVertexBuffer* handle, std::uint32_t firstVertex,
                                 std::uint32_t vertexCount) = 0;
    virtual void DrawIndexedPrimitiveVB(std::uint32_t type, RVertexBuffer* handle, std::uint32_t firstVertex,
                                        std::uint32_t vertexCount, const std::uint16_t* indices,
                                        std::uint32_t indexCount) = 0;
    virtual void DrawPrimitive(std::uint32_t type, std::uint32_t fvf, const void* vertices,
                               std::uint32_t vertexCount) = 0;
    virtual void DrawIndexedPrimitive(std::uint32_t type, std::uint32_t fvf, const void* vertices,
                                      std::uint32_t vertexCount, const std::uint16_t* indices,
                                      std::uint32_t indexCount) = 0;
    virtual void DrawPrimitiveStrided(std::uint32_t type, std::uint32_t fvf, const D3DDRAWPRIMITIVESTRIDEDDATA* data,
                                      std::uint32_t vertexCount) = 0;
    virtual void DrawIndexedPrimitiveStrided(std::uint32_t type, std::uint32_t fvf,
                                             const D3DDRAWPRIMITIVESTRIDEDDATA* data, std::uint32_t vertexCount,
                                             const std::uint16_t* indices, std::uint32_t indexCount) = 0;
    // 49..56
    virtual std::uint32_t CreateTexture(std::uint32_t stageHint, const ImageDesc& image, std::int32_t formatIndex,
                                        std::uint32_t flags) = 0;
    virtual void ReleaseTexture(std::uint32_t handle) = 0;
    virtual void ReleaseAllTextures() = 0;
    virtual void EvictManagedTextures() = 0;
    virtual bool SetTexture(std::uint32_t stage, std::uint32_t handle) = 0;
    virtual void PreLoad(std::uint32_t handle) = 0;
    virtual bool LockTexture(std::uint32_t handle, ImageDesc* out, bool writeOnly) = 0;
    virtual void UnlockTexture(std::uint32_t handle) = 0;

protected:
    RDevice() = default;
    // Objects are destroyed only through Release.
    ~RDevice() = default;
};

// ------------------------------------------------------------------ native extension

// What RDevice::GetInterface hands out for IID_IDirect3DDevice7: the few native services the
// background code and the gamma control need. Valid while a mode is open (GetInterface gives null
// otherwise). Matrices are 4 x 4 row-vector matrices, row by row (a row vector is multiplied from
// the left), the form Direct3D uses.
class RDeviceNative {
public:
    // Sets a native transform (D3DTRANSFORMSTATE_WORLD, _VIEW or _PROJECTION). False for other types.
    virtual bool SetNativeTransform(std::uint32_t type, const float matrix[16]) = 0;
    // Reads a native transform back. False for other types.
    virtual bool GetNativeTransform(std::uint32_t type, float matrix[16]) = 0;
    // Transforms count points (x, y, z each) with the current native world, view and projection
    // transforms and the viewport into screen coordinates: out receives x, y, z (depth 0..1) and
    // rhw (1 / w) per point. No clipping. False for null pointers.
    virtual bool TransformPoints(const float* xyz, std::uint32_t count, float* xyzrhw) = 0;
    // The display gamma ramp: red, green and blue, 256 16-bit entries each. Set on the window when
    // the windowing system allows it, otherwise applied when presenting.
    virtual bool SetGammaRamp(const std::uint16_t ramp[3][256]) = 0;
    virtual bool GetGammaRamp(std::uint16_t ramp[3][256]) = 0;

protected:
    ~RDeviceNative() = default;
};

// ------------------------------------------------------------------ the factory

// The library's only export: stores a new, constructed (not initialised) device in *out and
// returns RDR_OK; RDR_BAD_ARGUMENT for a null out, RDR_OUT_OF_MEMORY (and a null device) when the
// allocation fails.
extern "C" RDeviceResult CreateRDevice(RDevice** out);
using CreateRDeviceFn = RDeviceResult (*)(RDevice** out);
inline constexpr const char* kCreateRDeviceSymbol = "CreateRDevice";
