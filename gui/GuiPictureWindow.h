// GuiImageWindow: one picture file shown inside a screen rectangle, optionally on a filled
// background colour. It is built in code (the loading screens, the scripts' full-screen
// pictures), never read from a window file, and has no outline, so it never takes the mouse.
//
// The picture is drawn at its own size, or stretched to the rectangle's width (fit flag 1) or
// height (fit flag 2) with its aspect kept (with both, the width decides, even when the picture
// then overflows the height), and always centred in the rectangle. A picture that cannot be
// loaded leaves an image without texture: only the background is drawn.
#pragma once

#include <cstdint>

#include "gui/GuiControl.h"
#include "gui/GuiWindow.h"

class GuiImageWindow : public GuiWindow {
public:
    // Fit bits; "constant proportion" is kept and changes nothing: a fit always keeps the aspect.
    static constexpr std::uint32_t kFitWidth = 1, kFitHeight = 2, kFitConstProportion = 4;

    GuiImageWindow() { kind |= kWindowImage; }

    void Render() override;
    std::unique_ptr<GuiWindow> Clone() const override;
    void CopyFrom(const GuiWindow& other) override;

    // The rectangle in screen pixels: (sx, sy) its lower-left corner, y upwards like every
    // window position. fileName null: no picture (the background alone). pictureName null: the
    // window is named after the file. Other fit bits are kept and change nothing.
    void SetImage(const char* pictureName, float sx, float sy, float sw, float sh, const char* fileName,
                  std::uint32_t backgroundColour, std::uint32_t fitFlags);

    std::uint32_t backgroundColour = 0; // 0: none
    std::uint32_t fitFlags = 0;
};
