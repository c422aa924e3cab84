// The Background's screen margins and viewport mapping, its gamma ramp and its screen fade.
#include <algorithm>
#include <cmath>

#include "core/base/Mouse.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/Engine.h"
#include "core/engine/LocationsPort.h"
#include "graphics/Background.h"

namespace {

int DeviceWidth() { return GetScreenWidth(); }
int DeviceHeight() { return GetScreenHeight(); }

// The viewport's size; the whole screen when there is no device.
void ViewportSize(float* w, float* h)
{
    // Without a device both sizes are zero, so ScreenToView and UpdateCameraAspect test them
    // before dividing.
    if (renderDevice) {
        *w = static_cast<float>(renderDevice->viewport.width);
        *h = static_cast<float>(renderDevice->viewport.height);
    } else {
        *w = *h = 0.0f;
    }
}

} // namespace

// ---------------------------------------------------------------- margins

void Background::SetHorizontalMargin(int* margin, int n, bool left)
{
    const int w = DeviceWidth(), h = DeviceHeight();
    // An old value of -1 means that the cursor stays put: there was no valid view before, or the
    // cursor lies above or below it.
    int old = viewValid ? *margin : -1;
    if (mouse.Y() < marginTop || mouse.Y() > h - marginBottom) old = -1;
    *margin = std::max(n, 0);
    // The sum must be renewed before the test below and before AfterMarginChange, since
    // ApplyViewport takes the view's width from it.
    marginsH = marginLeft + marginRight;
    // Margins that fill the screen leave no view; without a screen (no device) there is nothing
    // for them to fill.
    if (w > 0 && marginsH >= w) {
        hasWidth = false;
        viewValid = false;
    } else {
        hasWidth = true;
        // Width and height are judged apart, and the view is valid only when both are. Repairing
        // the width therefore does not bring back a view whose height is still filled by margins.
        viewValid = hasHeight;
    }
    if (viewValid && old >= 0) {
        // The cursor keeps its place relative to the view: it moves by half the change.
        const float shift = static_cast<float>(*margin - old) * 0.5f;
        // Raising the left margin from 100 to 200 moves the view's centre 50 to the right, and the
        // cursor with it; the same change of the right margin moves both 50 to the left.
        const float fx = static_cast<float>(mouse.X()) + (left ? shift : -shift);
        const int x = static_cast<int>(std::clamp(fx, 0.0f, static_cast<float>(w)));
        // The new position is tested against the opposite margin only; when it falls inside that
        // margin the cursor is not moved.
        const bool inside = left ? x < w - marginRight : marginLeft < x;
        if (inside) mouse.SetPosition(x, mouse.Y(), MainWindow());
    }
    AfterMarginChange();
}

// Works like the horizontal case but leaves the cursor alone.
void Background::SetVerticalMargin(int* margin, int n)
{
    *margin = std::max(n, 0);
    marginsV = marginTop + marginBottom;
    if (DeviceHeight() > 0 && marginsV >= DeviceHeight()) {
        hasHeight = false;
        viewValid = false;
    } else {
        hasHeight = true;
        viewValid = hasWidth;
    }
    AfterMarginChange();
}

// Runs after every margin change, valid or not: ApplyViewport skips an invalid view, while the
// locations are told of it in both cases.
void Background::AfterMarginChange()
{
    ApplyViewport();
    ports::Locations().SetLocationActive(viewValid);
}

void Background::SetMarginLeft(int n) { SetHorizontalMargin(&marginLeft, n, true); }
void Background::SetMarginRight(int n) { SetHorizontalMargin(&marginRight, n, false); }
void Background::SetMarginTop(int n) { SetVerticalMargin(&marginTop, n); }
void Background::SetMarginBottom(int n) { SetVerticalMargin(&marginBottom, n); }

void Background::ApplyViewport()
{
    RDevice* d = renderDevice;
    // With margins that fill the screen, the sizes below would be zero or negative and wrap to
    // huge values as unsigned numbers. The device keeps its former viewport instead.
    if (!viewValid || !d) return;
    const int w = DeviceWidth(), h = DeviceHeight();
    d->SetViewport(RViewport{static_cast<std::uint32_t>(marginLeft), static_cast<std::uint32_t>(marginTop),
                             static_cast<std::uint32_t>(w - marginsH), static_cast<std::uint32_t>(h - marginsV), 0.0f,
                             1.0f});
    // Projections keep giving whole-screen coordinates; ScreenToView and ViewToScreen convert.
    d->screenScaleX = d->screenOffsetX = static_cast<float>(w) / 2.0f;
    // The negative scale turns the y axis over. For a height of 600, a y of 1 becomes -300 + 300 =
    // 0, the top row, and a y of -1 becomes 600.
    d->screenScaleY = static_cast<float>(h) / -2.0f;
    d->screenOffsetY = static_cast<float>(h) / 2.0f;
}

void Background::UpdateCameraAspect()
{
    if (!viewValid || !renderDevice || DeviceHeight() == 0) return;
    float w = 0.0f, h = 0.0f;
    ViewportSize(&w, &h);
    if (w <= 0.0f) return;
    // The angle grows with the view's width against the full screen height: 800 x 600 without
    // margins gives 800 * 45 / 600 = 60. The aspect is height over width, here 0.75.
    cs.fov = w * 45.0f / static_cast<float>(DeviceHeight());
    cs.aspect = h / w;
}

void Background::ScreenToView(int x, int y, int* vx, int* vy) const
{
    float w = 0.0f, h = 0.0f;
    ViewportSize(&w, &h);
    const float dw = static_cast<float>(DeviceWidth()), dh = static_cast<float>(DeviceHeight());
    // The view is stretched to whole-screen coordinates. On a screen 800 wide with margins of 200
    // on both sides, x = 300 gives 100 / 400 * 800 = 200. Points in the margins end up on the
    // nearest edge through the clamp below.
    const float fx = w > 0.0f ? static_cast<float>(x - marginLeft) / w * dw : 0.0f;
    const float fy = h > 0.0f ? static_cast<float>(y - marginTop) / h * dh : 0.0f;
    *vx = static_cast<int>(std::clamp(fx, 0.0f, dw));
    *vy = static_cast<int>(std::clamp(fy, 0.0f, dh));
}

// Undoes ScreenToView apart from rounding: in the same example 200 + 400 * (200 / 800) = 300. The
// result is not clamped.
void Background::ViewToScreen(int vx, int vy, int* x, int* y) const
{
    float w = 0.0f, h = 0.0f;
    ViewportSize(&w, &h);
    const float dw = static_cast<float>(DeviceWidth()), dh = static_cast<float>(DeviceHeight());
    *x = static_cast<int>(static_cast<float>(marginLeft) + (dw > 0.0f ? w * (static_cast<float>(vx) / dw) : 0.0f));
    *y = static_cast<int>(static_cast<float>(marginTop) + (dh > 0.0f ? h * (static_cast<float>(vy) / dh) : 0.0f));
}

void Background::GetViewportRect(int rect[4], int size[2]) const
{
    const int w = DeviceWidth(), h = DeviceHeight();
    rect[0] = marginLeft;
    // Vertical edges count from the bottom of the screen: with a height of 600, a top margin of 50
    // and a bottom margin of 30, the top edge is 550, the bottom edge 30 and the height 520.
    rect[1] = h - marginTop;
    rect[2] = w - marginRight;
    rect[3] = marginBottom;
    size[0] = w - marginsH;
    size[1] = h - marginsV;
}

void Background::DrawMargins() const
{
    if (!renderDevice) return;
    // No texture, so the bars come out in plain colour.
    renderDevice->SetTexture(0, 0);
    const float w = static_cast<float>(DeviceWidth()), h = static_cast<float>(DeviceHeight());
    const float l = static_cast<float>(marginLeft), r = static_cast<float>(marginRight);
    const float t = static_cast<float>(marginTop), b = static_cast<float>(marginBottom);
    // The side bars cover only the height between the top and bottom bars, so the corners are not
    // drawn twice.
    const float inner = h - static_cast<float>(marginsV);
    if (marginBottom > 0) DrawPrimRect(Vector3(0, 0, 0), w, b, 0);
    if (marginTop > 0) DrawPrimRect(Vector3(0, h - t, 0), w, t, 0);
    if (marginLeft > 0) DrawPrimRect(Vector3(0, b, 0), l, inner, 0);
    if (marginRight > 0) DrawPrimRect(Vector3(w - r, b, 0), r, inner, 0);
}

// ---------------------------------------------------------------- gamma

void GammaController::Update(double frameTime)
{
    bool moved = false;
    for (int i = 0; i < 5; ++i) {
        if (speed[i] == 0.0f) continue;
        const float step = static_cast<float>(speed[i] * frameTime);
        // A step that would reach or pass the target lands on it exactly: at 0.9 with target 1.0
        // and a step of 0.2, the value becomes 1.0 and the speed 0, which ends the movement.
        if (std::fabs(target[i] - current[i]) > std::fabs(step)) {
            current[i] += step;
        } else {
            current[i] = target[i];
            speed[i] = 0.0f;
        }
        // Also set on the final step, so the ramp is built once more for the end value.
        moved = true;
    }
    if (moved) dirty = true;
}

void GammaController::SetTarget(int index, float value, float time)
{
    if (index < 0 || index > 4 || value == current[index]) return;
    if (time > 0.0f) {
        target[index] = value;
        // The speed carries the direction: going from 1.0 to 0.5 in a time of 2 gives -0.25. The
        // time must be in the unit of Update's frameTime.
        speed[index] = (value - current[index]) / time;
    } else {
        current[index] = target[index] = value;
        speed[index] = 0.0f;
        dirty = true;
    }
}

void GammaController::Rebuild()
{
    // The flag stays set here; UpdateGamma clears it once the ramp has been applied.
    if (dirty) ComputeGammaRamp(&ramp, current[0], current[1], current[2], current[3], current[4]);
}

void Background::UpdateGamma()
{
    gamma.Update(actFrameTime);
    if (!gamma.dirty) return;
    gamma.Rebuild();
    ApplyGammaRamp(gamma.ramp);
    gamma.dirty = false;
}

void Background::SetGamma(float p0, float p1)
{
    // A time of zero changes the value at once, and the next UpdateGamma builds and applies the
    // ramp.
    gamma.SetTarget(0, p0, 0.0f);
    gamma.SetTarget(1, p1, 0.0f);
}

void Background::ApplyGamma()
{
    // Sends the ramp as it was last built, also when nothing has changed, which UpdateGamma would
    // skip.
    ApplyGammaRamp(gamma.ramp);
    gamma.dirty = false;
}

// ---------------------------------------------------------------- screen fade

void Background::StartScreenFade(std::uint32_t colour, float time)
{
    if (time > 0.0f) {
        // The fade starts from the colour on screen, so one that interrupts another continues
        // without a jump.
        fadeFrom = fadeColor;
        fadeTo = colour;
        fadeProgress = 0.0f;
        fadeSpeed = 1.0f / time;
    } else {
        fadeTo = fadeColor = colour;
        fadeSpeed = 0.0f;
    }
}

void Background::UpdateScreenFade()
{
    // A speed of zero marks that no fade is running.
    if (fadeSpeed == 0.0f) return;
    if (fadeColor == fadeTo) {
        fadeSpeed = 0.0f;
        return;
    }
    fadeProgress += static_cast<float>(fadeSpeed * actFrameTime);
    if (fadeProgress >= 1.0f) {
        // The end colour is assigned, not computed, so rounding cannot leave it short of the
        // target.
        fadeColor = fadeTo;
        fadeSpeed = 0.0f;
        return;
    }
    const float t = std::clamp(fadeProgress, 0.0f, 1.0f);
    std::uint32_t c = 0;
    // The four bytes, alpha included, are blended separately: from 200 to 100 at t = 0.25 gives
    // 200 - 25 = 175.
    for (int shift = 0; shift < 32; shift += 8) {
        // Signed: a fade toward a darker byte moves down instead of wrapping around.
        const int from = static_cast<int>((fadeFrom >> shift) & 0xffu);
        const int to = static_cast<int>((fadeTo >> shift) & 0xffu);
        const int v = static_cast<int>(static_cast<float>(from) + t * static_cast<float>(to - from));
        c |= static_cast<std::uint32_t>(std::clamp(v, 0, 255)) << shift;
    }
    fadeColor = c;
}

void Background::DrawScreenFade() const
{
    // The top byte is the alpha; at zero the rectangle would not be seen, so it is not drawn.
    if ((fadeColor >> 24) == 0 || !renderDevice) return;
    renderDevice->SetTexture(0, 0);
    DrawPrimRect(Vector3(static_cast<float>(marginLeft), static_cast<float>(marginBottom), 0.0f),
                 static_cast<float>(DeviceWidth() - marginsH), static_cast<float>(DeviceHeight() - marginsV),
                 fadeColor);
}
