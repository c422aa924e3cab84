// What the engine's start-up, frame loop and shutdown need of the subsystems built above the
// engine core (graphics resources, sound, locations, game objects, effects, GUI, game flow and the
// script API).
//
// The engine core may not include their headers, so each subsystem is reached through one small
// interface here. Every operation has a do-nothing default (false, null or 0 results), so the
// engine runs on its own: a bare window with the scripts' drawing, the console and screenshots.
// A subsystem derives from its interface, overrides what it offers and installs an instance
// with the matching Set...Services call (the program's entry installs them before EngineInit).
// The installed object is not owned; null restores the default.
#pragma once

#include <cstdint>
#include <memory>

#include "core/math/Matrix.h"

class BitmapFont;
class Stream;
class TextureSet;
struct ImageDesc;
namespace platform {
class Window;
}

// The picture rectangle of the background camera and the bottom band it does not cover.
struct DisplayPictureRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t dwnMargin = 0;
};

// ------------------------------------------------------------------ graphics resources
// The Background (its camera, margins, clear colour, gamma and screen fade), the screen tile
// grid, the texture registry, named images and the engine's small font.
class GraphicsServices {
public:
    virtual ~GraphicsServices() = default;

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

// ------------------------------------------------------------------ sound and video
// A video player (the AVI player): opens a file, starts playing (with or without its sound) into a
// screen rectangle, draws one frame per call while the video lasts, and stops.
class MoviePlayer {
public:
    virtual ~MoviePlayer() = default;
    virtual bool Open(const char* file) = 0;
    virtual bool Start(bool sound, int x, int y, int width, int height) = 0;
    // Draws the next frame when it is due; false once the video has ended.
    virtual bool DrawFrame() = 0;
    virtual void Stop() = 0;
    virtual void Close() = 0;
};

class SoundServices {
public:
    virtual ~SoundServices() = default;
    // The positional sound system (SoundSystem::Init, Update, Shutdown).
    virtual void InitPositional() {}
    virtual void UpdatePositional() {}
    virtual void ShutdownPositional() {}
    // The 2D sound manager (SndInit with the main window, SndUpdate, SndShutdown).
    virtual void Init2D(platform::Window* /*window*/) {}
    virtual void Update2D() {}
    virtual void Shutdown2D() {}
    // Closes the current video player, when there is one.
    virtual void CloseVideo() {}
    // A new video player; null when video is not available.
    virtual std::unique_ptr<MoviePlayer> NewMoviePlayer() { return nullptr; }
};

// ------------------------------------------------------------------ locations and navigation
class LocationServices {
public:
    virtual ~LocationServices() = default;
    // The shared path buffers of the walk-area search (two at engine start, one by the game).
    virtual void CreatePathBuffers() {}
    virtual void FreePathBuffers() {}
    virtual void CreateSearchBuffer() {}
    virtual void FreeSearchBuffer() {}
    // The walking-point arrow meshes and the collision-solid script functions.
    virtual void LoadWalkPointModels(const char* /*file*/, const char* /*activeFile*/) {}
    virtual void FreeWalkPointModels() {}
    virtual void RegisterCDOBindings() {}

    // The active location of the game (Game's active-location pointer).
    virtual bool HasActiveLocation() { return false; }
    // Location::UpdateEffects of the active location (once per logic tick).
    virtual void TickActiveLocation() {}
    // Location::Render of the active location.
    virtual void RenderActiveLocation() {}
    // Location::DrawEditorInfo of the active location (inside the HUD pass).
    virtual void DrawEditorInfo() {}
    // The active location is rendering a save thumbnail.
    virtual bool RenderingThumbnail() { return false; }
    // The collision-solid editor of the script frame hooks, while its mode is on: one editor
    // frame (with its save and reload keys), and its drawing after the background or game view.
    virtual void UpdateSolidEditor() {}
    virtual void DrawSolidEditor() {}
};

// ------------------------------------------------------------------ game objects
class ObjectServices {
public:
    virtual ~ObjectServices() = default;
    // The game's Cal3D model cache: created empty by GameConfigure, cleared and deleted by
    // GameShutdown.
    virtual void InitModelCache() {}
    virtual void FreeModelCache() {}
};

// ------------------------------------------------------------------ visual effects
class EffectServices {
public:
    virtual ~EffectServices() = default;
    // The cloth script functions (EngineInit).
    virtual void RegisterClothBindings() {}
    // Per frame while effects are enabled: UpdateParticleEffects, then the current snow and rain.
    virtual void UpdateFrame() {}
    // Fills the vertex buffers of the particle systems (the script's first background pass).
    virtual void FillParticleBuffers() {}
};

// ------------------------------------------------------------------ GUI
class GuiServices {
public:
    virtual ~GuiServices() = default;
    virtual void Setup() {}  // GuiManager::Setup
    virtual void Update() {} // GuiManager::Update (input to the windows)
    virtual void Render() {} // GuiManager::Render (inside the HUD pass)
    virtual void Clear() {}  // GuiManager::Clear
    // The cursor window's image of that name shown (SetCursorImage); ClearCursorImage with no name
    // hides every cursor image.
    virtual void SetCursorImage(const char* /*name*/) {}
    virtual void ClearCursorImage() {}
    // Replaces the info memo's text (null: empty).
    virtual void SetInfoText(const char* /*text*/) {}
    // The mouse carries an item (the cursor window is then not drawn).
    virtual bool MouseCarriesItem() { return false; }
    // Draws the cursor window (GuiWindow::Render).
    virtual void RenderCursorWindow() {}
    // Draws a window (a progress bar's background); window is the GUI's own object.
    virtual void RenderWindow(void* /*window*/) {}
    // A full-screen picture window (loading screen) of the given size, drawn and deleted.
    virtual void* CreatePictureWindow(const char* /*image*/, int /*width*/, int /*height*/) { return nullptr; }
    virtual void DeleteWindow(void* /*window*/) {}
};

// ------------------------------------------------------------------ game flow and saves
class GameServices {
public:
    virtual ~GameServices() = default;
    virtual void LoadRules() {}  // Game::LoadRules (the rules file, light limits)
    virtual void Update() {}     // Game::Update (once per frame)
    virtual void Shutdown() {}   // Game::Shutdown
    virtual void FreeQuests() {} // QuestList::FreeAll
};

// ------------------------------------------------------------------ script API
class ScriptApiServices {
public:
    virtual ~ScriptApiServices() = default;
    // RegisterGameScriptFunctions (once, from GameConfigure, after the method registry).
    virtual void RegisterGameFunctions() {}
    // Clears the face and balloon image libraries and the model-layer library (GameShutdown).
    virtual void ClearLibraries() {}
};

// ------------------------------------------------------------------ access
namespace services {
GraphicsServices& Graphics();
SoundServices& Sound();
LocationServices& Locations();
ObjectServices& Objects();
EffectServices& Effects();
GuiServices& Gui();
GameServices& GameFlow();
ScriptApiServices& ScriptApi();

void SetGraphics(GraphicsServices* s);
void SetSound(SoundServices* s);
void SetLocations(LocationServices* s);
void SetObjects(ObjectServices* s);
void SetEffects(EffectServices* s);
void SetGui(GuiServices* s);
void SetGameFlow(GameServices* s);
void SetScriptApi(ScriptApiServices* s);
// Every interface back to its default.
void ResetAll();
} // namespace services
