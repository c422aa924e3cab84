// Two window classes that AddGUI makes by class name:
//
// GuiSizeable: a window given any size at run time, drawn as a translucent background with a
// frame of eight images (four corners, four edges) around it. Every frame texture is an image of
// frameSize x frameSize pixels: corners show their texture once, edges repeat it along their
// length and overlap the corners by one unit at each end. A frameSize of 0 (the default, or a
// file without the key) has no frame: the pieces would repeat their texture an infinite number
// of times, so the window draws its background only.
//
// A sizeable window read with "(followCursor 1)" is a tooltip: the GUI manager draws it only
// while its first memo holds lines (the info memo, say), sized to them and placed beside the
// pointer, below and to the right of it, turned to the other side where the screen ends; it never
// takes the mouse, so whatever lies under it still gets the clicks.
//
// GuiTextView: a plain window with a control mode (none, click, full) that is read and kept; the
// windows that show texts read it.
#pragma once

#include <array>
#include <cstdint>

#include "gui/GuiControl.h"
#include "gui/GuiWindow.h"

// A frame piece: a GUI image whose texture rectangle repeats the texture (0, 0) to (u, v) times.
class GuiFrameImage : public GuiImage {
public:
    void Layout(GuiScreenSize screen, const GuiOwnerRect* owner) override;
    std::unique_ptr<GuiImage> Clone() const override;
    void CopyFrom(const GuiImage& other) override;
    void SetRepeat(float u, float v);

private:
    bool repeats_ = false;
    float repeatU_ = 1, repeatV_ = 1;
};

class GuiSizeable : public GuiWindow {
public:
    // The frame pieces in their drawing order.
    enum Piece : int {
        kLeftTop,
        kLeftBottom,
        kRightTop,
        kRightBottom,
        kLeftEdge,
        kRightEdge,
        kTopEdge,
        kBottomEdge,
        kPieceCount
    };

    GuiSizeable() { kind |= kWindowSizeable; }

    bool ReadKey(ParconCursor& cursor) override;
    void OnLoaded() override;
    void Layout(GuiScreenSize screen, bool relayoutContent) override;
    void Render() override;
    std::unique_ptr<GuiWindow> Clone() const override;
    void CopyFrom(const GuiWindow& other) override;

    // The rectangle in screen pixels (divided by the window's scale).
    virtual void SetScreenRect(float sx, float sy, float sw, float sh);
    // The rectangle in reference units: position (lower-left corner, y upwards) and size, which
    // is at least twice the frame on each axis.
    virtual void SetRect(float rx, float ry, float rw, float rh);
    // A tooltip's placement for the pointer at (mx, my) (screen pixels, y down): sized to the
    // lines of its first memo that has any, with the memo's distance from the window's left edge
    // as the margin all round. False, nothing changed, when no memo holds a line.
    bool FollowCursor(int mx, int my);

    const GuiFrameImage& FramePiece(Piece piece) const { return frame_[static_cast<std::size_t>(piece)]; }
    // Whether the window draws frame pieces (a frame size of at least one unit).
    bool HasFrame() const { return frameSize >= 1.0f; }

    std::uint32_t bkgColor = 0x44000000u;
    float frameSize = 0;
    bool followCursor = false;

private:
    GuiScreenSize DeviceScreen() const;
    // Places the frame pieces around the window's present size and lays them out.
    void PlaceFrame(GuiScreenSize screen);

    std::array<GuiFrameImage, kPieceCount> frame_;
    bool rectSet_ = false; // the pieces have been placed by SetRect
};

class GuiTextView : public GuiWindow {
public:
    enum ControlMode : std::int32_t { kControlNone = 0, kControlClick = 1, kControlFull = 2 };

    bool ReadKey(ParconCursor& cursor) override;
    std::unique_ptr<GuiWindow> Clone() const override;
    void CopyFrom(const GuiWindow& other) override;

    std::int32_t controlMode = kControlNone;
};
