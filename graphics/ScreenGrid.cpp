/*
 * Covers the picture with a grid of tile textures that a TileSource fills, and draws them in depth
 * layers. Resize works out the grid size, CreateSlots makes the textures, and SetViewport chooses
 * the scale and the visible tile range. Draw1 stores the offset, clears the marks, has the visible
 * slots filled and draws each tile's lowest layer. InvalidateRect then marks the tiles under a
 * screen rectangle, using that offset, and Draw2 adds the higher layers of the marked tiles, so
 * the three have to run in this order.
 */
#include "graphics/ScreenGrid.h"

#include <algorithm>
#include <cstring>

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "graphics/BackgroundCamera.h"
#include "graphics/Bitmap.h"

ScreenGrid screen;

namespace {

// Division rounding up, for any signs of a and a positive b.
int CeilDiv(int a, int b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }
// The first tile of a range: the truncated quotient, less 1 for a negative position (so -64 with
// tiles of 64 gives -2: one spare tile on the left of a range that starts on a tile edge).
int FirstTile(int a, int b) { return a < 0 ? a / b - 1 : a / b; }
// The non-negative remainder.
int Wrap(int a, int n) { return ((a % n) + n) % n; }

void SetPointFilters(RDevice* d)
{
    d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
    d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
    d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_POINT);
}

} // namespace

int BoundBottomBand(double band, int screenHeight)
{
    const int height = std::max(screenHeight, 0);
    // Both limits are tested before the cast, because converting a double outside the int range is
    // undefined. With a height of 768, 0.9 gives 0, 600.7 gives 600 and 1e12 gives 768.
    if (!(band >= 1.0)) return 0; // also NaN
    if (band >= static_cast<double>(height)) return height;
    return static_cast<int>(band);
}

int ScreenGrid::PictureHeight()
{
    const int height = GetScreenHeight();
    return height - BoundBottomBand(BackgroundCamera::BottomBand(), height);
}

ScreenGrid::~ScreenGrid()
{
    // Static destruction runs after the device is gone: nothing to give back to it.
    slots_.clear();
}

bool ScreenGrid::Init(int tileWidth, int tileHeight)
{
    // Free also clears slotsWanted_, so the Resize below only computes sizes; the textures wait
    // for CreateSlots.
    Free();
    tx = tileWidth > 0 ? tileWidth : 64;
    ty = tileHeight > 0 ? tileHeight : 64;
    Resize();
    return true;
}

void ScreenGrid::Resize()
{
    if (tx <= 0 || ty <= 0) return;
    screenW = GetScreenWidth();
    screenH = std::max(PictureHeight(), 0);
    const int oldX = slotsX, oldY = slotsY;
    // Room for a viewport twice the screen size, with 2 spare tiles for partly visible edges: 800
    // pixels and tiles of 64 give 1600 / 64 = 25, plus 2 = 27 columns.
    slotsX = CeilDiv(2 * screenW, tx) + 2;
    slotsY = CeilDiv(2 * screenH, ty) + 2;
    endX = firstX + slotsX;
    endY = firstY + slotsY;
    // An unchanged grid keeps its textures and the tiles cached in them.
    if (slotsWanted_ && (oldX != slotsX || oldY != slotsY)) {
        ReleaseSlots();
        CreateSlots();
    }
}

void ScreenGrid::ReleaseSlots()
{
    for (TileSlot& s : slots_)
        if (s.texture && renderDevice) renderDevice->ReleaseTexture(s.texture);
    slots_.clear();
    textureFormat = -1;
    converter_ = nullptr;
}

void ScreenGrid::Free()
{
    ReleaseSlots();
    slotsWanted_ = false;
    screenW = screenH = tx = ty = slotsX = slotsY = 0;
    firstX = firstY = endX = endY = 0;
    offsetX = offsetY = 0;
    scaleX = scaleY = 1.0f;
}

bool ScreenGrid::CreateSlots()
{
    ReleaseSlots();
    // Set before the checks that can fail, so ReloadSlots, or a Resize that changes the grid,
    // tries again after a failure.
    slotsWanted_ = true;
    RDevice* d = renderDevice;
    if (!d || !d->textureFormats || slotsX <= 0 || slotsY <= 0) return false;
    const PixelFormat argb = pixel_formats::A8R8G8B8();
    int format = -1;
    for (std::uint32_t i = 0; i < d->textureFormatCount && i < kRDeviceMaxTextureFormats; ++i) {
        const PixelFormat& f = d->textureFormats[i];
        // The first direct format with 8 alpha bits is taken, and an exact A8R8G8B8 replaces it if
        // one follows. Draw2 compares alpha with layer numbers up to 255, so fewer alpha bits
        // could not tell the layers apart.
        if (f.kind == kPixelDirect && f.alpha.bits == 8 && (format < 0 || f == argb)) format = static_cast<int>(i);
    }
    if (format < 0) return false;
    converter_ = GeneratePixelConverter(d->textureFormats[format], argb, nullptr, converterStorage_);
    ImageBlock blank(AllocateImage(argb, static_cast<std::uint32_t>(tx), static_cast<std::uint32_t>(ty), 1));
    if (!converter_ || !blank) return false;
    std::memset(blank->levels[0].pixels, 0, static_cast<std::size_t>(blank->levels[0].pitch) * blank->height);
    slots_.resize(static_cast<std::size_t>(slotsX) * static_cast<std::size_t>(slotsY));
    for (TileSlot& s : slots_) {
        s.texture = d->CreateTexture(0, *blank, format, RDEVICE_TEXTURE_DYNAMIC);
        s.cachedX = s.cachedY = kNoTile;
        // One failed texture gives up the whole grid. The slots are thus either complete or empty,
        // and the other methods need to test only for empty.
        if (s.texture == 0) {
            ReleaseSlots();
            return false;
        }
    }
    textureFormat = format;
    return true;
}

void ScreenGrid::ReloadSlots()
{
    // The device dropped every texture with the old mode: forget the handles, then make them again.
    for (TileSlot& s : slots_) s.texture = 0;
    slots_.clear();
    textureFormat = -1;
    converter_ = nullptr;
    Resize();
    // Resize has made the slots already if the grid size changed; this call covers an unchanged
    // size. CreateSlots releases what exists first, so running both leaks nothing.
    if (slotsWanted_) CreateSlots();
}

TileSlot* ScreenGrid::Slot(int x, int y)
{
    if (slots_.empty()) return nullptr;
    // Tiles map to slots by remainder, so scrolling by one tile leaves the others in their
    // textures. With 27 columns, tile 27 uses column 0 and tile -1 uses column 26. The pointer is
    // good only until the slots are rebuilt.
    return &slots_[static_cast<std::size_t>(Wrap(y, slotsY)) * static_cast<std::size_t>(slotsX) +
                   static_cast<std::size_t>(Wrap(x, slotsX))];
}

void ScreenGrid::SetViewport(int x0, int y0, int x1, int y1)
{
    if (x1 == x0 || y1 == y0 || tx <= 0 || ty <= 0) return;
    // The scale is screen pixels per viewport pixel: a viewport 1600 wide on an 800-pixel screen
    // gives 0.5.
    scaleX = static_cast<float>(GetScreenWidth()) / static_cast<float>(x1 - x0);
    scaleY = static_cast<float>(PictureHeight()) / static_cast<float>(y1 - y0);
    firstX = FirstTile(x0, tx);
    firstY = FirstTile(y0, ty);
    // The end is exclusive. For x from 100 to 900 and tiles of 64, firstX is 1 and endX is 15, so
    // tiles 1 to 14 are visible.
    endX = CeilDiv(x1, tx);
    endY = CeilDiv(y1, ty);
}

void ScreenGrid::ResetTiles()
{
    // Leaves each slot claiming no tile, as after CreateSlots, but keeps the textures.
    for (TileSlot& s : slots_) s.cachedX = s.cachedY = kNoTile;
}

template <typename Fn>
void ScreenGrid::ForVisible(Fn fn)
{
    if (slots_.empty()) return;
    // More visible tiles than slots would make two tiles share a texture in one frame.
    const int lastY = std::min(endY, firstY + slotsY), lastX = std::min(endX, firstX + slotsX);
    for (int y = firstY; y < lastY; ++y)
        for (int x = firstX; x < lastX; ++x) fn(*Slot(x, y), x, y);
}

void ScreenGrid::InvalidateRect(int x0, int y0, int x1, int y1)
{
    // A band over the whole screen leaves no picture (scale 0): nothing of it to redraw.
    if (slots_.empty() || !(scaleX > 0.0f) || !(scaleY > 0.0f)) return;
    // The inverse of TileQuad's mapping. At scale 0.5 and offset 10, screen x 100 becomes 200 - 10
    // = 190, and TileQuad's formula takes 190 back to 95 + 5 = 100.
    const int bx0 = static_cast<int>(static_cast<float>(x0) / scaleX - static_cast<float>(offsetX));
    const int bx1 = static_cast<int>(static_cast<float>(x1) / scaleX - static_cast<float>(offsetX));
    const int by0 = static_cast<int>(static_cast<float>(y0) / scaleY - static_cast<float>(offsetY));
    const int by1 = static_cast<int>(static_cast<float>(y1) / scaleY - static_cast<float>(offsetY));
    // Clamping to the visible range matters because Slot wraps its indices: a tile outside the
    // range would mark the slot of a different, visible tile.
    const int startX = std::max(FirstTile(bx0, tx), firstX), stopX = std::min(CeilDiv(bx1, tx), endX);
    const int startY = std::max(FirstTile(by0, ty), firstY), stopY = std::min(CeilDiv(by1, ty), endY);
    for (int y = startY; y < stopY; ++y)
        for (int x = startX; x < stopX; ++x) Slot(x, y)->marked = true;
}

void ScreenGrid::TileQuad(int x, int y, float out[4]) const
{
    const float w = static_cast<float>(tx) * scaleX, h = static_cast<float>(ty) * scaleY;
    out[0] = static_cast<float>(x) * w + scaleX * static_cast<float>(offsetX);
    out[1] = static_cast<float>(y) * h + scaleY * static_cast<float>(offsetY);
    out[2] = out[0] + w;
    out[3] = out[1] + h;
}

void ScreenGrid::DrawBottomBand() const
{
    const int band = BackgroundCamera::BottomBand();
    if (band <= 0 || !renderDevice) return;
    renderDevice->SetTexture(0, 0);
    const float w = static_cast<float>(GetScreenWidth()), h = static_cast<float>(GetScreenHeight());
    DrawScreenQuad(0.0f, h - static_cast<float>(band), w, h, 0.0f);
}

void ScreenGrid::RestoreStates() const
{
    RDevice* d = renderDevice;
    // Callers must have checked the device. Depth writing and the alpha test are not touched here,
    // which is why Draw2 resets the alpha test itself.
    d->SetRenderState(D3DRENDERSTATE_LASTPIXEL, 1);
    d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW);
    d->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    d->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_WRAP);
    if (!d->adapter || d->adapter->kind < 1) return;
    d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    d->SetTextureStageState(0, D3DTSS_MIPFILTER, (d->textureFilterCaps & 0x20020u) ? D3DTFP_LINEAR : D3DTFP_POINT);
}

void ScreenGrid::Draw1(TileSource& source, int offX, int offY)
{
    RDevice* d = renderDevice;
    if (slots_.empty() || !d) return;
    offsetX = offX;
    offsetY = offY;
    ForVisible([&](TileSlot& s, int x, int y) {
        s.marked = false;
        source.FillTile(s, x, y);
    });
    d->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
    d->SetRenderState(D3DRENDERSTATE_LASTPIXEL, 0);
    d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    // Each tile overwrites whatever depth was there, so this pass lays down fresh depth for the
    // picture without depending on earlier contents.
    d->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
    // Clamping keeps filtering at a tile's edge from blending in texels of the opposite edge,
    // which would show as seams.
    d->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
    if (scaleX == 1.0f && scaleY == 1.0f) SetPointFilters(d);
    ForVisible([&](TileSlot& s, int x, int y) {
        float q[4];
        TileQuad(x, y, q);
        d->SetTexture(0, s.texture);
        DrawScreenQuad(q[0], q[1], q[2], q[3], source.TileDepth(s.header.lowest));
    });
    DrawBottomBand();
    RestoreStates();
}

void ScreenGrid::Draw2(const TileSource& source)
{
    RDevice* d = renderDevice;
    if (slots_.empty() || !d) return;
    d->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
    d->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 1);
    d->SetRenderState(D3DRENDERSTATE_LASTPIXEL, 0);
    d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    d->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
    if (scaleX != 1.0f || scaleY != 1.0f) {
        // Scaled, filtered pixels of deeper layers pass too and are covered by nearer layers.
        d->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    } else {
        // Alpha holds a pixel's layer number, so at scale 1 each pass draws exactly the pixels of
        // layer k. Filtering mixes neighbouring alphas, and an equality test would then drop
        // pixels, hence the looser test above.
        d->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_EQUAL);
        SetPointFilters(d);
    }
    ForVisible([&](TileSlot& s, int x, int y) {
        if (!s.marked) return;
        float q[4];
        TileQuad(x, y, q);
        d->SetTexture(0, s.texture);
        // Draw1 has drawn the lowest layer, so this starts one above it. A tile with layers 3, 5
        // and 7 gets two quads here, for 5 and 7, each at its own depth. The bound of 256 keeps k
        // within an 8-bit alpha.
        for (std::uint32_t k = s.header.lowest + 1; k <= s.header.highest && k < 256; ++k) {
            if (!s.header.Has(k)) continue;
            d->SetRenderState(D3DRENDERSTATE_ALPHAREF, k);
            DrawScreenQuad(q[0], q[1], q[2], q[3], source.TileDepth(k));
        }
    });
    DrawBottomBand();
    d->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
    d->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_ALWAYS);
    RestoreStates();
}
