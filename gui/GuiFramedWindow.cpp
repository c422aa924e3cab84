/*
 * Gives a window a rectangle at run time and fits a background, a frame of repeated textures and
 * optionally a tooltip's text to it. Pixel rectangles pass through SetScreenRect into SetRect,
 * which stores the size, rebuilds the outline and calls Layout; Layout then has PlaceFrame set the
 * pieces round the new size. FollowCursor measures a memo, picks a spot near the pointer and
 * enters the same path. Render draws back to front: background, frame, then the window's own
 * content. The text view at the end just adds a control mode to the plain window.
 */
#include "gui/GuiFramedWindow.h"

#include <algorithm>
#include <cmath>

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/ScriptDraw.h"
#include "core/io/TextUtil.h"
#include "core/text/Parcon.h"
#include "gui/GuiMemo.h"
#include "rendev/RDevice.h"

// ------------------------------------------------------------------ GuiFrameImage

void GuiFrameImage::Layout(GuiScreenSize screen, const GuiOwnerRect* owner)
{
    GuiImage::Layout(screen, owner);
    // A new variant takes its texture rectangle from its coords: the repeat stays.
    if (repeats_) SetRepeat(repeatU_, repeatV_);
}

std::unique_ptr<GuiImage> GuiFrameImage::Clone() const
{
    auto image = std::make_unique<GuiFrameImage>();
    image->CopyFrom(*this);
    return image;
}

// A source of another image class passes its base part on and leaves the repeat here as it was.
void GuiFrameImage::CopyFrom(const GuiImage& other)
{
    GuiImage::CopyFrom(other);
    if (const auto* o = dynamic_cast<const GuiFrameImage*>(&other)) {
        repeats_ = o->repeats_;
        repeatU_ = o->repeatU_;
        repeatV_ = o->repeatV_;
    }
}

void GuiFrameImage::SetRepeat(float u, float v)
{
    repeats_ = true;
    repeatU_ = u;
    repeatV_ = v;
    // The pairs go round the rectangle: (0, 0), (0, v), (u, v), (u, 0). With u = 5 and v = 1 the
    // texture appears five times across and once down.
    const float uv[8] = {0, 0, 0, v, u, v, u, 0};
    std::copy(uv, uv + 8, uv_);
}

// ------------------------------------------------------------------ GuiSizeable

namespace {

// Must keep the order of the Piece enum: the index of the matching key selects the element of
// frame_, and PlaceFrame's table is read by the same index.
const char* const kPieceKeys[GuiSizeable::kPieceCount] = {"fr_lt", "fr_lb", "fr_rt", "fr_rb",
                                                          "fr_l",  "fr_r",  "fr_t",  "fr_b"};

// Where a tooltip stands off the pointer's tip, in reference units: right of it and below it (the
// pointer's picture hangs down and to the right of its tip), or left and above where the screen
// ends.
constexpr float kTipRight = 14.0f, kTipBelow = 22.0f, kTipLeft = 6.0f, kTipAbove = 6.0f;

} // namespace

bool GuiSizeable::ReadKey(ParconCursor& cursor)
{
    const char* keyName = cursor.List()->Name();
    if (!keyName) return false;
    const std::string_view key(keyName);
    for (int i = 0; i < kPieceCount; ++i)
        if (key == kPieceKeys[i]) {
            frame_[static_cast<std::size_t>(i)].ReadDefinition(cursor);
            return true;
        }
    if (key == "frameSize") {
        frameSize = static_cast<float>(cursor.NextInt());
    } else if (key == "followCursor") {
        followCursor = cursor.NextInt() != 0;
    } else if (key == "bkgColor") {
        const float r = cursor.NextFloat(), g = cursor.NextFloat(), b = cursor.NextFloat(), a = cursor.NextFloat();
        bkgColor = PackColor(r, g, b, a);
    } else if (key == "ps") {
        // The minimum size SetRect applies uses the frameSize known at this moment, so a frameSize
        // key has to stand before "ps" to count for it.
        const float px = ClampGuiCoordinate(cursor.NextFloat()), py = ClampGuiCoordinate(cursor.NextFloat());
        const float pw = ClampGuiCoordinate(cursor.NextFloat()), ph = ClampGuiCoordinate(cursor.NextFloat());
        GuiWindow::Layout(DeviceScreen(), false);
        SetRect(px, py, pw, ph);
    } else {
        return GuiWindow::ReadKey(cursor);
    }
    return true;
}

// Lays the window out again, so frame images read after "ps" are placed as well.
void GuiSizeable::OnLoaded()
{
    GuiWindow::OnLoaded();
    Layout(DeviceScreen(), false);
}

GuiScreenSize GuiSizeable::DeviceScreen() const { return CurrentGuiScreen(); }

void GuiSizeable::Layout(GuiScreenSize screen, bool relayoutContent)
{
    GuiWindow::Layout(screen, relayoutContent);
    // Until SetRect has run there is no size to build the frame around.
    if (rectSet_) PlaceFrame(screen);
}

// Converts pixels to reference units: at scale 2 a width of 400 pixels becomes 200 units.
void GuiSizeable::SetScreenRect(float sx, float sy, float sw, float sh)
{
    // Without a screen to lay out for, the scale is 0: pixels are then taken as units.
    const float kx = scaleX > 0.0f ? scaleX : 1.0f, ky = scaleY > 0.0f ? scaleY : 1.0f;
    SetRect(sx / kx, sy / ky, sw / kx, sh / ky);
}

void GuiSizeable::SetRect(float rx, float ry, float rw, float rh)
{
    // With frameSize 16 neither side goes below 32, which leaves room for two corners and never
    // gives an edge a negative length.
    const float m = 2.0f * frameSize;
    w = std::max(m, rw);
    h = std::max(m, rh);
    x = rx;
    y = ry;
    MakeRectOutline();
    // Has to be set before the Layout call, which would otherwise skip PlaceFrame on the first
    // rectangle.
    rectSet_ = true;
    Layout(DeviceScreen(), false);
}

void GuiSizeable::PlaceFrame(GuiScreenSize screen)
{
    const GuiOwnerRect owner = OwnerRect();
    // The pieces are laid out twice. This pass gives them the scale for the screen, which the unit
    // conversion below divides by; the second one applies their new position and size.
    for (GuiFrameImage& piece : frame_) piece.Layout(screen, &owner); // their scale
    // Also guards the divisions below: past this point f is at least 1.
    if (!HasFrame()) return;
    // With frameSize 16 and a 200 x 100 window, iw is 168 and ih is 68. The top edge then starts
    // at x = 15 and is 170 wide; the left edge has its bottom at 85 and is 70 high, so it reaches
    // up to 15.
    const float f = std::trunc(frameSize), iw = w - 2.0f * f, ih = h - 2.0f * f;
    struct Place {
        float x, y, w, h;
    };
    // Window units: lower-left corners, y from the window's top edge down.
    const Place places[kPieceCount] = {
        {0, f, f, f},                  // left-top
        {0, h, f, f},                  // left-bottom
        {w - f, f, f, f},              // right-top
        {w - f, h, f, f},              // right-bottom
        {0, h - f + 1, f, ih + 2},     // left edge
        {w - f, h - f + 1, f, ih + 2}, // right edge
        {f - 1, f, iw + 2, f},         // top edge
        {f - 1, h, iw + 2, f},         // bottom edge
    };
    for (int i = 0; i < kPieceCount; ++i) {
        GuiFrameImage& piece = frame_[static_cast<std::size_t>(i)];
        const Place& p = places[i];
        // A piece's own units are those of its variant's screen size.
        const float kx = piece.scaleX > 0.0f ? scaleX / piece.scaleX : 1.0f;
        const float ky = piece.scaleY > 0.0f ? scaleY / piece.scaleY : 1.0f;
        // Keeps the size in pixels equal: with a window scale of 2 and a piece scale of 4, 16
        // window units become 8 piece units, 32 pixels either way.
        piece.SetPos(p.x * kx, p.y * ky);
        piece.sizeW = p.w * kx;
        piece.sizeH = p.h * ky;
        // Counted in window units, so one repeat covers frameSize of them: an edge 170 long with f
        // = 16 repeats 10.625 times, a corner exactly once.
        piece.SetRepeat(std::trunc(p.w) / f, std::trunc(p.h) / f);
        piece.Layout(screen, &owner);
    }
}

void GuiSizeable::Render()
{
    // The background is inset by 2 pixels on every side; the test keeps its width and height above
    // zero.
    if (renderDevice && screenW > 4.0f && screenH > 4.0f) {
        renderDevice->SetTexture(0, 0);
        renderDevice->SetWorld(Matrix43().SetIdentity());
        DrawPrimRect(Vector3(screenX + 2.0f, screenY + 2.0f, 0.0f), screenW - 4.0f, screenH - 4.0f, bkgColor);
    }
    if (HasFrame())
        for (const GuiFrameImage& piece : frame_) piece.Render(0, 0, 1.0f);
    GuiWindow::Render();
}

bool GuiSizeable::FollowCursor(int mx, int my)
{
    GuiMemo* memo = nullptr;
    for (const auto& control : Controls()) {
        auto* candidate = dynamic_cast<GuiMemo*>(control.get());
        if (candidate && !candidate->Lines().empty()) {
            memo = candidate;
            break;
        }
    }
    if (!memo) return false;
    const GuiScreenSize screen = DeviceScreen();
    const float kx = scaleX > 0.0f ? scaleX : 1.0f, ky = scaleY > 0.0f ? scaleY : 1.0f;
    // Reference units: the memo's own left margin all round its lines.
    const float margin = std::max(memo->x, frameSize);
    // The memo's measures are pixels, rounded up before conversion so that no line is cut. At
    // scale 2 a line of 101.2 pixels counts as 102, or 51 units; with a margin of 8 the window
    // becomes (51 + 16) * 2 = 134 pixels wide.
    const float textW = std::ceil(memo->WidestLine()) / kx, textH = std::ceil(memo->LinesHeight()) / ky;
    const float width = (textW + 2.0f * margin) * kx, height = (textH + 2.0f * margin) * ky;
    // Clear of the pointer's picture: below and to the right of its tip, or on the other side of
    // it where the screen ends.
    const float sw = static_cast<float>(screen.w), sh = static_cast<float>(screen.h);
    float left = static_cast<float>(mx) + kTipRight * kx;
    // On a screen 800 wide at scale 1, with the pointer at 780 and a width of 134, the right side
    // would end at 928, so left becomes 780 - 6 - 134 = 640.
    if (left + width > sw) left = static_cast<float>(mx) - kTipLeft * kx - width;
    float top = static_cast<float>(my) + kTipBelow * ky;
    if (top + height > sh) top = static_cast<float>(my) - kTipAbove * ky - height;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow; a window wider than the screen starts at 0.
    left = std::clamp(left, 0.0f, std::max(0.0f, sw - width));
    top = std::clamp(top, 0.0f, std::max(0.0f, sh - height));
    // Turns a top counted downwards into a lower edge counted upwards: 600 high, top 100 and
    // height 50 give 450.
    SetScreenRect(left, sh - top - height, width, height);
    // A control's y is its bottom edge, counted down from the window's top.
    memo->x = margin;
    memo->h = textH;
    memo->y = margin + textH;
    // SetRect lays the window out without asking for its content to be laid out again, so the memo
    // gets its own call once its position and height are set.
    memo->Layout(screen, GuiScreenSize{refW, refH});
    return true;
}

std::unique_ptr<GuiWindow> GuiSizeable::Clone() const
{
    auto window = std::make_unique<GuiSizeable>();
    window->CopyFrom(*this);
    return window;
}

void GuiSizeable::CopyFrom(const GuiWindow& other)
{
    GuiWindow::CopyFrom(other);
    if (const auto* o = dynamic_cast<const GuiSizeable*>(&other)) {
        for (std::size_t i = 0; i < frame_.size(); ++i) frame_[i].CopyFrom(o->frame_[i]);
        bkgColor = o->bkgColor;
        frameSize = o->frameSize;
        followCursor = o->followCursor;
        // Carried over so that the copy places its frame at its next layout.
        rectSet_ = o->rectSet_;
    }
}

// ------------------------------------------------------------------ GuiTextView

bool GuiTextView::ReadKey(ParconCursor& cursor)
{
    const char* keyName = cursor.List()->Name();
    // An unknown or missing word leaves the mode unchanged, yet the key still counts as handled.
    if (!keyName || std::string_view(keyName) != "control") return GuiWindow::ReadKey(cursor);
    const char* word = cursor.NextString();
    const std::string mode = word ? word : "";
    if (EqualNoCase(mode, "click"))
        controlMode = kControlClick;
    else if (EqualNoCase(mode, "full"))
        controlMode = kControlFull;
    else if (EqualNoCase(mode, "none"))
        controlMode = kControlNone;
    return true;
}

std::unique_ptr<GuiWindow> GuiTextView::Clone() const
{
    auto window = std::make_unique<GuiTextView>();
    window->CopyFrom(*this);
    return window;
}

void GuiTextView::CopyFrom(const GuiWindow& other)
{
    GuiWindow::CopyFrom(other);
    if (const auto* o = dynamic_cast<const GuiTextView*>(&other)) controlMode = o->controlMode;
}
