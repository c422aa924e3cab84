// The Background's depth tables and the software path that copies its pictures into the locked
// back buffer and z-buffer every frame.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "core/engine/Display.h"
#include "graphics/Background.h"
#include "image/PixelConvert.h"

namespace {

RDeviceNative* NativeDevice()
{
    // Null when there is no render device or it lacks the interface; callers must test for it.
    void* native = nullptr;
    if (!renderDevice || !renderDevice->GetInterface(IID_IDirect3DDevice7, &native)) return nullptr;
    return static_cast<RDeviceNative*>(native);
}

float ClampDepth(float z)
{
    if (!(z >= 0.0f)) return 0.0f; // below 0, and not a number
    return z > 1.0f ? 1.0f : z;
}

// Everything of the camera record but its owned file name.
void CopyCameraView(BackgroundCamera& dst, const BackgroundCamera& src)
{
    // The assignment copies the pointer too. Without putting dst's own back, two records would own
    // one block and dst's would be lost.
    char* keep = dst.fileName;
    dst = src;
    dst.fileName = keep;
}

} // namespace

bool Background::ComputeDepthTable()
{
    // Cleared first, so a failed call leaves zeros and no values of an earlier camera. The rest
    // reads the device's current projection and view, so the camera must have been applied before.
    std::fill(std::begin(zTable), std::end(zTable), 0.0f);
    RDevice* d = renderDevice;
    RDeviceNative* native = NativeDevice();
    if (!d || !native) return false;

    // The native world transform is otherwise whatever the last draw flushed: set it here.
    d->SetWorld(cs.world);
    float world[16];
    cs.world.ToRowVector44(world);
    native->SetNativeTransform(D3DTRANSFORMSTATE_WORLD, world);

    Matrix43 m, inverse;
    Matrix43::Multiply(m, d->projection, d->view);
    Matrix43::Inverse(m, inverse);
    // The inverse takes the two ends of the clipping range, nearClipZ and -1, from projection
    // space back to the world.
    Vector3 nearEnd = inverse.Apply(Vector3(0.0f, 0.0f, d->nearClipZ));
    Vector3 farEnd = inverse.Apply(Vector3(0.0f, 0.0f, -1.0f));
    // Points from the far end to the near end, so adding it moves a point towards the viewer.
    Vector3 axis = nearEnd - farEnd;
    axis.NormalizeSafe();
    if (cs.parallel) {
        // The depth values span from gb to gf inside the clipping range.
        farEnd += axis * std::fabs(cs.cb - cs.gb);
        // The absolute values make both ends move inward, whichever of the two distances is
        // larger.
        nearEnd -= axis * std::fabs(cs.cf - cs.gf);
    } else if (depthRange != 0.0f) {
        // depthRange world units from the far plane, whatever adjustfcp did to the near plane.
        nearEnd = farEnd + axis * depthRange;
    }
    float points[256 * 3];
    for (int i = 0; i < 256; ++i) {
        // Entry 0 lies at the far end and entry 255 at the near end; entry 51 has the factor 204 /
        // 255 and lies 0.8 of the way to the far end.
        const Vector3 p = nearEnd + (farEnd - nearEnd) * (static_cast<float>(255 - i) / 255.0f);
        points[i * 3] = p.x;
        points[i * 3 + 1] = p.y;
        points[i * 3 + 2] = p.z;
    }
    float out[256 * 4];
    if (!native->TransformPoints(points, 256, out)) return false;
    // Each transformed point takes four floats, and the third is its depth.
    for (int i = 0; i < 256; ++i) zTable[i] = ClampDepth(out[i * 4 + 2]);
    return true;
}

bool Background::CalibrateDepth()
{
    // Learns how the z-buffer encodes each zTable entry by drawing 256 points with those depths
    // and reading the stored words back. Both results are cleared first, so an early return leaves
    // no old values.
    zFormat = PixelFormat{};
    std::fill(std::begin(zValues), std::end(zValues), 0u);
    RDevice* d = renderDevice;
    if (!ComputeDepthTable() || !d || !screenVertexBuffer) return false;
    // Each table entry needs its own pixel in row 0, hence a width of at least 256.
    if (d->depthBits <= 15 || d->width <= 255 || static_cast<int>(d->height) == dwnMargin) return false;

    // The 256 points go to row 0 of the whole screen, whatever the margins.
    SetFullViewport();
    // Wipes the whole back buffer, z-buffer and stencil, so whatever was drawn before is lost.
    d->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
    if (!d->BeginScene()) {
        // Every way out after SetFullViewport must restore the normal viewport.
        ApplyViewport();
        return false;
    }
    d->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
    d->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
    // Makes each point replace the cleared depth whatever its own value is.
    d->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
    d->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
    d->SetRenderState(D3DRENDERSTATE_STENCILENABLE, 0);
    d->SetTexture(0, 0);
    std::uint32_t first = 0;
    if (void* locked = d->LockVertexBuffer(screenVertexBuffer, &first, 256)) {
        float* v = static_cast<float*>(locked);
        for (int i = 0; i < 256; ++i) {
            // Point i goes to pixel i of row 0, which is where the read loop below looks for it.
            const float vertex[6] = {static_cast<float>(i), 0.0f, zTable[i], 1.0f, 0.0f, 0.0f};
            std::memcpy(v + i * 6, vertex, sizeof vertex);
        }
        d->UnlockVertexBuffer(screenVertexBuffer);
        d->DrawPrimitiveVB(D3DPT_POINTLIST, screenVertexBuffer, first, 256);
    }
    // Only the depth comparison is put back; the other states set above stay in force.
    d->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    d->EndScene();
    ApplyViewport();

    ImageDesc z;
    if (!d->LockZ(&z, false)) return false;
    const std::uint32_t bytes = PixelBytes(z);
    if ((bytes == 4 || bytes == 2) && z.width >= 256 && z.levels[0].pixels) {
        for (int i = 0; i < 256; ++i) {
            std::uint32_t word = 0;
            // Two-byte formats fill only the low half of the zeroed word on little-endian
            // machines.
            std::memcpy(&word, z.levels[0].pixels + static_cast<std::size_t>(i) * bytes, bytes);
            zValues[i] = word;
        }
    }
    zFormat = z.format;
    d->UnlockZ();
    // All words zero means nothing usable was read back, which counts as failure.
    for (std::uint32_t v : zValues)
        if (v != 0) return true;
    return false;
}

void Background::CopyPicture(const ImageDesc& picture, ImageDesc& target) const
{
    const int screenW = GetScreenWidth(), screenH = GetScreenHeight() - dwnMargin;
    const int viewW = cs.right - cs.left, viewH = cs.bottom - cs.top;
    // The view sizes are divisors below, so an empty view must leave here.
    if (viewW == 0 || viewH == 0 || screenW <= 0 || screenH <= 0) return;
    const float kx = static_cast<float>(screenW) / static_cast<float>(viewW);
    const float ky = static_cast<float>(screenH) / static_cast<float>(viewH);
    // Screen position of the picture: on a 1280 wide screen with a 640 wide view kx is 2, and
    // originX 100 with left 0 gives px 200.
    const int px = static_cast<int>(static_cast<float>(originX - cs.left) * kx);
    const int py = static_cast<int>(static_cast<float>(originY - cs.top) * ky);
    const int pw = static_cast<int>(static_cast<float>(picture.width) * kx);
    const int ph = static_cast<int>(static_cast<float>(picture.height) * ky);
    // Leaves when the picture lies wholly beyond one side of the view.
    if (-px >= pw || cs.right < originX || -py >= ph || cs.bottom < originY) return;

    // A picture starting left of the view is entered part way: originX -50 with left 0 starts at
    // source column 50.
    int sx = cs.left - originX, sy = cs.top - originY, sw = viewW, sh = viewH;
    int dx = 0, dy = 0, dw = screenW, dh = screenH;
    // A picture starting inside the view is read from column 0 and written from px on; the source
    // width loses the same stretch in picture pixels.
    if (px > 0) {
        sx = 0;
        sw -= static_cast<int>(static_cast<float>(px) / kx);
        dx = px;
        dw = screenW - px;
    }
    if (py > 0) {
        sy = 0;
        sh -= static_cast<int>(static_cast<float>(py) / ky);
        dy = py;
        dh = screenH - py;
    }
    // Cuts the target where the picture ends: with px 200 and pw 640 on 1280 columns, dw goes from
    // 1080 to 640.
    if (px + pw < screenW) dw -= screenW - px - pw;
    if (py + ph < screenH) dh -= screenH - py - ph;
    ImageDesc from = MakeSubBitmap(picture, sx, sy, sw, sh);
    ImageDesc to = MakeSubBitmap(target, dx, dy, dw, dh);
    CopyImageLevel(to, from, nullptr); // refuses pictures of another pixel size
}

void Background::BlitBitmap(ImageDesc& target) const
{
    if (bitmap) CopyPicture(*bitmap, target);
}

void Background::BlitDepth(ImageDesc& target) const
{
    if (zBuf) CopyPicture(*zBuf, target);
}

void Background::DrawSoftware()
{
    RDevice* d = renderDevice;
    if (!softwareBackground || !d) return;
    // Each placement draws its own background at its place, seen through this camera.
    auto forEachPlaced = [this](auto draw) {
        if (places.empty()) {
            draw(*this);
            return;
        }
        for (const BackgroundPlace& p : places) {
            Background& b = *p.background;
            // The origin and view stay in the placed background after drawing. With no places,
            // this background draws at the origin it already has.
            b.originX = p.x;
            b.originY = p.y;
            if (&b != this) CopyCameraView(b.cs, cs);
            draw(b);
        }
    };
    ImageDesc target;
    // This background's own bitmap decides whether the colour pass runs at all; a placed
    // background without one is skipped in BlitBitmap. The unlock belongs inside the branch, since
    // it must follow only a successful lock.
    if (bitmap && d->LockBack(&target, true)) {
        forEachPlaced([&target](const Background& b) { b.BlitBitmap(target); });
        d->UnlockBack();
    }
    if (zBuf && d->LockZ(&target, true)) {
        forEachPlaced([&target](const Background& b) { b.BlitDepth(target); });
        d->UnlockZ();
    }
}
