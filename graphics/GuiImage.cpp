/*
 * Reads, lays out, fades and draws GUI images that carry one or more variants made for different
 * screen sizes. Layout picks the variant for the screen, takes its texture from the registry and
 * works out the scaled position, size and texture coordinates that Render later draws from. Update
 * advances rotation and fade separately, and the fraction setters shrink an image for bars. An
 * image list keeps its images sorted by name without regard to case, which its binary search
 * relies on, and passes calls on to one image or to them all.
 */
#include "graphics/GuiImage.h"

#include <algorithm>
#include <cmath>

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/ScriptDraw.h"
#include "core/io/TextUtil.h"
#include "core/text/Local.h"
#include "core/text/Parcon.h"
#include "graphics/TextureRegistry.h"
#include "rendev/RDevice.h"

namespace {

// Rounds to the nearest integer, an exact half down.
float RoundHalfDown(float v) { return std::ceil(v - 0.5f); }

int gFilterMode = -1; // -1 unknown, 0 point, 1 linear

bool NameLess(const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; }

} // namespace

// Sends the filter states only when the mode changes, since it is asked for before every image
// drawn.
void SetGuiFilter(bool linear)
{
    const int mode = linear ? 1 : 0;
    if (mode == gFilterMode) return;
    gFilterMode = mode;
    if (!renderDevice) return;
    if (!linear) {
        renderDevice->SetTextureStageState(0, D3DTSS_MINFILTER, 1);
        renderDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, 1);
        renderDevice->SetTextureStageState(0, D3DTSS_MIPFILTER, 2);
        return;
    }
    renderDevice->SetTextureStageState(0, D3DTSS_MINFILTER, 2);
    renderDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, 2);
    // Both bits of the mask must be set for linear filtering between mip levels; with only one of
    // them the mip filter is the same as in point mode.
    const bool linearMip = (renderDevice->textureFilterCaps & 0x20020u) == 0x20020u;
    renderDevice->SetTextureStageState(0, D3DTSS_MIPFILTER, linearMip ? 3 : 2);
}

// Makes the next SetGuiFilter send its states even for the mode set last. This is needed when the
// device is new or other code has changed the filters of stage 0, because the remembered mode is
// compared, not the device's state.
void ResetGuiFilter() { gFilterMode = -1; }

GuiScreenSize CurrentGuiScreen() { return GuiScreenSize{GetScreenWidth(), GetScreenHeight()}; }

// ------------------------------------------------------------------ GuiImage

GuiImage::~GuiImage() { ReleaseTexture(); }

void GuiImage::ReleaseTexture()
{
    // Forgetting the variant is what makes the next Layout see a change and acquire the texture
    // again; clearing the texture alone would leave the image invisible.
    variant_ = nullptr;
    if (texture_) textureRegistry.Release(texture_);
    texture_ = nullptr;
}

void GuiImage::ReadDefinition(ParconCursor& cursor)
{
    const ParconNode* list = cursor.List();
    if (!list) return;
    for (std::size_t i = cursor.Index() + 1; i < list->Count(); ++i) {
        const ParconNode* node = list->At(i);
        if (!node->IsList()) continue;
        ParconCursor key(node, 0);
        ReadKey(key);
    }
    // Leaves the cursor on the last element, so the caller goes on after this definition. The test
    // for an empty list keeps the unsigned count from wrapping below 0.
    cursor.SetIndex(list->Count() ? list->Count() - 1 : 0);
}

// Expects the cursor at the start of a key's list. Returns false for a list without a name or with
// an unknown key, which ReadDefinition simply passes over.
bool GuiImage::ReadKey(ParconCursor& cursor)
{
    const char* key = cursor.List()->Name();
    if (!key) return false;
    const std::string_view k(key);
    if (k == "name") {
        const char* text = cursor.NextString();
        name = text ? text : "";
    } else if (k == "pos") {
        posX = static_cast<float>(cursor.NextInt());
        posY = static_cast<float>(cursor.NextInt());
    } else if (k == "move") {
        moveX = static_cast<float>(cursor.NextInt());
        moveY = static_cast<float>(cursor.NextInt());
    } else if (k == "size") {
        sizeW = static_cast<float>(cursor.NextInt());
        sizeH = static_cast<float>(cursor.NextInt());
    } else if (k == "color") {
        const float r = cursor.NextFloat(), g = cursor.NextFloat(), b = cursor.NextFloat();
        const float a = cursor.HasNext() ? cursor.NextFloat() : 1.0f;
        color = PackColor(r, g, b, a);
    } else if (k == "alpha") {
        FadeTo(cursor.NextInt() & 0xff, 0.0f);
    } else if (k == "noFilter") {
        noFilter = static_cast<float>(cursor.NextInt());
    } else if (k == "rotateSpeed") {
        rotateSpeed = cursor.NextFloat();
    } else if (k == "def") {
        // The variant is filled completely before it is added, because its place in the list
        // depends on its screen size, and the keys inside can come in any order.
        auto variant = std::make_unique<GuiImageVariant>();
        const ParconNode* list = cursor.List();
        for (std::size_t i = 1; i < list->Count(); ++i) {
            const ParconNode* sub = list->At(i);
            if (!sub->IsList() || !sub->Name()) continue;
            ParconCursor c(sub, 0);
            const std::string_view s(sub->Name());
            if (s == "screenSize") {
                variant->screenW = c.NextInt();
                variant->screenH = c.NextInt();
            } else if (s == "coords") {
                variant->x1 = c.NextInt();
                variant->y1 = c.NextInt();
                variant->x2 = c.NextInt();
                variant->y2 = c.NextInt();
            } else if (s == "fileName") {
                const char* file = c.NextString();
                const std::string first = file ? file : "";
                // The word "local" means that a second string follows, which is turned into a path
                // by the local strings.
                if (EqualNoCase(first, "local")) {
                    const char* local = c.NextString();
                    variant->fileName = localStrings.MakePath(local ? local : "");
                } else {
                    variant->fileName = first;
                }
            }
        }
        cursor.SetIndex(list->Count() - 1);
        AddVariant(std::move(variant));
    } else {
        return false;
    }
    return true;
}

// Keeps the variants in rising order of Sum(), as the search in Layout requires. A variant with an
// equal sum goes behind the earlier ones, so Layout finds the one defined first.
void GuiImage::AddVariant(std::unique_ptr<GuiImageVariant> variant)
{
    const auto at = std::upper_bound(variants_.begin(), variants_.end(), variant->Sum(),
                                     [](std::int64_t sum, const auto& v) { return sum < v->Sum(); });
    variants_.insert(at, std::move(variant));
}

// Needs a chosen variant and a texture of known size; otherwise the old coordinates stay.
void GuiImage::ComputeUv()
{
    if (!texture_ || texture_->width <= 0 || texture_->height <= 0 || !variant_) return;
    const float tw = static_cast<float>(texture_->width), th = static_cast<float>(texture_->height);
    // A right or bottom edge of 0 stands for the full texture size.
    const int right = variant_->x2 ? variant_->x2 : texture_->width;
    const int bottom = variant_->y2 ? variant_->y2 : texture_->height;
    // A fraction outside 0..1 (a bar of a maximum of 0 gives an infinite or undefined one) shows
    // the whole variant or none of it rather than texels beyond it.
    const auto shown = [](float f) { return f > 1.0f ? 1.0f : (f > 0.0f ? f : 0.0f); };
    // The right edge stays fixed and the left one moves: with x1 = 0, x2 = 200 and a fraction of
    // 0.25, 50 texels remain and left becomes 150. The small addition keeps a product just below a
    // whole number from losing a texel.
    const int left = right - static_cast<int>(std::floor((right - variant_->x1) * shown(fWidth) + 0.0001f));
    const int top = bottom - static_cast<int>(std::floor((bottom - variant_->y1) * shown(fHeight) + 0.0001f));
    const float l = left / tw, t = top / th, r = right / tw, b = bottom / th;
    // Corner order: left top, left bottom, right bottom, right top.
    const float uv[8] = {l, t, l, b, r, b, r, t};
    std::copy(uv, uv + 8, uv_);
}

void GuiImage::Layout(GuiScreenSize screen, const GuiOwnerRect* owner)
{
    if (variants_.empty()) return;
    // Takes the first variant whose Sum() is not below the screen's width plus height, or the last
    // one if all are below. A 1024x768 screen gives 1792, so among sums of 1120, 1400 and 2304 the
    // last is chosen. The sum is 64-bit so that it cannot overflow.
    const std::int64_t key = std::int64_t{screen.w} + screen.h;
    const auto it = std::lower_bound(variants_.begin(), variants_.end(), key,
                                     [](const auto& v, std::int64_t sum) { return v->Sum() < sum; });
    const GuiImageVariant* chosen = it == variants_.end() ? variants_.back().get() : it->get();
    if (chosen != variant_) {
        ReleaseTexture();
        // Set after ReleaseTexture, which clears it. The pending textures are loaded before
        // ComputeUv because that needs the texture's size.
        variant_ = chosen;
        texture_ = textureRegistry.Acquire(0, chosen->fileName.c_str());
        LoadPendingRegistryTextures();
        ComputeUv();
    }
    // A variant without a screen size is drawn 1:1 on every screen.
    const bool sized = variant_->screenW > 0 && variant_->screenH > 0;
    // Smooths only an image that is really scaled; at its own screen size, texels map to pixels
    // and point filtering keeps them sharp.
    linearFilter = noFilter == 0 && sized && (variant_->screenW != screen.w || variant_->screenH != screen.h);
    scaleX = sized ? static_cast<float>(screen.w) / static_cast<float>(variant_->screenW) : 1.0f;
    scaleY = sized ? static_cast<float>(screen.h) / static_cast<float>(variant_->screenH) : 1.0f;
    screenW = sizeW * scaleX * fWidth;
    screenH = sizeH * scaleY * fHeight;
    screenX = posX * scaleX;
    screenY = posY * scaleY;
    moveScaledX = moveX * scaleX;
    moveScaledY = moveY * scaleY;
    if (owner) {
        screenX += owner->x;
        // Measures posY down from the owner's y + h edge. On a screen 600 high, with an owner of y
        // = 100 and h = 200 and a scaled posY of 20, screenY is 600 - (300 - 20) = 320, which
        // Render turns back into 280, 20 below that edge.
        screenY = static_cast<float>(screen.h) - ((owner->y + owner->h) - screenY);
    }
}

void GuiImage::Render(float offsetX, float offsetY, float alphaFactor) const
{
    if (alpha == 0 || !texture_ || !texture_->handle || !renderDevice) return;
    SetGuiFilter(linearFilter);
    renderDevice->SetTexture(0, texture_->handle);
    renderDevice->SetWorld(Matrix43().SetIdentity());
    const float x = RoundHalfDown(offsetX + screenX);
    const float y = RoundHalfDown(static_cast<float>(GetScreenHeight()) - screenY - offsetY);
    // alphaFactor is expected within 0..1: an alpha of 255 times 1.1 gives 280, of which the mask
    // leaves only 24.
    const auto a = static_cast<std::uint32_t>(static_cast<float>(alpha) * alphaFactor) & 0xffu;
    // The top byte of color is dropped; opacity comes from alpha and alphaFactor alone.
    const std::uint32_t colour = (color & 0x00ffffffu) | a << 24;
    if (rotateSpeed == 0.0f)
        DrawPrimRect(Vector3(x, y, 0.0f), screenW, screenH, colour, uv_);
    else
        DrawPrimRectCentered(Vector3(x, y, 0.0f), screenW, screenH, angle, colour, uv_);
}

// Rotation follows the frame time, but the fade moves by one fixed step per call, whatever time
// has passed.
void GuiImage::Update(double frameTime)
{
    if (rotateSpeed != 0.0f) angle += rotateSpeed * static_cast<float>(frameTime);
    if (alpha == targetAlpha) return;
    // Once no more than one step is left, alpha lands exactly on the target, so a fade neither
    // overshoots nor swings around it.
    if (std::fabs(targetAlpha / 255.0f - alphaLevel) > std::fabs(alphaStep)) {
        alphaLevel += alphaStep;
        alpha = static_cast<std::uint8_t>(std::clamp(alphaLevel * 255.0f, 0.0f, 255.0f));
    } else {
        alpha = targetAlpha;
    }
}

void GuiImage::FadeTo(int target, float seconds)
{
    targetAlpha = static_cast<std::uint8_t>(target & 0xff);
    if (!(seconds >= 0.05f)) alpha = targetAlpha; // NaN and short fades are immediate
    // Starts from the alpha now shown, because the last step of an earlier fade leaves alphaLevel
    // short of its target.
    alphaLevel = alpha / 255.0f;
    // The step assumes one Update every 0.05 seconds: from 0 to 255 in 2 seconds it is 0.025, or
    // about 40 calls.
    if (alpha != targetAlpha) alphaStep = (targetAlpha - alpha) * 0.05f / seconds / 255.0f;
}

// Shifts the unscaled position so that the image ends at (x, y) plus its scaled move, given that
// the screen position still comes from Layout with the same owner. With posX = 10, scaleX = 2,
// screenX = 20, a scaled move of 4 and x = 50, posX grows by 34 / 2 to 27 and screenX becomes 54.
// A scale of 0 leaves the position alone, as it cannot be divided by.
void GuiImage::MoveTo(float x, float y, const GuiOwnerRect* owner)
{
    if (scaleX != 0.0f && scaleY != 0.0f) {
        posX += (x - screenX + moveScaledX) / scaleX;
        posY += (y - screenY + moveScaledY) / scaleY;
    }
    screenX = posX * scaleX;
    screenY = posY * scaleY;
    if (owner) {
        screenX += owner->x;
        screenY = static_cast<float>(GetScreenHeight()) - ((owner->y + owner->h) - screenY);
    }
}

// Places the image by its owner with the move included, leaving posX and posY untouched. fromTop
// selects the flipped y that Layout also uses; otherwise screenY is the unflipped value.
void GuiImage::Replace(const GuiOwnerRect& owner, bool fromTop)
{
    if (variants_.empty()) return;
    screenX = posX * scaleX + moveScaledX + owner.x;
    const float v = (owner.y + owner.h) - (posY * scaleY + moveScaledY);
    screenY = fromTop ? static_cast<float>(GetScreenHeight()) - v : v;
}

// Keeps the image in place while its owner's reference rectangle changes: if refX goes from 100 to
// 150, a posX of 30 becomes -20 and their sum stays 130. The y shift has the opposite sign because
// posY counts down from the refY + refH edge.
void GuiImage::Rebase(const GuiOwnerRect& oldOwner, const GuiOwnerRect& newOwner)
{
    posX += oldOwner.refX - newOwner.refX;
    posY += (newOwner.refY + newOwner.refH) - (oldOwner.refY + oldOwner.refH);
    screenX = posX * scaleX + newOwner.x;
    screenY = static_cast<float>(GetScreenHeight()) - ((newOwner.y + newOwner.h) - posY * scaleY);
}

// Shrinks the drawn width and the texture part together, so the picture is cut rather than
// squeezed. It uses the scale of the last Layout, which applies the fraction again itself.
void GuiImage::SetFWidth(float f)
{
    fWidth = f;
    screenW = RoundHalfDown(sizeW * scaleX * f);
    ComputeUv();
}

void GuiImage::SetFHeight(float f)
{
    fHeight = f;
    screenH = RoundHalfDown(sizeH * scaleY * f);
    ComputeUv();
}

std::unique_ptr<GuiImage> GuiImage::Clone() const
{
    auto image = std::make_unique<GuiImage>();
    image->CopyFrom(*this);
    return image;
}

void GuiImage::CopyFrom(const GuiImage& other)
{
    // Copying onto itself would clear the variants before they are read.
    if (&other == this) return;
    ReleaseTexture();
    // Comes after ReleaseTexture, so variant_ no longer points at one of the variants destroyed
    // here.
    variants_.clear();
    name = other.name;
    posX = other.posX, posY = other.posY, sizeW = other.sizeW, sizeH = other.sizeH;
    screenX = other.screenX, screenY = other.screenY, screenW = other.screenW, screenH = other.screenH;
    moveX = other.moveX, moveY = other.moveY, moveScaledX = other.moveScaledX, moveScaledY = other.moveScaledY;
    std::copy(other.uv_, other.uv_ + 8, uv_);
    for (const auto& v : other.variants_) variants_.push_back(std::make_unique<GuiImageVariant>(*v));
    linearFilter = other.linearFilter;
    alpha = other.alpha;
    scaleX = other.scaleX, scaleY = other.scaleY;
    fWidth = other.fWidth, fHeight = other.fHeight;
    targetAlpha = other.targetAlpha;
    alphaStep = other.alphaStep, alphaLevel = other.alphaLevel;
    rotateSpeed = other.rotateSpeed, angle = other.angle;
    // Acquires the texture for this image too, since each image releases its own. The copy can be
    // drawn with the copied coordinates at once, while variant_ stays null until Layout picks from
    // its own variants.
    if (other.texture_) texture_ = textureRegistry.Acquire(other.texture_->stageHint, other.texture_->name.c_str());
}

// ------------------------------------------------------------------ GuiAlignedImage

bool GuiAlignedImage::ReadKey(ParconCursor& cursor)
{
    const char* key = cursor.List()->Name();
    if (key && std::string_view(key) == "align") {
        const char* word = cursor.NextString();
        const std::string w = word ? word : "";
        // The word is compared without regard to case, unlike the key; a missing or unknown word
        // means left.
        align = EqualNoCase(w, "TOP")      ? kTop
                : EqualNoCase(w, "RIGHT")  ? kRight
                : EqualNoCase(w, "BOTTOM") ? kBottom
                                           : kLeft;
        return true;
    }
    if (key && std::string_view(key) == "margin") {
        margin = static_cast<float>(cursor.NextInt());
        return true;
    }
    if (key && std::string_view(key) == "marginEdge") {
        marginEdge = static_cast<float>(cursor.NextInt());
        return true;
    }
    return GuiImage::ReadKey(cursor);
}

void GuiAlignedImage::Layout(GuiScreenSize screen, const GuiOwnerRect* owner)
{
    // Must come first, since it sets the scales used below. The margins follow the axis of the
    // alignment: vertical for top and bottom, horizontal for left and right.
    GuiImage::Layout(screen, owner);
    const float s = (align == kTop || align == kBottom) ? scaleY : scaleX;
    marginEdgeScaled = marginEdge * s;
    marginScaled = margin * s;
}

std::unique_ptr<GuiImage> GuiAlignedImage::Clone() const
{
    auto image = std::make_unique<GuiAlignedImage>();
    image->CopyFrom(*this);
    return image;
}

void GuiAlignedImage::CopyFrom(const GuiImage& other)
{
    GuiImage::CopyFrom(other);
    // A source that is not an aligned image leaves alignment and margins as they are.
    if (const auto* o = dynamic_cast<const GuiAlignedImage*>(&other)) {
        align = o->align;
        marginEdge = o->marginEdge, margin = o->margin;
        marginEdgeScaled = o->marginEdgeScaled, marginScaled = o->marginScaled;
    }
}

// ------------------------------------------------------------------ GuiImageList

GuiImage* GuiImageList::CreateImage(ParconCursor& cursor)
{
    auto image = std::make_unique<GuiImage>();
    // Read before adding, because the name decides the place in the list. The list owns the image,
    // and the returned pointer stays valid when others are inserted.
    image->ReadDefinition(cursor);
    return Add(std::move(image));
}

// An image in the list must not be renamed, or the order that Find searches by is broken. Equal
// names are kept, the newest last.
GuiImage* GuiImageList::Add(std::unique_ptr<GuiImage> image)
{
    const auto at = std::upper_bound(images_.begin(), images_.end(), image->name,
                                     [](const std::string& n, const auto& im) { return NameLess(n, im->name); });
    return images_.insert(at, std::move(image))->get();
}

GuiImage* GuiImageList::Find(const char* name) const
{
    if (!name) return nullptr;
    const std::string key(name);
    const auto it = std::lower_bound(images_.begin(), images_.end(), key,
                                     [](const auto& im, const std::string& n) { return NameLess(im->name, n); });
    // The search gives the first name not less than the key, so equality must still be tested. Of
    // several equal names, the first added is found.
    return it != images_.end() && EqualNoCase((*it)->name, key) ? it->get() : nullptr;
}

void GuiImageList::CopyFrom(const GuiImageList& other)
{
    if (&other == this) return;
    Clear();
    for (const auto& im : other.images_) {
        auto copy = std::make_unique<GuiImage>();
        copy->CopyFrom(*im);
        // Appending is enough, since the source is already sorted.
        images_.push_back(std::move(copy));
    }
}

// Afterwards the images draw nothing until LayoutAll acquires their textures again.
void GuiImageList::ReleaseTextures()
{
    for (auto& im : images_) im->ReleaseTexture();
}
void GuiImageList::UpdateAll(double frameTime)
{
    for (auto& im : images_) im->Update(frameTime);
}
void GuiImageList::LayoutAll(GuiScreenSize screen, const GuiOwnerRect* owner)
{
    for (auto& im : images_) im->Layout(screen, owner);
}
void GuiImageList::RenderAll(float offsetX, float offsetY, float alphaFactor) const
{
    for (const auto& im : images_) im->Render(offsetX, offsetY, alphaFactor);
}
void GuiImageList::ReplaceAll(const GuiOwnerRect& owner, bool fromTop)
{
    for (auto& im : images_) im->Replace(owner, fromTop);
}
void GuiImageList::MoveToAll(float x, float y, const GuiOwnerRect* owner)
{
    for (auto& im : images_) im->MoveTo(x, y, owner);
}
void GuiImageList::SetPosAll(float x, float y)
{
    for (auto& im : images_) im->SetPos(x, y);
}
void GuiImageList::RebaseAll(const GuiOwnerRect& oldOwner, const GuiOwnerRect& newOwner)
{
    if (&oldOwner == &newOwner) return;
    for (auto& im : images_) im->Rebase(oldOwner, newOwner);
}
void GuiImageList::SetRGB(std::uint32_t rgb)
{
    for (auto& im : images_) im->SetRGB(rgb);
}

void GuiImageList::SetColor(const char* name, std::uint32_t argb)
{
    // Without a name the call applies to every image; with one, only to the first match, and an
    // unknown name changes nothing.
    if (!name) {
        for (auto& im : images_) im->color = argb;
    } else if (GuiImage* im = Find(name)) {
        im->color = argb;
    }
}

void GuiImageList::SetFWidth(const char* name, float f)
{
    if (!name) {
        for (auto& im : images_) im->SetFWidth(f);
    } else if (GuiImage* im = Find(name)) {
        im->SetFWidth(f);
    }
}

void GuiImageList::SetFHeight(const char* name, float f)
{
    if (!name) {
        for (auto& im : images_) im->SetFHeight(f);
    } else if (GuiImage* im = Find(name)) {
        im->SetFHeight(f);
    }
}

void GuiImageList::SetOneImageAlpha(const char* name, int alpha, float seconds, bool force)
{
    if (!name) {
        for (auto& im : images_) im->FadeTo(alpha, seconds);
        return;
    }
    const GuiImage* found = Find(name);
    if (!found && !force) return;
    // Fades the named image to alpha and the others to 0. When force is set and the name is
    // unknown, found is null and matches none, so every image fades out.
    for (auto& im : images_) im->FadeTo(im.get() == found ? alpha : 0, seconds);
}
