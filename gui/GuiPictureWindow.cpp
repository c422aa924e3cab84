#include "gui/GuiPictureWindow.h"

#include <cmath>

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "graphics/TextureRegistry.h"
#include "rendev/RDevice.h"

namespace {

// The picture: a GUI image at the window's scale (its variant is made for the screen the window
// is laid out for) whose filter is linear whenever the picture is drawn at another size than its
// own. Giving the variant a screen size scaled by the stretch instead would truncate that size to
// whole pixels and draw the picture a few percent off (a 64-pixel picture fitted to 480 pixels
// came out 487.6 wide).
class GuiPictureImage final : public GuiImage {
public:
    void Layout(GuiScreenSize screen, const GuiOwnerRect* owner) override
    {
        GuiImage::Layout(screen, owner);
        if (stretched && noFilter == 0) linearFilter = true;
    }

    bool stretched = false;
};

} // namespace

void GuiImageWindow::SetImage(const char* pictureName, float sx, float sy, float sw, float sh, const char* fileName,
                              std::uint32_t background, std::uint32_t fit)
{
    images.Clear();
    backgroundColour = background;
    fitFlags = fit;
    const GuiScreenSize screen = CurrentGuiScreen();
    screenX = x = sx;
    screenY = y = sy;
    screenW = w = sw;
    screenH = h = sh;
    refW = curW = screen.w;
    refH = curH = screen.h;
    scaleX = scaleY = 1.0f;
    if (!fileName) return;
    name = pictureName ? pictureName : fileName;

    auto image = std::make_unique<GuiPictureImage>();
    auto variant = std::make_unique<GuiImageVariant>();
    variant->fileName = fileName;
    variant->screenW = screen.w;
    variant->screenH = screen.h;
    image->AddVariant(std::move(variant));
    image->FadeTo(255, 0.0f);
    const GuiOwnerRect owner = OwnerRect();
    image->Layout(screen, &owner);

    const TextureEntry* texture = image->Texture();
    if (texture && texture->width > 0 && texture->height > 0) {
        const float tw = static_cast<float>(texture->width), th = static_cast<float>(texture->height);
        float dw = (fit & kFitWidth) ? sw : tw;
        float dh = (fit & kFitHeight) ? sh : th;
        if (fit & kFitWidth)
            dh = th * dw / tw;
        else if (fit & kFitHeight)
            dw = tw * dh / th;
        if (dw > 0.0f && dh > 0.0f) {
            image->sizeW = dw;
            image->sizeH = dh;
            // Centred in the window: x from its left edge, y from its top edge down to the
            // picture's bottom edge, in pixels of the screen the window is made for.
            image->SetPos((sw - dw) / 2.0f, sh - (sh - dh) / 2.0f);
            image->stretched = dw != tw || dh != th;
            image->Layout(screen, &owner);
        }
    }
    images.Add(std::move(image));
    removeOnClose = true;
}

void GuiImageWindow::Render()
{
    if (backgroundColour != 0 && renderDevice) {
        renderDevice->SetTexture(0, 0);
        renderDevice->SetWorld(Matrix43().SetIdentity());
        DrawPrimRect(Vector3(screenX, screenY, 0.0f), screenW, screenH, backgroundColour);
    }
    GuiWindow::Render();
}

std::unique_ptr<GuiWindow> GuiImageWindow::Clone() const
{
    auto window = std::make_unique<GuiImageWindow>();
    window->CopyFrom(*this);
    return window;
}

void GuiImageWindow::CopyFrom(const GuiWindow& other)
{
    GuiWindow::CopyFrom(other);
    if (const auto* o = dynamic_cast<const GuiImageWindow*>(&other)) {
        backgroundColour = o->backgroundColour;
        fitFlags = o->fitFlags;
    }
}
