// The display front end: the program's side of the render device.
//
// It loads the render-device library (librendev.so) with dlopen, creates the one device through
// the library's factory `CreateRDevice`, picks the device kind and display mode to open, puts the
// device into the engine's default drawing state and creates the two shared dynamic vertex
// buffers. It changes the mode at run time, releases everything at shutdown, and provides the
// projections between world, screen and the ground plane that picking and the editor use.
// It also holds the small built-in table of start-up error texts.
//
// The engine's frame code plugs into the front end through the display port, the subsystems above
// the engine core (the Background, the texture registry, fonts) through the graphics port; both
// have sensible defaults, so the front end works on its own (tools, tests).
#pragma once

#include <cstdint>

#include "core/engine/DisplayPort.h"
#include "core/engine/GraphicsPort.h"
#include "core/math/Matrix.h"
#include "rendev/RDevice.h"

namespace platform {
class Window;
}

// ------------------------------------------------------------------ state

// The one render device; null before SetDisplayMode and after ReleaseDisplay.
extern RDevice* renderDevice;
// Shared dynamic buffer of 32768 vertices of 36 bytes (position, normal, diffuse, one texture
// coordinate pair: vertex format 0x152).
extern RVertexBuffer* primVertexBuffer;
// Shared dynamic buffer of 1024 vertices of 24 bytes (pre-transformed position with reciprocal
// w, one texture coordinate pair: vertex format 0x104).
extern RVertexBuffer* screenVertexBuffer;

inline constexpr std::uint32_t kPrimVertexFormat = 0x152;
inline constexpr std::uint32_t kPrimVertexCount = 32768;
inline constexpr std::uint32_t kPrimVertexStride = 36;
inline constexpr std::uint32_t kScreenVertexFormat = 0x104;
inline constexpr std::uint32_t kScreenVertexCount = 1024;
inline constexpr std::uint32_t kScreenVertexStride = 24;

// Ask for a stencil buffer (always 1; model creation reads it).
extern std::uint8_t stencilShadowsWanted;
// Stencil shadows usable: wanted, and the open mode has at least 2 stencil bits.
extern std::uint8_t stencilShadows;

// The video settings: the start-up display mode (registry values, then command-line options
// override the defaults) and, after a run-time mode change, the mode that is open.
struct VideoSettings {
    std::int32_t width = 1024;
    std::int32_t height = 768;
    std::uint8_t bitDepth = 32;
    std::uint8_t fsaa = 0; // full-screen antialiasing wanted
};
extern VideoSettings videoSettings;

// Whether the system cursor is shown; a full-screen start hides it, ReleaseDisplay shows it again.
extern std::uint8_t cursorShown;
// Set by ChangeDisplayMode; the frame update clears it and location loading reads it.
extern std::uint8_t displayModeChanged;

// ------------------------------------------------------------------ ports

// What the front end needs of the engine's own frame code goes through its port
// (core/engine/DisplayPort.h).

// What the front end needs of the graphics resources (the texture count, reloading and clearing
// the device's resources, the gamma ramp) and the Background's 3D view below go through
// the graphics port (core/engine/GraphicsPort.h).

// The background camera's world matrix (through the graphics port).
Matrix43& BackgroundCameraWorld();
// The viewport over the whole screen (through the graphics port).
void SetFullViewport();
// The Background's viewport and camera transforms again (through the graphics port).
void RestoreBackgroundCamera();
// The picture rectangle (default: the device's screen, no bottom band).
DisplayPictureRect GetPictureRect();

// ------------------------------------------------------------------ device library

// Where the render-device library is loaded from. Empty (the default): "librendev.so" in the
// directory of the running program, then the plain name through the loader's search path.
// Tests and tools set a full path. The path is the program's own choice, never a data value.
void SetRenderDeviceLibraryPath(const char* path);

// Loads the library (once) and creates a device with its factory; null on failure (the reason
// goes to the trace log). The library stays loaded for the rest of the run.
RDevice* CreateRenderDevice();

// ------------------------------------------------------------------ modes

// Creates the device when there is none and opens the start-up display mode from videoSettings
// in window (null: the device makes a hidden window of its own). Throws (FatalError) with
// "Generic initialization error." when there is no device, and with "Could not set video mode."
// when no mode can be opened.
void SetDisplayMode(platform::Window* window, bool fullScreen);

// The program's main window: the one the display was opened in (not owned; null before
// SetDisplayMode, after ReleaseDisplay and when the device made its own). Everything in the engine
// that needs the window (its title, message boxes, the mouse, the sound manager) asks here.
platform::Window* MainWindow();

// Finds the adapter and mode to open: full screen, the first mode of an adapter of the wanted
// kind with that width, height and bit depth (0 accepts any); windowed, the first adapter of the
// kind usable in a window, mode index -1. True when found.
bool FindDeviceMode(RDevice* device, bool fullScreen, int kind, RDeviceAdapter** adapter, std::int32_t* modeIndex,
                    std::int32_t width, std::int32_t height, std::int32_t bitDepth);

// Releases the shared buffers, the textures and the device.
void ReleaseDisplay();

// Reopens the device on another mode of its adapter (mode index; negative: windowed). With
// reloadTextures every texture, font page and tile texture is made again and the lights are sent
// to the device again (the new mode starts without them). False when no mode is open or the new
// one cannot be opened; in the latter case the previous mode is opened again (so the program
// keeps a picture, its textures and lights restored) and the settings stay as they were.
bool ChangeDisplayMode(std::int32_t modeIndex, bool fsaa, bool reloadTextures);

// The mode index of the open adapter that is the smallest at least as large as asked, with the
// nearest bit depth; -1 when none. On success the three values become the chosen mode's.
std::int32_t FindDisplayMode(std::int32_t* width, std::int32_t* height, std::int32_t* bitDepth);

// The screen area that presenting fills; false without a device.
bool GetPresentRect(RRect* rect);

// There is no device context of the windowing system here: always null.
void* GetFrontDC();
void ReleaseFrontDC(void* context);

// Puts the device into the engine's default drawing state and creates the shared vertex buffers
// (called after every mode open).
void ApplyDefaultStates(bool fsaa);

// The device's width and height in pixels (0 without a device).
std::int32_t GetScreenWidth();
std::int32_t GetScreenHeight();

// ------------------------------------------------------------------ projections

// World to screen under the device's current transforms: x, y in pixels, z the mapped clip depth.
// A point on the eye plane (clip z 0) of a perspective view maps to the screen centre offsets.
void WorldToScreen(const Vector3& world, Vector3* screen);
// The inverse of WorldToScreen. A zero screen scale leaves that coordinate at the mapped offset.
void ScreenToWorld(const Vector3& screen, Vector3* world);
// The point where the pick ray through screen pixel (x, y) meets the horizontal plane at height h
// (the world transform becomes the background camera's world matrix). A ray parallel to the
// plane gives the ray's near point.
void ScreenToPlane(Vector3* out, float x, float y, float height);

// ------------------------------------------------------------------ start-up error texts

// The text of key in the built-in group "Errors" ("OutOfMemory", "InitializationFailed",
// "InvalidMode", "KeyBadDisplayMode"; group and key ignore case); any other group or key: the
// key itself (empty for null).
const char* GetErrorText(const char* group, const char* key);
