// The system font the console writes with: a TrueType font of the system's font package
// (fonts-dejavu-core), independent of the game's bitmap fonts, rendered into plain 32-bit pixels
// that the engine uploads as a texture.
//
// Open fails (null, with the reason in *error) when the font library cannot start or no font
// file is found; the console then draws nothing. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// A block of 0xAARRGGBB pixels, row 0 at the top, pitch width * 4 bytes; starts transparent.
struct TextCanvas {
    TextCanvas(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w > 0 ? w : 0) * (h > 0 ? h : 0)) {}
    int width;
    int height;
    std::vector<std::uint32_t> pixels;
};

class SystemFont {
public:
    // The first font of the list that opens, at pointSize points.
    static std::unique_ptr<SystemFont> Open(int pointSize, std::string* error);
    ~SystemFont();
    SystemFont(const SystemFont&) = delete;
    SystemFont& operator=(const SystemFont&) = delete;

    // Pixels from one text row to the next.
    int LineSkip() const;
    // How many pixels wide the UTF-8 text is drawn (0 for empty or null text).
    int TextWidth(const char* utf8) const;

    // Blends UTF-8 text onto the canvas with its top-left corner at (x, y), clipped to the canvas.
    // Empty or null text draws nothing.
    void Draw(TextCanvas& canvas, const char* utf8, int x, int y, std::uint32_t argb) const;

private:
    struct Impl;
    explicit SystemFont(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
