// Drawing glue for scripts and render hooks.
#include "core/engine/ScriptDraw.h"

#include <cmath>
#include <cstdio>

#include "core/engine/Display.h"
#include "core/engine/DrawInternal.h"
#include "core/engine/GraphicsPort.h"
#include "core/engine/MaterialState.h"

std::uint32_t AmbientLightColor = 0xFFFFFFFFu;
std::uint32_t GlobalVertexColor = 0xFFFFFFFFu;

namespace {

// a / b, or 0 where b is 0 (an empty picture rectangle or no screen).
float SafeDivide(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

void SetWorldToCamera()
{
    if (renderDevice) renderDevice->SetWorld(BackgroundCameraWorld());
}

std::uint32_t ColourByte(float v)
{
    // NaN fails both comparisons below and would reach the cast, where converting it to an integer
    // is undefined.
    if (std::isnan(v)) return 0;
    float s = v * 255.0f;
    if (s < 0.0f) s = 0.0f;
    if (s > 255.0f) s = 255.0f;
    // The cast drops the fraction: 0.5 gives 127.5 and so 127.
    return static_cast<std::uint32_t>(s);
}

// Draws text with the font through the graphics services: pen position scaled down by the font's
// scale and the world transform scaled up by it.
template <typename Print>
void DrawScaledText(BitmapFont* font, const Vector3& position, float scaleX, float scaleY, Print print)
{
    if (!font || !renderDevice) return;
    // The pen is divided by the same scale the world matrix multiplies by, so the text grows but
    // its start stays put: x 100 at scale 2 gives pen 50, drawn at 100 again. A scale of 0 puts
    // the pen at 0. The depth is passed on undivided, as no z scale is written into the matrix.
    const float sx = ports::Graphics().FontScaleX(font, scaleX);
    const float sy = ports::Graphics().FontScaleY(font, scaleY);
    const Vector3 pen(SafeDivide(position.x, sx), SafeDivide(position.y, sy), position.z);
    Matrix43 scaling;
    scaling.R.m[0][0] = sx;
    scaling.R.m[1][1] = sy;
    renderDevice->SetWorld(scaling);
    print(pen);
    // Later drawing expects the background camera's world matrix, not the text scaling.
    SetWorldToCamera();
}

} // namespace

void LoadPendingTextures() { ports::Graphics().LoadPendingTextures(); }

TextureSet* NewTextureSet(const char* names) { return ports::Graphics().NewTextureSet(names); }

BitmapFont* NewFont(const char* bitmaps, const char* characters)
{
    return ports::Graphics().NewFont(bitmaps, characters);
}

void WorldToScreenAbs(Vector3* out, const Vector3& p)
{
    // WorldToScreen is given no matrix, so the world transform has to be set before it is called.
    SetWorldToCamera();
    WorldToScreen(p, out);
}

void ScreenToWorldAbs(Vector3* out, const Vector3& p)
{
    SetWorldToCamera();
    ScreenToWorld(p, out);
}

namespace {

// The background picture's rectangle and the screen pixels per picture pixel across and down.
struct PictureScale {
    float left, top, kx, ky;
};

PictureScale GetPictureScale()
{
    const DisplayPictureRect r = GetPictureRect();
    // The bottom margin shortens the screen height but not the width. A picture 1600 wide on a
    // screen 800 wide gives kx 0.5. An empty rectangle gives a factor of 0, which both conversions
    // below turn into a fixed point.
    return {static_cast<float>(r.left), static_cast<float>(r.top),
            SafeDivide(static_cast<float>(GetScreenWidth()), static_cast<float>(r.right - r.left)),
            SafeDivide(static_cast<float>(GetScreenHeight() - r.dwnMargin), static_cast<float>(r.bottom - r.top))};
}

} // namespace

void ScreenToBkgPixel(Vector3* out, float x, float y)
{
    const PictureScale p = GetPictureScale();
    // With left 100 and kx 0.5, screen x 200 gives 200 / 0.5 + 100 = 500; BkgPixelToScreen takes
    // 500 back to 200.
    out->x = SafeDivide(x, p.kx) + p.left;
    out->y = SafeDivide(y, p.ky) + p.top;
    out->z = 0.0f;
}

void BkgPixelToScreen(Vector3* out, float x, float y)
{
    const PictureScale p = GetPictureScale();
    out->x = (x - p.left) * p.kx;
    out->y = (y - p.top) * p.ky;
    out->z = 0.0f;
}

void BkgToWorld(Vector3* out, const Vector3& p)
{
    Vector3 s;
    BkgPixelToScreen(&s, p.x, p.y);
    // BkgPixelToScreen has just zeroed z, so the depth must be put in after that call.
    s.z = p.z;
    ScreenToWorldAbs(out, s);
}

void WorldToBkg(Vector3* out, const Vector3& p)
{
    Vector3 s;
    WorldToScreenAbs(&s, p);
    // The screen depth is dropped here and z comes out 0, so passing the result to BkgToWorld does
    // not in general lead back to p.
    ScreenToBkgPixel(out, s.x, s.y);
}

void GetEyePosition(Vector3* out)
{
    if (!renderDevice) {
        *out = Vector3();
        return;
    }
    // The world transform goes first because the inverse is built from it; in the other order the
    // result would belong to whatever was drawn last.
    SetWorldToCamera();
    renderDevice->UpdateInverse();
    *out = renderDevice->inverseWorldViewProjection.Apply(Vector3());
}

void ParseRenderState(const char* text)
{
    // Tokens ahead of the bad one have already taken effect. The text is checked without a device
    // too, so a bad one is fatal there as well.
    if (ApplyRenderStateText(text) != StateTextError::None)
        FatalError("bad argument #%d to \"%s\"", 1, "SetRenderState");
}

void ParseBlending(const char* text)
{
    if (ApplyBlendText(text) != StateTextError::None) FatalError("bad argument #%d to \"%s\"", 1, "SetBlending");
}

std::uint32_t PackColor(float r, float g, float b, float a)
{
    // Each component is clamped to a byte first, so none can spill into its neighbour: (1, 0.5, 0,
    // 1) gives 0xFFFF7F00.
    return (ColourByte(a) << 24) | (ColourByte(r) << 16) | (ColourByte(g) << 8) | ColourByte(b);
}

void DrawSpriteBillboard(const Vector3& position, float width, float height, float angle, std::uint32_t colour,
                         const float* uv)
{
    if (!renderDevice) return;
    renderDevice->SetWorld(drawdetail::BillboardMatrix(position, angle));
    // Starting at minus half the size puts the centre on the matrix's origin: a 4 x 2 sprite
    // starts at (-2, -1).
    DrawPrimRect(Vector3(-width / 2.0f, -height / 2.0f, 0.0f), width, height, colour, uv);
    SetWorldToCamera();
}

void DrawTextf(BitmapFont* font, const Vector3& position, float scaleX, float scaleY, float spacing,
               std::uint32_t colour, const char* format, ...)
{
    if (!font || !format) return;
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Capturing by reference is fine because DrawScaledText runs the lambda before it returns,
    // while the text buffer still exists.
    DrawScaledText(font, position, scaleX, scaleY,
                   [&](const Vector3& pen) { ports::Graphics().FontPrint(font, pen, spacing, colour, text); });
}

void DrawTextWide(BitmapFont* font, const Vector3& position, float scaleX, float scaleY, float spacing,
                  std::uint32_t colour, const char16_t* text)
{
    if (!font || !text) return;
    DrawScaledText(font, position, scaleX, scaleY,
                   [&](const Vector3& pen) { ports::Graphics().FontPrintWide(font, pen, spacing, colour, text); });
}
