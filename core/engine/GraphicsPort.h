// The port of the graphics resources: what the engine's start-up, frame loop, display front end
// and script drawing need of the Background (its camera, margins, clear colour, gamma and screen
// fade), the screen tile grid, the texture registry, named images and the fonts.
//
// Like every port, one abstract class with do-nothing defaults (false, null or 0 results), so the
// engine runs on its own: a bare window with the scripts' drawing, the console and screenshots.
// The program's entry installs the graphics subsystem's object (SetGraphicsPort); the installed
// object is not owned, and null restores the default.
#pragma once

#include <cstdint>

#include "core/math/Matrix.h"

class BitmapFont;
class Stream;
class TextureSet;
struct ImageDesc;

// The picture rectangle of the background camera and the bottom band it does not cover.
struct DisplayPictureRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t dwnMargin = 0;
};

// The Background (its camera, margins, clear colour, gamma and screen fade), the screen tile
// grid, the texture registry, named images and the engine's small font.
class GraphicsPort {
public:
    virtual ~GraphicsPort() = default;

    // Screen tile grid: ScreenGrid::Init (64 x 64 tiles) at start-up; false is fatal.
    virtual bool InitScreenGrid(int tileWidth, int tileHeight);
    virtual void FreeScreenGrid() {}
    // The window's client area changed size: ScreenGrid::Resize and BackgroundCamera::Apply of
    // the Background's camera.
    virtual void OnWindowResized() {}

    // Background::Init (GameConfigure) and Background::Free (EngineShutdown).
    virtual void InitBackground(float /*scale*/) {}
    virtual void FreeBackground() {}

    // What the frame's clear depends on.
    virtual std::uint32_t ClearColor() { return 0xff000000u; }
    virtual bool HasFullScreenBitmap() { return false; } // SetBkgBitmap
    virtual bool SoftwareBackground() { return false; }  // softwareBackground
    virtual bool TilesLoaded() { return false; }         // tiled data is loaded
    virtual bool HasBitmap() { return false; }           // the Background's picture
    virtual bool HasDepthImage() { return false; }       // the Background's z-buffer picture

    // Before the scene: ApplyViewport, UpdateCameraAspect and BackgroundCamera::Apply.
    virtual void PrepareView() {}
    // Before the scene: the software copies into the locked back buffer and z-buffer (the
    // full-screen bitmap centred, or the Background's picture and depth).
    virtual void BlitBeforeScene() {}
    // Inside the HUD pass of a frame with an active location: margins and screen fade.
    virtual void DrawMargins() {}
    virtual void DrawScreenFade() {}
    // Once per frame: Background::UpdateGamma and Background::UpdateScreenFade.
    virtual void UpdateGammaAndFade() {}
    // Once per frame: TextureRegistry::Collect.
    virtual void CollectTextures() {}

    // Named images (NewImage): an opaque handle, its device texture (0: none) and its release.
    virtual void* NewImage(const char* /*name*/) { return nullptr; }
    virtual std::uint32_t ImageTexture(void* /*image*/) { return 0; }
    virtual void ReleaseImage(void* /*image*/) {}

    // The display front end: the number of registry textures (a mode change with many shows the
    // loading screen); after a mode change that dropped the device's textures, every texture,
    // font page and tile texture made again; at release, the registry emptied; after a mode
    // opened at start-up, the gamma ramp built and applied; after a run-time change, applied again.
    virtual int TextureCount() { return 0; }
    virtual void ReloadDeviceResources() {}
    virtual void ClearTextures() {}
    virtual void InitGamma() {}
    virtual void ApplyGamma() {}

    // The engine's small font (CreateCFontSmall / AssignCFontSmall); null when none.
    virtual BitmapFont* SmallFont() { return nullptr; }
    virtual float TextWidth(BitmapFont* /*font*/, const char* /*text*/, float /*spacing*/) { return 0.0f; }
    virtual float FontHeight(BitmapFont* /*font*/) { return 0.0f; }

    // The Background's 3D view, as the drawing code sees it. The defaults keep a world matrix of
    // their own (identity), use the whole screen as viewport and picture, and have no camera to
    // restore beyond the full viewport.
    virtual Matrix43& CameraWorld();          // the background camera's world matrix
    virtual void SetFullViewport();           // the viewport over the whole screen
    virtual void RestoreCamera();             // EndHUD: the Background's viewport and transforms
    virtual DisplayPictureRect PictureRect(); // the picture rectangle and the bottom band

    // What script drawing needs of the resources: pending texture loads, new texture sets
    // (reference count 1, loaded from names when not null) and bitmap fonts (from their images and
    // character list), the font's design-resolution scaling of a requested scale, and drawing text
    // (data, never a format) at the pen position with extra spacing and colour.
    virtual void LoadPendingTextures() {}
    virtual TextureSet* NewTextureSet(const char* /*names*/) { return nullptr; }
    virtual BitmapFont* NewFont(const char* /*bitmaps*/, const char* /*characters*/) { return nullptr; }
    virtual float FontScaleX(BitmapFont* /*font*/, float scale) { return scale; }
    virtual float FontScaleY(BitmapFont* /*font*/, float scale) { return scale; }
    virtual void FontPrint(BitmapFont* /*font*/, const Vector3& /*pen*/, float /*spacing*/, std::uint32_t /*colour*/,
                           const char* /*text*/)
    {}
    virtual void FontPrintWide(BitmapFont* /*font*/, const Vector3& /*pen*/, float /*spacing*/,
                               std::uint32_t /*colour*/, const char16_t* /*text*/)
    {}

    // Screenshots: encodes the locked back buffer (its pixels of the given bits per pixel) into
    // the stream as a TGA file; false when it cannot. The default has no image codecs: it says
    // so on the trace log and writes nothing.
    virtual bool EncodeScreenshot(Stream& stream, const ImageDesc& image, std::uint32_t bitsPerPixel);
};

namespace ports {
GraphicsPort& Graphics();
void SetGraphicsPort(GraphicsPort* port);
} // namespace ports
