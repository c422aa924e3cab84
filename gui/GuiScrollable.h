// The base of controls that hold more lines than they show and scroll by whole lines (MEMO,
// LIST): a BUTTON that knows its scroll bars and offers the scroll operations a bar calls.
//
// Links: the bars belong to the window; the scrollable only points at them. Either side that is
// destroyed first clears the other's link, so no pointer outlives its control.
#pragma once

#include <algorithm>
#include <cstdint>

#include "gui/GuiLabel.h"

// A pixel value truncated toward zero, as the layouts of the scrolling controls use them. Values
// past the 32-bit range (absurd sizes or speeds in a window file) stop at its ends and not a
// number gives 0, so no conversion is undefined.
inline std::int32_t TruncPixel(double v)
{
    if (v != v) return 0;
    return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

class GuiScrollBar;

class GuiScrollable : public GuiButton {
public:
    GuiScrollable() { kind |= kGuiScrollable; }
    ~GuiScrollable() override;

    // "scrollBar" (bar keys...): a SCROLL_BAR made in the same window and attached.
    bool ReadKey(ParconCursor& cursor) override;
    std::unique_ptr<GuiControl> Clone() const override;

    // A vertical bar becomes verticalBar, a horizontal one horizontalBar, and its owner this
    // control; a bar of type none is not attached (false).
    virtual bool AttachScrollBar(GuiScrollBar* bar);
    // Each returns the lines scrolled (0 in the base).
    virtual int ScrollUp(int /*lines*/) { return 0; }
    virtual int ScrollDown(int /*lines*/) { return 0; }
    virtual float ScrollToFraction(float /*fraction*/) { return 0.0f; }
    virtual int ScrollLeft(int /*columns*/) { return 0; }
    virtual int ScrollRight(int /*columns*/) { return 0; }
    virtual float ScrollToFractionH(float /*fraction*/) { return 0.0f; }

    // Forgets the bar wherever it is linked (the bar leaves or dies).
    void DetachScrollBar(const GuiScrollBar* bar);

    GuiScrollBar* verticalBar = nullptr;
    GuiScrollBar* horizontalBar = nullptr;
};
