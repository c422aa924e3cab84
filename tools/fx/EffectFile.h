// Generated effect files: one small Parcon definition file of any effect kind, written from its
// kind (the file name's extension) and a list of keyword entries, with the one-colour textures it
// names, for the effect tests, the fuzz seeds and the demo data. The text is written from the
// description alone (not through the engine's readers), so a reader test compares two independent
// implementations. Every kind's helpers build their descriptions from these pieces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fxgen {

// One top-level list of an effect file: (keyword value ...). Values are written as they stand
// when they are numbers, else as quoted Parcon strings; `raw` entries are written whole as given
// (to make faulty files on purpose: a missing value, an unclosed list).
struct EffectEntry {
    std::string keyword;
    std::vector<std::string> values;
    std::string raw; // non-empty: the whole entry text, keyword and values ignored
};

// A texture of one colour: an uncompressed opaque TGA of w x h pixels of colour 0xRRGGBB.
struct EffectTexture {
    std::string file; // data path of the TGA, extension included
    std::uint32_t colour = 0xFFFFFF;
    int w = 4, h = 4;
};

struct EffectFileDescription {
    std::string name; // data path without the extension (backslashes or slashes)
    std::string kind; // the extension: "fxlight", "fxgroup", ...
    std::vector<EffectEntry> entries;
    std::vector<EffectTexture> textures;

    // The data path of the effect file: name + "." + kind.
    std::string Path() const { return name + "." + kind; }
    // Appends (keyword value ...) with the values given as numbers or texts.
    EffectFileDescription& Key(const std::string& keyword, std::vector<std::string> values = {});
    EffectFileDescription& Raw(const std::string& text);
    EffectFileDescription& Texture(const std::string& file, std::uint32_t colour, int w = 4, int h = 4);
};

// A number as the effect files write it ("%g").
std::string Num(double v);

// The text of the effect file: one entry per line, in order.
std::string EffectFileText(const EffectFileDescription& d);

// Writes the effect file and every texture it names below root. A path that is empty, absolute,
// carries a drive or a ".." part is refused before anything is written; false with the reason.
bool WriteEffectFile(const EffectFileDescription& d, const std::string& root, std::string* error);

// Effect descriptions read from a description file (Parcon), one list per effect file:
//
//     (effect "fx\red_light" fxlight          # name (data path without extension), kind
//         (key color 1 0 0) (key range 40)    # any keyword with its values
//         (raw "(range)")                     # an entry written as it stands
//         (texture "fx\red.tga" 255 0 0 4 4)) # file r g b [w h]
//
// False with the reason (the parser's message naming the file, or the faulty list) on the first
// fault; nothing is returned then.
bool ParseEffectDescriptions(const std::string& text, const char* fileName, std::vector<EffectFileDescription>* out,
                             std::string* error);

} // namespace fxgen
