// Generated GUI data: window definition files, their images (solid-colour TGAs, one colour per
// image, so a pixel read back from the screen names the image it came from) and cursor windows,
// made from a small description, for the tests, the fuzz seeds and the demo. The window text is
// written here from the description alone (not through the engine's loader), so a loader test
// compares two independent implementations.
//
// Every image of a description names its own TGA file (written with its colour) and one screen
// size variant; controls carry images, a text and any further keys as raw Parcon text. Keys can
// be left out (screenSize, size) to make faulty files on purpose.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct GeneratedGuiImage {
    std::string name;                  // image name ("on", "_over", ...); empty: no name key
    std::string file;                  // data path without extension; the TGA is written as file + ".tga"
    std::uint32_t colour = 0;          // 0xRRGGBB of every pixel
    int x = 0, y = 0, w = 0, h = 0;    // reference position (lower-left corner) and size
    std::optional<int> alpha = 255;    // the "alpha" key; nullopt: none (the image starts hidden)
    int screenW = 1024, screenH = 768; // the variant's screen size; 0, 0: no screenSize key
    int texW = 8, texH = 8;            // size of the TGA
    std::string extra;                 // raw keys put inside the image list
    bool external = false;             // a picture another tool makes: no TGA written for it
};

struct GeneratedGuiControl {
    std::string kind = "OBJECT";
    std::string name;
    float x = 0, y = 0, w = 0, h = 0;
    std::optional<std::string> text; // the "text" key (a string-table key)
    std::vector<GeneratedGuiImage> images;
    std::vector<std::string> keys; // raw "(key value ...)" lists
    // Controls written inside this one, after its keys. With partKey empty a part is a
    // (field KIND ...) list (a list's row, a child control); otherwise a (partKey keys...) list
    // whose kind the key implies ("scrollBar", "button_up", "button_down", "indicator",
    // "tagLeft", "tagRight", "memoTmp", a tab control's "tab").
    std::string partKey;
    std::vector<GeneratedGuiControl> parts;
};

// A control of the kind at (x, y) of w x h, with raw keys.
inline GeneratedGuiControl GuiControlAt(const std::string& kind, const std::string& name, int x, int y, int w, int h,
                                        std::vector<std::string> keys = {})
{
    GeneratedGuiControl c;
    c.kind = kind;
    c.name = name;
    c.x = static_cast<float>(x), c.y = static_cast<float>(y), c.w = static_cast<float>(w), c.h = static_cast<float>(h);
    c.keys = std::move(keys);
    return c;
}

struct GeneratedGuiWindow {
    std::string name; // empty: no name key
    std::optional<std::array<int, 2>> screenSize = std::array<int, 2>{1024, 768};
    int x = 0, y = 0;                       // lower-left corner, y upwards
    std::optional<std::array<int, 2>> size; // nullopt: no size key
    std::optional<int> renderLevel;
    std::string margin; // "L 200" and the like; empty: none
    std::vector<std::array<float, 2>> points;
    std::vector<GeneratedGuiImage> images;
    std::vector<GeneratedGuiControl> controls;
    std::vector<std::string> keys; // raw window keys
    // Images written under a key of their own, (key (pos ...) (def ...)): the frame pieces of a
    // sizeable window ("fr_lt", "fr_t", ...).
    std::vector<std::pair<std::string, GeneratedGuiImage>> keyedImages;
};

// The keys of inventory places and item icons, as raw keys of a control:
// `cells` of columns x rows cells, usable flags listed row by row from the top row (empty: every
// cell usable; missing flags leave cells usable); `acceptClass` with item-type names; `item` with
// an item definition file and a quantity (0: none given).
std::string GuiCellsKey(int columns, int rows, const std::vector<int>& usable);
std::string GuiAcceptKey(const std::vector<std::string>& classNames);
std::string GuiItemKey(const std::string& file, int quantity);
// A shop window's stock rule, a raw window key: `items` minimum maximum class, then the level
// offset and the quality factor (the factor written only when not 1).
std::string GuiShopItemsKey(int minimum, int maximum, const std::string& className, float levelOffset = 0.0f,
                            float factor = 1.0f);

// The window definition text of the description.
std::string GenerateGuiWindowText(const GeneratedGuiWindow& w);

// Writes the window file at path (a relative data path below root) and every TGA its images and
// its controls' images name. False with the reason when a path is refused or cannot be written.
bool WriteGeneratedGuiWindow(const GeneratedGuiWindow& w, const std::string& root, const std::string& path,
                             std::string* error);

// A cursor window: one image per cursor name (its name and colour taken from the description),
// each 32 x 32 reference units of the description's screen size, hanging down from the mouse
// point, written like any window.
bool WriteGeneratedCursorWindow(const std::vector<GeneratedGuiImage>& cursors, const std::string& root,
                                const std::string& path, std::string* error);

// A window description read from a description file (Parcon), one list per window:
//
//     (window "data\gui\menu.gui"                 # the window file written
//         (name "menu") (screenSize 1024 768) (screenPos 362 284) (size 300 200)
//         (renderLevel 2) (margin "L 200") (point 0 0) (point 300 0) (point 150 200)
//         (key "(alwaysVisible 1)")                  # any further window key, as written
//         (img "bg" "data\gui\menu_bg" 40 40 60 0 200 300 200)   # name file r g b x y w h [alpha]
//         (pic "sun" "data\bitmap\sun" 20 180 32 32)  # a picture another tool makes: name file x y w h
//         (keyImg "fr_t" "data\gui\edge" 90 90 90 0 0 0 0)      # an image under its own key
//         (field BUTTON "start" 20 80 260 30        # kind name x y w h
//             (text "menu.start") (img "_over" "data\gui\lit" 90 90 140 0 30 260 30 0)  # starts hidden
//             (key "(onClick \"Start\")"))
//         (field PLACE "bag" 20 300 160 80         # a place: its grid, classes, items, mirror
//             (cells 4 2 1 1 1 1 1 1 1 0) (accept WEAPON BATTERY)
//             (item "data\items\coin.item" 5) (mirror "hand"))
//         (field LIST "rows" 20 180 240 90         # a field inside a field is a row or child;
//             (field LABEL "r1" 0 0 240 30 (text "menu.r1"))
//             (part scrollBar "bar" 262 180 16 90  # (part KEY ...): a (KEY keys...) list
//                 (key "(type \"VERTICAL\")") (key "(posA 262 164)") (key "(sizeA 16 58)")
//                 (part indicator "" 262 100 16 10 (img "off" "data\gui\ind" 200 200 200 0 10 16 10)))))
//
// A window's control under a key of its own that is followed by the control's kind (a talk alert's
// lines) is a part of the window: (part quest LABEL "line" 0 20 100 20 ...) writes
// (quest LABEL (name "line") ...).
//
// Image colours are bytes; image variants are made for the window's screen size. False with the
// reason (the parser's message, naming the file) on the first fault; nothing is returned then.
struct GuiWindowDescription {
    std::string path;
    GeneratedGuiWindow window;
};
bool ParseGuiWindowDescriptions(const std::string& text, const char* fileName, std::vector<GuiWindowDescription>* out,
                                std::string* error);

// The bytes of an uncompressed 32-bit TGA of w x h pixels, all of colour 0xRRGGBB and opaque.
std::string MakeGuiSolidTga(int w, int h, std::uint32_t colour);
