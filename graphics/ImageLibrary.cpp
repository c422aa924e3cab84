/*
 * Keeps sorted sets of named pictures and hands them out for drawing or as ready GUI images.
 * LoadDirectory and Add take one texture reference from the registry for each path; Find, on which
 * Draw and the two GUI image makers rest, looks a short name up by binary search. The shared state
 * is images_, whose case-insensitive order Add keeps up and Find depends on.
 */
#include "graphics/ImageLibrary.h"

#include <algorithm>

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/io/FileUtil.h"
#include "core/io/TextUtil.h"
#include "graphics/GuiImage.h"
#include "graphics/TextureRegistry.h"

ImageLibrary faceImages;
ImageLibrary balloonImages;

namespace {

bool NameLess(const std::unique_ptr<NamedImage>& image, const std::string& name)
{
    return CompareNoCase(image->name, name) < 0;
}

// The path without the extension of its file name (a dot in a directory name is no extension).
std::string CutExtension(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.find_last_of("\\/");
    // A dot before the last slash belongs to a directory: "ui/face.tga" becomes "ui/face", while
    // "ui.v2/face" stays whole.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

} // namespace

void NamedImage::Load(const char* path)
{
    // Gives back the old reference first, so one object can load again; path must therefore not
    // point into this object's own name, which Free clears.
    Free();
    const char* p = path ? path : "";
    texture = textureRegistry.Acquire(0, p);
    name = PathFileName(p, false);
}

void NamedImage::Free()
{
    if (texture) textureRegistry.Release(texture);
    texture = nullptr;
    name.clear();
}

void ImageLibrary::Add(const char* path)
{
    auto image = std::make_unique<NamedImage>();
    image->Load(path);
    // lower_bound puts a duplicate in front of its namesakes and Find takes the first match, so
    // the image added last wins.
    auto it = std::lower_bound(images_.begin(), images_.end(), image->name, NameLess);
    images_.insert(it, std::move(image));
}

void ImageLibrary::LoadDirectory(const char* pattern)
{
    std::vector<std::string> files;
    ListFiles(pattern, ~static_cast<std::uint32_t>(kFileAttrDirectory), files);
    if (files.empty()) {
        Add(pattern);
    } else {
        for (const std::string& f : files) Add(CutExtension(f).c_str());
    }
    LoadPendingRegistryTextures();
}

TextureEntry* ImageLibrary::Find(const char* name) const
{
    const std::string key = name ? name : "";
    auto it = std::lower_bound(images_.begin(), images_.end(), key, NameLess);
    // The search stops at the first name not below the key, which may be a different one: with
    // "anna" and "carl", "bob" lands on "carl", so equality is checked.
    return it != images_.end() && EqualNoCase((*it)->name, key) ? (*it)->texture : nullptr;
}

bool ImageLibrary::Draw(const char* name, const Vector3& base, float width, float height) const
{
    const TextureEntry* texture = Find(name);
    if (!texture) return false;
    if (renderDevice) {
        renderDevice->SetWorld(BackgroundCameraWorld());
        renderDevice->SetTexture(0, texture->handle);
    }
    DrawPrimStandingQuad(base, width, height, 0xffffffffu);
    return true;
}

void ImageLibrary::Clear() { images_.clear(); }

void InitGuiImage(GuiImage& image, const char* fileName, float w, float h, int screenW, int screenH)
{
    image.sizeW = w;
    image.sizeH = h;
    image.FadeTo(255, 0.0f);
    auto variant = std::make_unique<GuiImageVariant>();
    variant->fileName = fileName ? fileName : "";
    variant->screenW = screenW;
    variant->screenH = screenH;
    image.AddVariant(std::move(variant));
    image.Layout(CurrentGuiScreen(), nullptr);
}

std::unique_ptr<GuiImage> ImageLibrary::CreateGuiImage(const char* name, float w, float h, int screenW,
                                                       int screenH) const
{
    const TextureEntry* texture = Find(name);
    if (!texture) return nullptr;
    auto image = std::make_unique<GuiImage>();
    InitGuiImage(*image, texture->name.c_str(), w, h, screenW, screenH);
    return image;
}

std::unique_ptr<GuiAlignedImage> ImageLibrary::CreateGuiAlignedImage(const char* name, float w, float h, int screenW,
                                                                     int screenH) const
{
    const TextureEntry* texture = Find(name);
    if (!texture) return nullptr;
    auto image = std::make_unique<GuiAlignedImage>();
    // The image still has align kLeft and zero margins when Layout runs inside this call, since
    // the caller can set them only afterwards.
    InitGuiImage(*image, texture->name.c_str(), w, h, screenW, screenH);
    return image;
}
