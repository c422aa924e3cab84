// The screen tile grid: square tiles of tx x ty pixels over the screen, each slot meant to hold one
// device texture with one tile of a pre-rendered background (colour in RGB, depth value in alpha).
//
// A background with depth is then drawn in two passes around the 3D objects:
//   Draw1 refreshes the textures of the visible tiles and draws each tile as one screen quad at
//     the device depth of the tile's farthest depth value, depth test off and depth writes on, so
//     every object drawn afterwards is in front of the whole background;
//   Draw2 redraws each tile marked by InvalidateRect (particle systems mark what they cover) once
//     per further depth value present in it, nearest last: an alpha test passes only the pixels of
//     that value and the quad lies at that value's depth, so nearer background pixels cover the
//     objects again.
// The grid also keeps the scroll offset and the scale from background pixels to screen pixels.
//
// Slots and their textures exist only after CreateSlots. The engine does not create them: while
// they are absent every background is drawn by the software path (the Background copies its
// colour and depth pictures into the locked back buffer and z-buffer every frame) and ResetTiles,
// InvalidateRect, Draw1 and Draw2 do nothing. CreateSlots exists for programs that draw
// backgrounds with the two passes (scripts call BkgDraw1 and BkgDraw2 around their objects).
#pragma once

#include <cstdint>
#include <vector>

#include "image/PixelConvert.h"

struct TileHeader {
    std::uint32_t lowest = 0;
    std::uint32_t highest = 0;
    std::uint32_t mask[8] = {}; // bit (d mod 32) of word d / 32: depth d occurs

    bool Has(std::uint32_t depth) const { return depth < 256 && (mask[depth / 32] >> (depth % 32)) & 1u; }
};

struct TileSlot {
    std::uint32_t texture = 0;
    int cachedX = 0, cachedY = 0; // the background tile the texture holds
    TileHeader header;
    bool marked = false; // Draw2 must redraw this slot
};

// What the passes need of the background they draw.
class TileSource {
public:
    virtual ~TileSource() = default;
    // Refreshes one slot with background tile (x, y); false when its texture cannot be written.
    virtual bool FillTile(TileSlot& slot, int x, int y) = 0;
    // The device depth (0..1) of a depth value 0..255.
    virtual float TileDepth(std::uint32_t value) const = 0;
};

class ScreenGrid {
public:
    // A tile position that never occurs: ResetTiles makes every slot refill.
    static constexpr int kNoTile = 0x40000000;

    ScreenGrid() = default;
    ~ScreenGrid();
    ScreenGrid(const ScreenGrid&) = delete;
    ScreenGrid& operator=(const ScreenGrid&) = delete;

    // Free, store the tile size, Resize. Always true.
    bool Init(int tileWidth, int tileHeight);
    // Screen size from the device (less the bottom band), slot counts, visible range. Slots that
    // existed are made again for the new counts.
    void Resize();
    // Releases the slots' textures and the slots; every field as after construction.
    void Free();
    // Makes slotsX x slotsY tile textures in a device format with 8 bits of alpha; false (and no
    // slots) when the device has no such format or a texture cannot be made.
    bool CreateSlots();
    // After a display-mode change: the textures are gone; makes them again when slots existed.
    void ReloadSlots();

    // The background rectangle shown on the screen (x1, y1 exclusive): scale and visible range.
    // An empty rectangle changes nothing.
    void SetViewport(int x0, int y0, int x1, int y1);
    void ResetTiles();
    // Marks the visible tiles under a screen rectangle for Draw2.
    void InvalidateRect(int x0, int y0, int x1, int y1);
    void Draw1(TileSource& source, int offsetX, int offsetY);
    void Draw2(const TileSource& source);

    bool HasSlots() const { return !slots_.empty(); }
    TileSlot* Slot(int x, int y);
    const PixelConverter* Converter() const { return converter_; }

    int screenW = 0;
    int screenH = 0;
    int tx = 0, ty = 0;
    int slotsX = 0, slotsY = 0;
    int firstX = 0, firstY = 0, endX = 0, endY = 0;
    int textureFormat = -1; // index in the device's texture formats; -1 without slots
    int offsetX = 0, offsetY = 0;
    float scaleX = 1.0f, scaleY = 1.0f;

private:
    template <typename Fn>
    void ForVisible(Fn fn);
    // The screen's height less the bottom band (bound to the screen).
    static int PictureHeight();
    void TileQuad(int x, int y, float out[4]) const;
    void DrawBottomBand() const;
    void RestoreStates() const;
    void ReleaseSlots();

    std::vector<TileSlot> slots_;
    bool slotsWanted_ = false;
    const PixelConverter* converter_ = nullptr;
    PixelConverterStorage converterStorage_;
};

// The engine's grid.
extern ScreenGrid screen;

// A bottom band asked for (a script's number), bound to a screen of that height: whole pixels
// (truncated), none for anything below 1 or no number at all, the whole screen at most.
int BoundBottomBand(double band, int screenHeight);
