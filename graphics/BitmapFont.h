// Bitmap fonts: text drawn from glyphs cut out of font images.
//
// A font image holds rows of glyphs separated by marker pixels of one colour:
// - the colour B of pixel (0, 0) is the background;
// - column 0, from row 1 down, holds the height marker: a run of pixels that differ from B, whose
//   length is the glyph height and whose last colour is the marker colour M; its first row is the
//   top of the first glyph row;
// - glyph rows follow one another with one separator row between them;
// - on the top line of a glyph row, a pixel of colour M ends a glyph (the glyph includes that
//   column); the first glyph row starts at column 1, the others at column 0.
// The glyphs are paired in order with the characters of a text; markers are painted over with B,
// and each image becomes one page (a device texture). A capital letter without a glyph takes its
// small letter's glyph and the other way round.
//
// Characters are single bytes (a 256-entry table) or, while the program runs in UTF-8 mode,
// 16-bit characters in a sorted table. Text is always data, never a format. Text is drawn as one
// triangle strip per page through the shared 36-byte vertex buffer, in the current world
// transform, with the glyph standing on the pen point and y pointing up. A font can declare the
// screen size it was designed for; widths and heights then scale to the actual screen.
//
// Every font alive is known: when the device drops its textures (a display-mode change) each one
// makes its page textures again (ReloadAllAfterDeviceReset), so a font never draws with a texture
// handle that the device has since given to another picture.
//
// Failures: an image that cannot be opened or decoded is fatal ("Could not open \"%s\".",
// "Unknown bitmap file format \"%s\"."); an image without a height marker adds a page without
// glyphs. Without a render device pages get texture 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/math/Matrix.h"
#include "graphics/Bitmap.h"

struct FontPage {
    std::uint32_t texture = 0;
    float invWidth = 0.0f, invHeight = 0.0f;
    std::string file; // the image it was made from (reloads take it from there)
    int load = 0;     // which Load call made it (pages of one call share their lists)
};

struct Glyph {
    std::int16_t page = 0, x = 0, y = 0, width = 0;
};

struct WideGlyph {
    std::uint16_t page = 0, x = 0, y = 0, width = 0, code = 0;
};

class BitmapFont {
public:
    // Characters one drawing or measuring call takes at most.
    static constexpr int kMaxText = 511;

    BitmapFont();
    ~BitmapFont();
    BitmapFont(const BitmapFont&) = delete;
    BitmapFont& operator=(const BitmapFont&) = delete;

    // The images one Load call names, read and decoded. Reading changes no font, so a caller that
    // loads several lists reads them all first and adds them only when every image could be read.
    struct Source {
        std::string bitmaps, chars;
        std::vector<std::string> files;
        std::vector<ImageBlock> images; // one per file
    };
    // Reads every image of bitmaps (file names separated by "," or ";"); an image that cannot be
    // opened or decoded is the fatal error of the header.
    static Source Read(const char* bitmaps, const char* chars);
    // Adds a page per image of the source and the glyphs found in them, paired with its characters.
    void Add(Source source);
    // Read and Add: an image that cannot be read leaves the font as it was.
    void Load(const char* bitmaps, const char* chars);
    // Releases the page textures and forgets pages, glyphs and source lists.
    void Free();
    void SetPageTexture(int index, std::uint32_t texture);
    // The script call that makes the font again: CreateFont({bitmaps...}, {characters...}), one
    // pair per Load call, each text in double quotes with backslashes and double quotes escaped.
    std::string RebuildCall() const;
    // Makes every page's texture again from its own image, markers painted over as when loaded;
    // the textures the pages held are released first.
    void ReloadTextures();
    // After the device dropped every texture: each font alive forgets the handles of its pages
    // (they name nothing now, or another texture) and makes its page textures again.
    static void ReloadAllAfterDeviceReset();

    // The glyph of a character code (width 0: none): single-byte mode glyphs[code], nothing for 256
    // and above; UTF-8 mode the wide glyph, glyphs[0] standing in for a missing code. own tells
    // whether the code has a glyph of its own.
    Glyph FindGlyph(unsigned code, bool* own = nullptr) const;
    float GlyphWidth(unsigned code) const;
    float ScaleX(float v) const;
    float ScaleY(float v) const;
    float Height() const { return ScaleY(static_cast<float>(height)); }
    bool NeedsRescale(float sx, float sy) const;

    // Draws text with its first glyph's left edge at (x, y, z); spacing is added to every advance
    // (after the font's offset). At most kMaxText characters.
    void Print(float x, float y, float z, float spacing, std::uint32_t colour, const char* text) const;
    void PrintWide(float x, float y, float z, float spacing, std::uint32_t colour, const char16_t* text) const;
    // The width of the text in screen pixels (the spacing after the last character counted).
    float TextWidth(float spacing, const char* text) const;
    float TextWidthWide(float spacing, const char16_t* text) const;

    std::vector<FontPage> pages;
    Glyph glyphs[256] = {};
    std::vector<WideGlyph> wideGlyphs; // sorted by code
    int height = 0;
    float offset = 0.0f;
    int designWidth = 0, designHeight = 0;
    std::vector<std::string> names;     // the bitmap list of each Load, one entry per page
    std::vector<std::string> charLists; // the character text of each Load, one entry per page

private:
    struct Batch;
    void AddPage(const std::string& file, ImageDesc& image, int load, const std::u16string& wideChars,
                 const std::string& chars, std::size_t* next, bool* ended);
    void ScanGlyphs(ImageDesc& image, int page, const std::u16string& wideChars, const std::string& chars,
                    std::size_t* next, bool* ended);
    void AddGlyph(unsigned code, const Glyph& g);
    void CompleteCases();
    void DrawBatches(std::vector<Batch>& batches, float y, float z, float spacing, std::uint32_t colour) const;
    void AddToBatch(std::vector<Batch>& batches, const Glyph& g, float* penX, float spacing) const;
};

// A 6-vertex piece of a glyph strip (position, normal, colour, texture coordinates) at the pen.
struct GlyphVertex {
    float x, y, z;
    float nx, ny, nz;
    std::uint32_t colour;
    float u, v;
};
void BuildGlyphQuad(GlyphVertex out[6], const Vector3& pen, std::uint32_t colour, const Glyph& glyph, int height,
                    const FontPage& page, float spacing);
