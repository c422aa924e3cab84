// Image libraries: pictures known by a short name (the file name without directory and
// extension), filled from a directory. The game keeps two: faceImages, the faces that dialog,
// quest and character windows show (script function AddFaces), and balloonImages, the talk
// balloons drawn over characters ("dialog" and "quest"; AddBalloons).
//
// Every image holds one texture reference in the registry. Several images may share a name (files
// of one name in different directories or with different extensions); a lookup finds one of them.
// Names no image has make Find and Draw return null or false without a message.
//
// GUI images made from a library picture (CreateGuiImage, CreateGuiAlignedImage) show the texture
// that Find returns (its registry name is the image's file name without extension) as their one
// screen-size variant, opaque at once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/math/Matrix.h"

struct TextureEntry;
class GuiImage;
class GuiAlignedImage;

// Makes image show the texture of fileName: size w x h reference units of a screen of
// screenW x screenH, alpha 255 at once, one variant of that file and size, laid out for the
// current screen.
void InitGuiImage(GuiImage& image, const char* fileName, float w, float h, int screenW, int screenH);

class NamedImage {
public:
    NamedImage() = default;
    ~NamedImage() { Free(); }
    NamedImage(const NamedImage&) = delete;
    NamedImage& operator=(const NamedImage&) = delete;

    // Acquires the texture of the path (without extension; the registry tries its image formats
    // when it loads) and takes the path's file name as the name.
    void Load(const char* path);
    // Releases the texture and forgets the name.
    void Free();

    std::string name;
    TextureEntry* texture = nullptr;
};

class ImageLibrary {
public:
    // A new image of the path (without extension), inserted at its sorted place even when the
    // name is taken.
    void Add(const char* path);
    // Adds every file matching the pattern (cut at its extension), in listing order, or, when
    // nothing matches, the pattern itself as one image; then loads the textures waiting in the
    // registry.
    void LoadDirectory(const char* pattern);
    // The texture of an image of that name (any letter case); null when none.
    TextureEntry* Find(const char* name) const;
    // Draws the image as a standing quad (white, opaque) on base, width x height, in the
    // background camera's world transform; false when no image has that name.
    bool Draw(const char* name, const Vector3& base, float width, float height) const;
    // A new GUI image (or aligned image) of the library's image of that name (any letter case),
    // w x h reference units of a screen of screenW x screenH; null when no image has that name.
    // The caller owns it.
    std::unique_ptr<GuiImage> CreateGuiImage(const char* name, float w, float h, int screenW, int screenH) const;
    std::unique_ptr<GuiAlignedImage> CreateGuiAlignedImage(const char* name, float w, float h, int screenW,
                                                           int screenH) const;
    // Frees every image.
    void Clear();
    int Count() const { return static_cast<int>(images_.size()); }
    const NamedImage& At(int i) const { return *images_[static_cast<std::size_t>(i)]; }

private:
    std::vector<std::unique_ptr<NamedImage>> images_; // sorted by name, case-insensitive
};

extern ImageLibrary faceImages;
extern ImageLibrary balloonImages;
