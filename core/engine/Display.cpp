// The display front end: device library, modes, default states, projections, error texts.
#include "core/engine/Display.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/base/CommandLine.h"
#include "core/base/Exception.h"
#include "core/base/Log.h"
#include "core/engine/DisplayPort.h"
#include "core/engine/GraphicsPort.h"
#include "core/engine/LocationsPort.h"
#include "core/engine/MaterialState.h"
#include "core/io/TextUtil.h"
#include "platform/SharedLibrary.h"
#include "platform/System.h"
#include "platform/Window.h"

// Null until SetDisplayMode creates it and again after ReleaseDisplay. A device can exist with no
// mode open, and then its adapter is null, so code that needs a picture checks both.
RDevice* renderDevice = nullptr;
// ApplyDefaultStates makes this buffer and the next one anew after each mode open, so a copy of
// either pointer must not be kept across a mode change. Both can be null when the device could not
// create them.
RVertexBuffer* primVertexBuffer = nullptr;
RVertexBuffer* screenVertexBuffer = nullptr;
// The request, which OpenFlags passes on when a mode is opened; stencilShadows is the outcome,
// decided in ApplyDefaultStates from the stencil bits the device really got.
std::uint8_t stencilShadowsWanted = 1;
std::uint8_t stencilShadows = 0;
VideoSettings videoSettings;
// Mirrors what was last asked of the platform, so that HideCursor and ShowCursorAgain call it only
// on a change.
std::uint8_t cursorShown = 1;
// Raised by ChangeDisplayMode whenever a mode is open at its end, even if that is the old one
// reopened.
std::uint8_t displayModeChanged = 0;

namespace {

// ------------------------------------------------------------------ library

std::string libraryPath;
void* libraryHandle = nullptr;
CreateRDeviceFn factory = nullptr;

// Success is remembered in factory, failure is not: the next call tries again. A library that
// loaded but lacks the symbol stays in libraryHandle, so a retry then repeats only the symbol
// lookup.
bool BindFactory()
{
    if (factory) return true;
    if (!libraryHandle) {
        std::string error;
        // A path that was set is the only one tried. Without one, the copy beside the program
        // comes before whatever the system's loader finds under the bare name.
        if (!libraryPath.empty()) {
            libraryHandle = platform::OpenSharedLibrary(libraryPath, &error);
        } else {
            const std::string dir = platform::ProgramDirectory();
            if (!dir.empty()) libraryHandle = platform::OpenSharedLibrary(dir + "/librendev.so", &error);
            if (!libraryHandle) libraryHandle = platform::OpenSharedLibrary("librendev.so", &error);
        }
        if (!libraryHandle) {
            traceLog->Printf("Render device library: %s\n", error.c_str());
            return false;
        }
    }
    void* sym = platform::SharedLibrarySymbol(libraryHandle, kCreateRDeviceSymbol);
    if (!sym) {
        traceLog->Printf("Render device library: no factory %s\n", kCreateRDeviceSymbol);
        return false;
    }
    factory = reinterpret_cast<CreateRDeviceFn>(sym);
    return true;
}

// ------------------------------------------------------------------ modes

// The window of the last successful open, for run-time changes and everyone who needs it.
platform::Window* displayWindow = nullptr;

// Antialiasing is a parameter because ChangeDisplayMode needs the flags for both the new and the
// previous setting; the stencil wish is read from the global.
std::uint32_t OpenFlags(bool fsaa)
{
    std::uint32_t flags = 0;
    if (fsaa) flags |= RDEVICE_OPEN_ANTIALIAS;
    if (stencilShadowsWanted) flags |= RDEVICE_OPEN_STENCIL;
    return flags;
}

void HideCursor()
{
    if (cursorShown) {
        cursorShown = 0;
        platform::ShowCursor(false);
    }
}

void ShowCursorAgain()
{
    if (!cursorShown) {
        cursorShown = 1;
        platform::ShowCursor(true);
    }
}

// A buffer record whose storage the device already freed (CloseMode frees them all) must not be
// released again.
void ReleaseBuffer(RVertexBuffer*& vb)
{
    // The record goes back to the device only while its storage exists; the pointer is nulled in
    // either case, so calling this twice does no harm.
    if (vb && renderDevice && vb->buffer) renderDevice->ReleaseVertexBuffer(vb);
    vb = nullptr;
}

struct ErrorText {
    const char* key;
    const char* text;
};
// GetErrorText searches these keys without regard to case.
const ErrorText kErrorTexts[] = {
    {"OutOfMemory", "Not enough memory!"},
    {"InitializationFailed", "Generic initialization error."},
    {"InvalidMode",
     "This program requires a 16-bit display mode to run in a window.\n\nPlease switch your desktop settings "
     "accordingly."},
    {"KeyBadDisplayMode", "Could not set video mode."},
};

} // namespace

// ------------------------------------------------------------------ view

Matrix43& BackgroundCameraWorld() { return ports::Graphics().CameraWorld(); }
void SetFullViewport() { ports::Graphics().SetFullViewport(); }
void RestoreBackgroundCamera() { ports::Graphics().RestoreCamera(); }
DisplayPictureRect GetPictureRect() { return ports::Graphics().PictureRect(); }

// ------------------------------------------------------------------ library

void SetRenderDeviceLibraryPath(const char* path)
{
    // Null counts as the empty path, which makes BindFactory use its default search. Setting the
    // same path again keeps the current binding.
    const std::string p = path ? path : "";
    if (p == libraryPath) return;
    libraryPath = p;
    // A different library: bind again (the old one stays loaded; its code may still run).
    libraryHandle = nullptr;
    // Both must go: BindFactory returns at once while factory is set, and would look the symbol up
    // in the old library while the handle is set. A device that already exists is not touched; the
    // new path counts from the next CreateRenderDevice.
    factory = nullptr;
}

// The device comes back without Init having been called; the caller has to do that, and to Release
// the device if it fails.
RDevice* CreateRenderDevice()
{
    if (!BindFactory()) return nullptr;
    RDevice* device = nullptr;
    if (factory(&device) != RDR_OK) return nullptr;
    return device;
}

// ------------------------------------------------------------------ modes

bool FindDeviceMode(RDevice* device, bool fullScreen, int kind, RDeviceAdapter** adapter, std::int32_t* modeIndex,
                    std::int32_t width, std::int32_t height, std::int32_t bitDepth)
{
    *adapter = nullptr;
    *modeIndex = -1;
    if (!device) return false;
    for (RDeviceAdapter* a = device->adapters; a; a = a->next) {
        if (a->kind != kind) continue;
        // In a window the requested size and depth play no part: the first usable adapter of the
        // kind is taken and modeIndex stays -1.
        if (!fullScreen) {
            if (a->windowedUsable) {
                *adapter = a;
                return true;
            }
            continue;
        }
        // The count comes from the device library, so it is held to 0..kRDeviceMaxModes before it
        // indexes the modes array.
        const int count = a->modeCount < 0 ? 0 : (a->modeCount > kRDeviceMaxModes ? kRDeviceMaxModes : a->modeCount);
        for (int i = 0; i < count; ++i) {
            const DisplayMode& m = a->modes[i];
            // The sizes must match exactly. A bitDepth of 0 accepts any depth, so 800x600x0 takes
            // the first 800x600 entry in the list.
            if (static_cast<std::int64_t>(m.width) == width && static_cast<std::int64_t>(m.height) == height &&
                (bitDepth == 0 || static_cast<std::int64_t>(m.bitDepth) == bitDepth)) {
                *adapter = a;
                *modeIndex = i;
                return true;
            }
        }
    }
    return false;
}

// Has to follow every successful OpenMode: it sets the states the rest of the program builds on,
// replaces the shared buffers and brings the state word in step. Without an open mode it does
// nothing.
void ApplyDefaultStates(bool fsaa)
{
    RDevice* d = renderDevice;
    if (!d || !d->adapter) return;
    if (fsaa && (d->rasterCaps & D3DPRASTERCAPS_ANTIALIASSORTINDEPENDENT))
        d->SetRenderState(D3DRENDERSTATE_ANTIALIAS, D3DANTIALIAS_SORTINDEPENDENT);
    // One stencil bit is not enough: the shadows stay off below two, even when they were asked
    // for.
    stencilShadows = (stencilShadowsWanted && d->stencilBits >= 2) ? 1 : 0;

    // Adapters of kind 0 get the cheapest sampling, with no dithering and point filters
    // throughout; the higher kinds get linear filters.
    if (d->adapter->kind < 1) {
        d->SetRenderState(D3DRENDERSTATE_DITHERENABLE, 0);
        d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
        d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
        d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_POINT);
    } else {
        d->SetRenderState(D3DRENDERSTATE_DITHERENABLE, 1);
        d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
        d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
        // One matching bit of the mask is enough for linear filtering between mip levels.
        d->SetTextureStageState(0, D3DTSS_MIPFILTER, (d->textureFilterCaps & 0x20020u) ? D3DTFP_LINEAR : D3DTFP_POINT);
    }
    d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    // Disabling stage 1 ends the texture cascade, so only stage 0 shapes the pixel: texture times
    // diffuse, for colour and alpha alike.
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW);
    // Keeps lighting right under world matrices that scale, which would otherwise lengthen or
    // shorten the normals.
    d->SetRenderState(D3DRENDERSTATE_NORMALIZENORMALS, 1);

    // After a mode change the old storage is usually gone already, and this merely drops the
    // records; when the storage still exists it is freed before the pointers are overwritten.
    ReleaseBuffer(primVertexBuffer);
    ReleaseBuffer(screenVertexBuffer);
    primVertexBuffer = d->CreateVertexBuffer(kPrimVertexFormat, kPrimVertexCount, kPrimVertexStride);
    screenVertexBuffer = d->CreateVertexBuffer(kScreenVertexFormat, kScreenVertexCount, kScreenVertexStride);
    // A failure is logged and the program goes on, so users of these buffers must be ready for
    // null.
    if (!primVertexBuffer || !screenVertexBuffer)
        traceLog->Printf("ApplyDefaultStates() : shared vertex buffers could not be created\n");

    // The device starts with blending off, factors one and zero, culling on: keep the mirror word
    // in step, and the device too (the word must describe what the device really has).
    d->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    d->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO);
    d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
    // Comes after the three blend states above, since the word it resets describes exactly those
    // device values.
    ResetRenderStateWord();
}

void SetDisplayMode(platform::Window* window, bool fullScreen)
{
    // A second call reuses the device and only opens a mode again.
    if (!renderDevice) {
        RDevice* device = CreateRenderDevice();
        if (device && !device->Init()) {
            device->Release();
            device = nullptr;
        }
        // The code below uses renderDevice without a check, so it counts on FatalError not
        // returning.
        if (!device) FatalError("%s", GetErrorText("Errors", "InitializationFailed"));
        renderDevice = device;
    }

    // The kind to try first; the loop below only goes down from it. With "-nohwt&l" kinds 1 and 0
    // are tried, with "-nohw" only 0, and "-nohw" wins when both are given because it is tested
    // last.
    int startKind = 2;
    if (FindOption("-nohwt&l") > 0) startKind = 1;
    if (FindOption("-nohw") > 0) startKind = 0;

    const std::uint32_t flags = OpenFlags(videoSettings.fsaa != 0);
    if (fullScreen) HideCursor();

    for (int kind = startKind; kind >= 0; --kind) {
        RDeviceAdapter* adapter = nullptr;
        std::int32_t modeIndex = -1;
        // Yields just one adapter per kind: when OpenMode fails on it, the loop goes on to the
        // next lower kind and not to another adapter of the same kind.
        if (!FindDeviceMode(renderDevice, fullScreen, kind, &adapter, &modeIndex, videoSettings.width,
                            videoSettings.height, videoSettings.bitDepth))
            continue;
        if (renderDevice->OpenMode(window ? window->Native() : nullptr, adapter, modeIndex, flags) == RDR_OK) {
            traceLog->Printf("SetDisplayMode() : \"%s\" %dx%dx%d\n", adapter->name ? adapter->name : "",
                             static_cast<int>(renderDevice->width), static_cast<int>(renderDevice->height),
                             static_cast<int>(renderDevice->displayFormat.bitsPerPixel));
            break;
        }
    }
    // The adapter is the sign of an open mode; it is still null here when every kind was skipped
    // or refused.
    if (!renderDevice->adapter) FatalError("%s", GetErrorText("Errors", "KeyBadDisplayMode"));
    displayWindow = window;

    ApplyDefaultStates(videoSettings.fsaa != 0);
    ports::Graphics().InitGamma();
}

platform::Window* MainWindow() { return displayWindow; }

void ReleaseDisplay()
{
    // Buffers and textures go first, while the device that owns their storage still exists;
    // ReleaseBuffer would only null the pointers once renderDevice is null. The library stays
    // loaded and bound, so SetDisplayMode can create a device again.
    ReleaseBuffer(primVertexBuffer);
    ReleaseBuffer(screenVertexBuffer);
    ports::Graphics().ClearTextures();
    if (renderDevice) {
        renderDevice->Release();
        renderDevice = nullptr;
    }
    displayWindow = nullptr;
    ShowCursorAgain();
}

// True means the requested mode is open. False means either that the previous mode was reopened or
// that no mode is open at all.
bool ChangeDisplayMode(std::int32_t modeIndex, bool fsaa, bool reloadTextures)
{
    RDevice* d = renderDevice;
    if (!d || !d->adapter) return false;
    if (ports::Display().PageParityOdd()) ports::Display().PresentFrame(true);
    // Must be shown before OpenMode, while the old mode still has a picture and its textures. It
    // appears only for a long reload: 200 textures show none, 201 do.
    if (ports::Graphics().TextureCount() > 200)
        ports::Display().ShowLoadingScreen("data\\bitmap\\load_screen", 2, "C_DrawTextWait");

    // Adapter and index are saved now because OpenMode closes the current mode even when it then
    // fails, and the way back needs them.
    RDeviceAdapter* const adapter = d->adapter;
    const std::int32_t oldIndex = d->modeIndex;
    const bool oldFsaa = videoSettings.fsaa != 0;
    SDL_Window* const window = displayWindow ? displayWindow->Native() : d->window;

    bool opened = d->OpenMode(window, adapter, modeIndex, OpenFlags(fsaa)) == RDR_OK;
    if (!opened) {
        // The open closed the old mode: bring the previous one back so the program keeps a picture.
        traceLog->Printf("ChangeDisplayMode() : mode %d could not be opened, reopening mode %d\n",
                         static_cast<int>(modeIndex), static_cast<int>(oldIndex));
        if (d->OpenMode(window, adapter, oldIndex, OpenFlags(oldFsaa)) != RDR_OK) {
            traceLog->Printf("ChangeDisplayMode() : the previous mode could not be opened again\n");
            // With no mode open the shared buffers have no use, and their pointers must not
            // outlive the storage. The settings and displayModeChanged are left as they were.
            ReleaseBuffer(primVertexBuffer);
            ReleaseBuffer(screenVertexBuffer);
            return false;
        }
        // The default states below must fit the mode that is really open. videoSettings still
        // describes that mode, so it is neither changed nor written.
        fsaa = oldFsaa;
        reloadTextures = true; // the device dropped every texture with the old mode
    } else {
        // The settings are taken from the device, not from the request, so that what is saved is
        // what was opened. The depth is cut to 8 bits to fit its field.
        const std::uint32_t bits = d->displayFormat.bitsPerPixel & 0xffu;
        videoSettings.width = static_cast<std::int32_t>(d->width);
        videoSettings.height = static_cast<std::int32_t>(d->height);
        videoSettings.bitDepth = static_cast<std::uint8_t>(bits);
        videoSettings.fsaa = fsaa ? 1 : 0;
        ports::Display().WriteVideoSettings(videoSettings.width, videoSettings.height, videoSettings.bitDepth, fsaa);
    }

    ApplyDefaultStates(fsaa);
    // The states are set before this, so the resources are reloaded into a device that is already
    // set up. When the caller passes false and the mode opened, textures and lights are not
    // restored here.
    if (reloadTextures) {
        ports::Graphics().ReloadDeviceResources();
        ports::Locations().RestoreDeviceLights();
    }
    ports::Display().ClearPageParity();
    ports::Graphics().ApplyGamma();
    ports::Display().RestartFrameTimer();
    displayModeChanged = 1;
    return opened;
}

// Finds a mode of the current adapter at least as wide and as high as asked, and writes its real
// values back through the pointers. When none is large enough the result is -1 and the caller's
// values stay.
std::int32_t FindDisplayMode(std::int32_t* width, std::int32_t* height, std::int32_t* bitDepth)
{
    if (!renderDevice || !renderDevice->adapter) return -1;
    const RDeviceAdapter* a = renderDevice->adapter;
    const std::int64_t w = *width, h = *height, bd = *bitDepth;
    int best = -1;
    const int count = a->modeCount < 0 ? 0 : (a->modeCount > kRDeviceMaxModes ? kRDeviceMaxModes : a->modeCount);
    for (int i = 0; i < count; ++i) {
        const DisplayMode& m = a->modes[i];
        const std::int64_t mw = m.width, mh = m.height, mb = m.bitDepth;
        if (mw < w || mh < h) continue;
        if (best < 0) {
            best = i;
            continue;
        }
        const DisplayMode& b = a->modes[best];
        const std::int64_t bw = b.width, bh = b.height, bb = b.bitDepth;
        // A candidate replaces the best so far as soon as it is smaller in one dimension. When
        // each is smaller in a different one, as 1600x900 and 1440x1080 are, the later in the list
        // wins.
        if (bw > mw || bh > mh) {
            // For equal sizes the depth nearer the request wins, and a tie keeps the earlier
            // entry: asked for 32, a 32-bit mode (distance 0) replaces a 16-bit one (distance 16).
            best = i;
        } else if (bw == mw && bh == mh && bb != mb && std::llabs(mb - bd) < std::llabs(bb - bd)) {
            best = i;
        }
    }
    if (best >= 0) {
        *width = static_cast<std::int32_t>(a->modes[best].width);
        *height = static_cast<std::int32_t>(a->modes[best].height);
        *bitDepth = static_cast<std::int32_t>(a->modes[best].bitDepth);
    }
    return best;
}

bool GetPresentRect(RRect* rect)
{
    if (!renderDevice || !rect) return false;
    *rect = renderDevice->presentRect;
    return true;
}

// There is no such context to hand out: callers get null, and the release below has nothing to do.
void* GetFrontDC() { return nullptr; }
void ReleaseFrontDC(void* /*context*/) {}

std::int32_t GetScreenWidth() { return renderDevice ? static_cast<std::int32_t>(renderDevice->width) : 0; }
std::int32_t GetScreenHeight() { return renderDevice ? static_cast<std::int32_t>(renderDevice->height) : 0; }

// ------------------------------------------------------------------ projections

void WorldToScreen(const Vector3& p, Vector3* out)
{
    RDevice* d = renderDevice;
    if (!d) {
        *out = p;
        return;
    }
    // Brings the combined matrix up to date with the transforms set since its last use; reading it
    // earlier could give a stale projection.
    d->UpdateMatrices();
    const Vector3 c = d->worldViewProjection.Apply(p);
    // A nonzero mode is a projection without a divide by depth: scale and offset alone lead to the
    // screen.
    if (d->projectionMode != 0) {
        out->x = c.x * d->screenScaleX + d->screenOffsetX;
        out->y = c.y * d->screenScaleY + d->screenOffsetY;
        out->z = c.z * d->screenScaleZ + d->screenOffsetZ;
    } else {
        // A point on the eye plane has no projection: it goes to the screen offsets.
        const float k = c.z != 0.0f ? static_cast<float>(-1.0f / c.z) : 0.0f;
        // Points in front of the eye have negative c.z, hence the minus in k. With c.x = 2, c.z =
        // -4, scale 320 and offset 320, k is 0.25 and x is 320 + 320 * 2 * 0.25 = 480. Depth is
        // not divided, which lets ScreenToWorld recover it directly.
        out->x = d->screenOffsetX + d->screenScaleX * c.x * k;
        out->y = c.y * k * d->screenScaleY + d->screenOffsetY;
        out->z = c.z * d->screenScaleZ + d->screenOffsetZ;
    }
}

namespace {
// Undoes "value * scale + offset"; a scale of 0 gives 0 instead of a division by zero.
float Unmap(float s, float offset, float scale)
{
    return scale != 0.0f ? static_cast<float>((s - offset) / scale) : 0.0f;
}
} // namespace

void ScreenToWorld(const Vector3& s, Vector3* out)
{
    RDevice* d = renderDevice;
    if (!d) {
        *out = s;
        return;
    }
    d->UpdateInverse();
    Vector3 c;
    if (d->projectionMode != 0) {
        c.x = Unmap(s.x, d->screenOffsetX, d->screenScaleX);
        c.y = Unmap(s.y, d->screenOffsetY, d->screenScaleY);
        c.z = Unmap(s.z, d->screenOffsetZ, d->screenScaleZ);
    } else {
        // Depth comes first because x and y were divided by it. Continuing the example in
        // WorldToScreen, m = -4 and x = 480 give 4 * (480 - 320) / 320 = 2, the original c.x.
        const float m = Unmap(s.z, d->screenOffsetZ, d->screenScaleZ);
        c.x = -m * Unmap(s.x, d->screenOffsetX, d->screenScaleX);
        c.y = -m * Unmap(s.y, d->screenOffsetY, d->screenScaleY);
        c.z = m;
    }
    *out = d->inverseWorldViewProjection.Apply(c);
}

// Casts the ray through a screen point onto the horizontal plane at height h.
void ScreenToPlane(Vector3* out, float x, float y, float h)
{
    // The projection must run under the background camera's world matrix, whatever was drawn last.
    // The matrix stays set on the device afterwards.
    if (renderDevice) renderDevice->SetWorld(BackgroundCameraWorld());
    Vector3 a, b;
    // Screen depths 0 and 1 give two points that span the ray. Without a device both come back
    // unchanged with equal y, so the parallel case below answers (x, h, 0).
    ScreenToWorld(Vector3(x, y, 0.0f), &a);
    ScreenToWorld(Vector3(x, y, 1.0f), &b);
    const float dy = a.y - b.y;
    if (dy == 0.0f || !std::isfinite(dy)) {
        // The ray runs parallel to the plane: its near point, put on the plane.
        *out = Vector3(a.x, h, a.z);
        return;
    }
    // The share of the way from a to b at which the height is h: a.y = 10, b.y = -10 and h = 5
    // give 5 / 20 = 0.25. It is not limited to 0..1, so a plane outside the two depths is still
    // hit, even behind a.
    const float t = (a.y - h) / dy;
    *out = Vector3(a.x + (b.x - a.x) * t, h, a.z + t * (b.z - a.z));
}

// ------------------------------------------------------------------ error texts

const char* GetErrorText(const char* group, const char* key)
{
    // The result is never null: a null key gives an empty text, and an unknown key or another
    // group gives the key itself. In that last case the pointer is the caller's own and lives only
    // as long as the key does.
    if (!key) return "";
    if (group && EqualNoCase(group, "Errors")) {
        for (const ErrorText& e : kErrorTexts)
            if (EqualNoCase(key, e.key)) return e.text;
    }
    return key;
}
