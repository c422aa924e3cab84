/*
 * Serves the engine core's graphics requests by passing them on to the background, the tile grid,
 * the texture registry and the fonts, through a single object that adds no data members. The state
 * it works on lives in those globals and in two engine font slots, each paired with a flag that
 * tells whether the slot deletes its font. Images, texture sets and fonts made here go to the
 * caller as raw pointers and are not kept. The two methods that call the device directly do
 * nothing without one.
 */
#include "graphics/GraphicsSubsystem.h"

#include <memory>

#include "core/engine/Display.h"
#include "core/engine/GraphicsPort.h"
#include "core/engine/ScriptDraw.h"
#include "graphics/Background.h"
#include "graphics/BitmapFont.h"
#include "graphics/ImageLibrary.h"
#include "graphics/ScreenGrid.h"
#include "graphics/TextureRegistry.h"
#include "graphics/TextureSet.h"
#include "graphics/image/ImageCodecs.h"

BitmapFont* engineSmallFont = nullptr;
BitmapFont* engineMainFont = nullptr;

namespace {

// True only while the slot holds a font that it must delete; ReplaceFont and ForgetEngineFont
// change flag and pointer together.
bool smallOwned = false;
bool mainOwned = false;

// Deletes the old font only when the slot owns it and the new one differs, so setting the same
// font again just updates the flag. Each slot checks only itself, so a font may be owned through
// at most one of the two.
void ReplaceFont(BitmapFont*& slot, bool& owned, BitmapFont* font, bool nowOwned)
{
    if (owned && slot != font) delete slot;
    slot = font;
    owned = font && nowOwned;
}

class GraphicsResources final : public GraphicsPort {
public:
    bool EncodeScreenshot(Stream& stream, const ImageDesc& image, std::uint32_t bitsPerPixel) override
    {
        return WriteTGA(stream, image, 0, bitsPerPixel);
    }

    bool InitScreenGrid(int tileWidth, int tileHeight) override { return screen.Init(tileWidth, tileHeight); }
    void FreeScreenGrid() override { screen.Free(); }
    void OnWindowResized() override
    {
        screen.Resize();
        background.cs.Apply(renderDevice);
    }

    void InitBackground(float scale) override { background.Init(scale); }
    void FreeBackground() override { background.Free(); }

    std::uint32_t ClearColor() override { return background.clearColor; }
    bool HasFullScreenBitmap() override { return fullScreenBitmap.image != nullptr; }
    bool SoftwareBackground() override { return softwareBackground; }
    bool TilesLoaded() override { return background.HasTiles(); }
    bool HasBitmap() override { return background.bitmap != nullptr; }
    bool HasDepthImage() override { return background.zBuf != nullptr; }

    void PrepareView() override
    {
        background.ApplyViewport();
        background.UpdateCameraAspect();
        background.cs.Apply(renderDevice);
    }

    void BlitBeforeScene() override
    {
        RDevice* d = renderDevice;
        if (!d) return;
        // A full-screen bitmap takes the place of the software background: this branch returns
        // even when the back buffer cannot be locked. The buffer is filled with 0 first because
        // the picture may not cover it.
        if (const ImageDesc* image = fullScreenBitmap.image) {
            ImageDesc back;
            if (!d->LockBack(&back, true)) return;
            FillBitmapRect(back, 0, 0, static_cast<int>(back.width), static_cast<int>(back.height), 0);
            // Centres the picture: 640x480 on an 800x600 screen lands at (80, 60). The casts keep
            // the difference signed, so a picture 1024 wide starts at -112 and is cut on both
            // sides.
            const int x = (static_cast<int>(d->width) - static_cast<int>(image->width)) / 2;
            const int y = (static_cast<int>(d->height) - static_cast<int>(image->height)) / 2;
            BlitBitmap(back, *image, x, y);
            d->UnlockBack();
            return;
        }
        background.DrawSoftware();
    }

    void DrawMargins() override { background.DrawMargins(); }
    void DrawScreenFade() override { background.DrawScreenFade(); }
    void UpdateGammaAndFade() override
    {
        background.UpdateGamma();
        background.UpdateScreenFade();
    }
    void CollectTextures() override { textureRegistry.Collect(); }

    void* NewImage(const char* name) override
    {
        auto* image = new NamedImage;
        image->Load(name);
        return image;
    }
    std::uint32_t ImageTexture(void* image) override
    {
        const NamedImage* n = static_cast<NamedImage*>(image);
        return n && n->texture ? n->texture->handle : 0;
    }
    // The pointer must come from NewImage, since the cast back from void* checks nothing.
    void ReleaseImage(void* image) override { delete static_cast<NamedImage*>(image); }

    BitmapFont* SmallFont() override { return engineSmallFont; }
    float TextWidth(BitmapFont* font, const char* text, float spacing) override
    {
        return font ? font->TextWidth(spacing, text) : 0.0f;
    }
    float FontHeight(BitmapFont* font) override { return font ? font->Height() : 0.0f; }

    int TextureCount() override { return textureRegistry.Count(); }
    void ReloadDeviceResources() override
    {
        // Every font, the engine's two and those scripts and windows made.
        BitmapFont::ReloadAllAfterDeviceReset();
        // Queued first, so that the load call after it finds these textures among the pending
        // ones.
        textureRegistry.QueueAllForReload();
        LoadPendingRegistryTextures();
        screen.ReloadSlots();
        screen.ResetTiles();
    }
    void ClearTextures() override
    {
        FreeEngineFonts();
        textureRegistry.Clear();
    }
    void InitGamma() override
    {
        background.SetGamma(-1.0f, -1.0f);
        background.SetGamma(0.0f, 0.0f);
        background.UpdateGamma();
    }
    void ApplyGamma() override { background.ApplyGamma(); }

    Matrix43& CameraWorld() override { return background.cs.world; }
    void SetFullViewport() override
    {
        if (renderDevice && renderDevice->adapter)
            renderDevice->SetViewport(RViewport{0, 0, renderDevice->width, renderDevice->height, 0.0f, 1.0f});
    }
    // Puts the background's own viewport, aspect and camera back after SetFullViewport, in the
    // same order as PrepareView.
    void RestoreCamera() override
    {
        background.ApplyViewport();
        background.UpdateCameraAspect();
        background.cs.Apply(renderDevice);
    }
    DisplayPictureRect PictureRect() override
    {
        DisplayPictureRect r;
        r.left = background.cs.left;
        r.top = background.cs.top;
        r.right = background.cs.right;
        r.bottom = background.cs.bottom;
        r.dwnMargin = background.dwnMargin;
        return r;
    }

    void LoadPendingTextures() override { LoadPendingRegistryTextures(); }
    TextureSet* NewTextureSet(const char* names) override
    {
        auto* set = new TextureSet;
        if (names) set->Load(names);
        return set;
    }
    BitmapFont* NewFont(const char* bitmaps, const char* characters) override
    {
        // The unique_ptr destroys the font if Load is left by an exception; otherwise the caller
        // receives it and must destroy it.
        auto font = std::make_unique<BitmapFont>();
        font->Load(bitmaps, characters);
        return font.release();
    }
    // The scaling and printing calls need a font, unlike TextWidth and FontHeight, which answer 0
    // for null.
    float FontScaleX(BitmapFont* font, float scale) override { return font->ScaleX(scale); }
    float FontScaleY(BitmapFont* font, float scale) override { return font->ScaleY(scale); }
    void FontPrint(BitmapFont* font, const Vector3& pen, float spacing, std::uint32_t colour, const char* text) override
    {
        font->Print(pen.x, pen.y, pen.z, spacing, colour, text);
    }
    void FontPrintWide(BitmapFont* font, const Vector3& pen, float spacing, std::uint32_t colour,
                       const char16_t* text) override
    {
        font->PrintWide(pen.x, pen.y, pen.z, spacing, colour, text);
    }
};

GraphicsResources resources;

} // namespace

void SetEngineSmallFont(BitmapFont* font, bool owned) { ReplaceFont(engineSmallFont, smallOwned, font, owned); }
void SetEngineMainFont(BitmapFont* font, bool owned) { ReplaceFont(engineMainFont, mainOwned, font, owned); }

// Only clears the slots and deletes nothing, because the font is already on its way out. Both are
// tested, since one font can fill both.
void ForgetEngineFont(const BitmapFont* font)
{
    if (font && font == engineSmallFont) {
        engineSmallFont = nullptr;
        smallOwned = false;
    }
    if (font && font == engineMainFont) {
        engineMainFont = nullptr;
        mainOwned = false;
    }
}

// Null differs from any font held, so an owned font is deleted while one that is not owned is
// merely forgotten; a second call finds empty slots.
void FreeEngineFonts()
{
    SetEngineSmallFont(nullptr, false);
    SetEngineMainFont(nullptr, false);
}

GraphicsPort& GraphicsSubsystem() { return resources; }
