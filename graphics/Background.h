// The Background: everything drawn behind and around the 3D view.
//
// - A pre-rendered picture with one depth value per pixel: a colour bitmap with an 8-bit depth
//   image ("gradient"), or a tiled background file carrying both (graphics/TiledBackground.h),
//   with further backgrounds stacked below it ("addbkg", "bkgpos").
// - Its camera `cs`, which is also the main 3D camera of the game (the game camera writes into it).
// - The depth tables that turn the picture's depth values into device depths (zTable, for the tile
//   passes) and into raw z-buffer words (zValues, for the software path that copies colour and
//   depth into the locked back buffer and z-buffer every frame).
// - The screen margins of the 3D view, the bottom band, the clear colour, the gamma ramp and a
//   full-screen colour fade.
//
// Description files are text in the GetToken syntax, one keyword per line (keywords are compared
// exactly):
//     trn <location>                load that location instead of a picture
//     background [-h] <file>        a tiled file (built from data_src\...tga and ..._g.tga when
//                                   missing; -h keeps full-precision depth)
//     bitmap <file>                 the colour picture (RDS, BMP or TGA)
//     gradient <file>               its depth picture, 8-bit palette indices
//     sx <n>, sy <n>                picture size
//     camera ... end                the camera block (see graphics/BackgroundCamera.h; "parallel"
//                                   switches to rx, ry, gb, gf, cb, cf)
//     origin <x y z>, scale <s>, adjustfcp <d>
//     addbkg <file>                 a stacked sub-background (at most 100, nested at most 8 deep)
//     bkgpos <n>                    place background n (0 itself, 1.. the subs) below the previous
//                                   one (at most 1024)
// Every fault throws the engine's error with a message naming the keyword or token, the file and
// the line (fatal, unless a script's load answers it), and so does a picture of no size (no sx and
// sy, and no bitmap to take them from: an empty file). The picture is then left empty, as after
// Free, never half read, and the camera and mode stay as they were before the load. Paths in description files are read
// only from inside the game and save directories.
//
// One global instance, `background`; sub-backgrounds are owned by their parent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/engine/Gamma.h"
#include "core/engine/LocationsPort.h"
#include "graphics/BackgroundCamera.h"
#include "graphics/Bitmap.h"
#include "graphics/ScreenGrid.h"
#include "graphics/TiledBackground.h"

class Background;

// What the Background needs of the locations above it (a description file's "trn", the margins
// switching the current location on and off) goes through the locations port
// (core/engine/LocationsPort.h).

struct BackgroundPlace {
    int x = 0, y = 0;         // composite-picture pixels
    int tileX = 0, tileY = 0; // the same position in tiles
    Background* background = nullptr;
};

// A small picture drawn into the background (an animation frame), in the format of what it is
// drawn into, with its depth picture in the z-buffer format when the software path draws it.
struct AnimFrame {
    ImageBlock image;
    ImageBlock depth;
};

// The gamma ramp and its five parameters (0 and 1 are those of the script function Gamma), each of
// which can fade toward a target.
struct GammaController {
    GammaRamp ramp{};
    float current[5] = {};
    float target[5] = {};
    float speed[5] = {}; // change per second; 0 while not fading
    bool dirty = false;

    // One fade step of frameTime seconds.
    void Update(double frameTime);
    // index outside 0..4, or value equal to the current one: nothing. time > 0: fade there;
    // otherwise set at once.
    void SetTarget(int index, float value, float time);
    // The ramp from the current parameters, when dirty.
    void Rebuild();
};

// Set once a background is drawn by the software path (no tile textures); never cleared.
extern bool softwareBackground;

class Background : public TileSource {
public:
    static constexpr int kMaxSubs = 100;
    static constexpr int kMaxPlaces = 1024;
    static constexpr int kMaxNesting = 8;

    Background();
    ~Background() override;
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    // ---------------------------------------------------------------- life (Background.cpp)
    // Free; the full-screen camera with the scale, applied; location mode.
    void Init(float scale);
    // Frees the picture, tiles, dirty map and sub-backgrounds; keeps the camera, margins, gamma,
    // fade and clear colour.
    void Free();
    // Reads a description file and prepares the picture for drawing (see the header comment). On
    // a fault nothing of the file stays: the picture is freed, the camera and the mode are those
    // from before, and a later Load of the same name reads it again.
    void Load(const char* path);

    // ---------------------------------------------------------------- margins (BackgroundView.cpp)
    void SetMarginLeft(int n);
    void SetMarginRight(int n);
    void SetMarginTop(int n);
    void SetMarginBottom(int n);
    // The device viewport to the inner rectangle, the screen mapping back to the whole screen.
    void ApplyViewport();
    // The camera's field of view and aspect from the viewport.
    void UpdateCameraAspect();
    // A screen pixel in the inner rectangle to full-screen view coordinates (clamped), and back.
    void ScreenToView(int x, int y, int* vx, int* vy) const;
    void ViewToScreen(int vx, int vy, int* x, int* y) const;
    // The inner rectangle in 2D drawing coordinates (y up): left, top, right, bottom; and its size.
    void GetViewportRect(int rect[4], int size[2]) const;
    // Paints the margins black (inside 2D drawing).
    void DrawMargins() const;

    // ---------------------------------------------------------------- gamma and fade
    void UpdateGamma();
    void FadeGamma(int index, float value, float time) { gamma.SetTarget(index, value, time); }
    void SetGamma(float p0, float p1);
    void ApplyGamma();
    void StartScreenFade(std::uint32_t colour, float time);
    void UpdateScreenFade();
    void DrawScreenFade() const;

    // ---------------------------------------------------------------- depth (BackgroundDepth.cpp)
    bool ComputeDepthTable();
    bool CalibrateDepth();
    // Copies the visible part of the picture (or of the depth picture) into a locked surface.
    void BlitBitmap(ImageDesc& target) const;
    void BlitDepth(ImageDesc& target) const;
    // The software path of one frame: the pictures of every placement into the locked back
    // buffer and z-buffer.
    void DrawSoftware();

    // ---------------------------------------------------------------- tiles (BackgroundTiles.cpp)
    std::uint8_t* GetTileRecord(int x, int y);
    bool FillTile(TileSlot& slot, int x, int y) override;
    float TileDepth(std::uint32_t value) const override { return zTable[value & 0xffu]; }
    // An animation frame for background pixel (x, y) (the loading faults of LoadBitmapFile), and
    // drawing it into the picture.
    AnimFrame LoadAnimFrame(const char* path, int x, int y);
    void DrawAnimFrame(const AnimFrame& frame, int x, int y);

    // ---------------------------------------------------------------- state
    ImageBlock bitmap; // colour picture in the display format
    ImageBlock zBuf;   // depth picture: palette indices as loaded, z-buffer words after
    BackgroundCamera cs;
    float depthRange = 0.0f;
    PixelFormat zFormat;
    std::uint32_t zValues[256] = {};
    float zTable[256] = {};
    TiledBackground tiles;
    std::vector<std::uint8_t> tileDirty; // gridX x gridY
    std::string descPath;
    std::uint32_t clearColor = 0;
    int originX = 0, originY = 0;
    std::vector<std::unique_ptr<Background>> subs;
    int width = 0, height = 0; // picture size (tiled file, else the bitmap)
    int gridX = 0, gridY = 0;
    std::vector<BackgroundPlace> places;
    int dwnMargin = 0;
    int marginLeft = 0, marginRight = 0, marginTop = 0, marginBottom = 0;
    int marginsV = 0, marginsH = 0;
    bool hasHeight = true, hasWidth = true, viewValid = true;
    bool locationMode = false;
    GammaController gamma;
    std::uint32_t fadeColor = 0, fadeFrom = 0, fadeTo = 0;
    float fadeSpeed = 0.0f, fadeProgress = 0.0f;

    bool HasTiles() const { return !tiles.records.empty(); }

private:
    struct LoadState;
    void LoadNested(const char* path, int depth);
    void ReadLine(class BkgTextReader& reader, LoadState& state);
    void ReadTiled(class BkgTextReader& reader, LoadState& state);
    void ReadCameraBlock(class BkgTextReader& reader, LoadState& state);
    void AddPlace(class BkgTextReader& reader, int n);
    void PreparePicture(const LoadState& state);
    void PrepareSoftwarePath();
    void BuildImagesFromTiles();
    void SetHorizontalMargin(int* margin, int n, bool left);
    void SetVerticalMargin(int* margin, int n);
    void AfterMarginChange();
    void CopyPicture(const ImageDesc& picture, ImageDesc& target) const;
};

// The engine's background.
extern Background background;

// The full-screen bitmap that replaces the background while it is set (script SetBkgBitmap), and
// its origin. Not owned: the script value keeps it alive.
struct FullScreenBitmap {
    const ImageDesc* image = nullptr;
    int x = 0, y = 0;
};
extern FullScreenBitmap fullScreenBitmap;
