// GUI images: named textured rectangles of windows and controls, each with one or more variants of
// its texture for different screen sizes, an alpha level that fades over time, a constant
// rotation and an RGB tint. GuiImageList keeps the images of one control or window sorted by name
// (case-insensitive); GuiAlignedImage sits against one edge of its control.
//
// Geometry: pos and size are reference units of the variant's screen size; a variant is drawn 1:1
// on a screen of its own size and scaled per axis on others. The owner (a window) is given as its
// screen and reference rectangles, y upwards from the bottom of the screen.
//
// A variant without a screen size (0 x 0) is drawn 1:1 on every screen: dividing by its size
// would give an infinite scale.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ParconCursor;
struct TextureEntry;

// The owner's rectangles: screen pixels and reference units, both y upwards from the bottom.
struct GuiOwnerRect {
    float x = 0, y = 0, w = 0, h = 0;
    float refX = 0, refY = 0, refW = 0, refH = 0;
};

struct GuiScreenSize {
    std::int32_t w = 0, h = 0;
};

struct GuiImageVariant {
    std::string fileName;
    std::int32_t screenW = 0, screenH = 0;
    std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // In 64 bits: a window file may give any int (the reader clamps to the int range), and the sum
    // of two such sizes overflows 32.
    std::int64_t Sum() const { return std::int64_t{screenW} + screenH; }
};

// The GUI's texture filter switch: point or linear filtering on texture stage 0, set only when it
// changes. Reset forgets the remembered mode (the next call sets it again).
void SetGuiFilter(bool linear);
void ResetGuiFilter();

class GuiImage {
public:
    GuiImage() = default;
    virtual ~GuiImage();
    GuiImage(const GuiImage&) = delete;
    GuiImage& operator=(const GuiImage&) = delete;

    // Every list element after the cursor that is itself a list goes to ReadKey.
    void ReadDefinition(ParconCursor& cursor);
    virtual bool ReadKey(ParconCursor& cursor);
    virtual void Layout(GuiScreenSize screen, const GuiOwnerRect* owner);
    void Render(float offsetX, float offsetY, float alphaFactor) const;
    void Update(double frameTime);
    void FadeTo(int target, float seconds);
    void MoveTo(float x, float y, const GuiOwnerRect* owner);
    void Replace(const GuiOwnerRect& owner, bool fromTop);
    void Rebase(const GuiOwnerRect& oldOwner, const GuiOwnerRect& newOwner);
    void SetPos(float x, float y) { posX = x, posY = y; }
    void SetFWidth(float f);
    void SetFHeight(float f);
    void SetRGB(std::uint32_t rgb) { color = (color & 0xff000000u) | (rgb & 0x00ffffffu); }
    void AddVariant(std::unique_ptr<GuiImageVariant> variant);
    virtual std::unique_ptr<GuiImage> Clone() const;
    virtual void CopyFrom(const GuiImage& other);
    void ReleaseTexture();

    const GuiImageVariant* Variant() const { return variant_; }
    int VariantCount() const { return static_cast<int>(variants_.size()); }
    const TextureEntry* Texture() const { return texture_; }
    const float* Uv() const { return uv_; }

    std::string name;
    float posX = 0, posY = 0, sizeW = 0, sizeH = 0;
    float screenX = 0, screenY = 0, screenW = 0, screenH = 0;
    float moveX = 0, moveY = 0, moveScaledX = 0, moveScaledY = 0;
    bool linearFilter = false;
    std::uint8_t alpha = 0;
    float scaleX = 1, scaleY = 1;
    float fWidth = 1, fHeight = 1;
    std::uint8_t targetAlpha = 0;
    float alphaStep = 0, alphaLevel = 0;
    float noFilter = 0;
    std::uint32_t color = 0xffffffffu;
    float rotateSpeed = 0, angle = 0;

protected:
    void ComputeUv();

    TextureEntry* texture_ = nullptr;
    float uv_[8] = {0, 0, 0, 1, 1, 1, 1, 0};
    std::vector<std::unique_ptr<GuiImageVariant>> variants_; // ascending screenW + screenH
    const GuiImageVariant* variant_ = nullptr;
};

class GuiAlignedImage : public GuiImage {
public:
    enum : std::int32_t { kLeft = 2, kRight = 4, kTop = 8, kBottom = 16 };

    bool ReadKey(ParconCursor& cursor) override;
    void Layout(GuiScreenSize screen, const GuiOwnerRect* owner) override;
    std::unique_ptr<GuiImage> Clone() const override;
    void CopyFrom(const GuiImage& other) override;

    std::int32_t align = kLeft;
    float marginEdge = 0, margin = 0;
    float marginEdgeScaled = 0, marginScaled = 0;
};

class GuiImageList {
public:
    GuiImageList() = default;
    virtual ~GuiImageList() = default;
    GuiImageList(const GuiImageList&) = delete;
    GuiImageList& operator=(const GuiImageList&) = delete;

    GuiImage* CreateImage(ParconCursor& cursor);
    GuiImage* Add(std::unique_ptr<GuiImage> image);
    GuiImage* Find(const char* name) const;
    void Clear() { images_.clear(); }
    void CopyFrom(const GuiImageList& other);
    void ReleaseTextures();
    void UpdateAll(double frameTime);
    void LayoutAll(GuiScreenSize screen, const GuiOwnerRect* owner);
    void RenderAll(float offsetX, float offsetY, float alphaFactor) const;
    void ReplaceAll(const GuiOwnerRect& owner, bool fromTop);
    void MoveToAll(float x, float y, const GuiOwnerRect* owner);
    void SetPosAll(float x, float y);
    void RebaseAll(const GuiOwnerRect& oldOwner, const GuiOwnerRect& newOwner);
    void SetRGB(std::uint32_t rgb);
    void SetColor(const char* name, std::uint32_t argb);
    void SetFWidth(const char* name, float f);
    void SetFHeight(const char* name, float f);
    void SetOneImageAlpha(const char* name, int alpha, float seconds, bool force);

    int Count() const { return static_cast<int>(images_.size()); }
    GuiImage* At(int i) const { return images_[static_cast<std::size_t>(i)].get(); }

private:
    std::vector<std::unique_ptr<GuiImage>> images_; // sorted by name, case-insensitive
};

// The current device screen size (0 x 0 without a device).
GuiScreenSize CurrentGuiScreen();
