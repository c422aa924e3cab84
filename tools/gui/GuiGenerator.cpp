/*
 * Reads window descriptions from Parcon lists and turns them into window definition text and
 * solid-colour TGA files. On the reading side ReadWindow fills a window, using ReadField for
 * controls, which calls itself for nested ones, and ReadImage for pictures. On the writing side
 * the text is built first, through ImageText and ControlText, and then the same images are walked
 * again to write their TGAs. One set of file names is passed through that walk, so a picture used
 * in several places is written once per window.
 */
#include "tools/gui/GuiGenerator.h"

#include "core/base/Exception.h"
#include "core/text/Parcon.h"
#include "tools/DescriptionFile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// %g drops needless zeros, so 20.0f is written "20" and 0.5f "0.5". It keeps six significant
// digits; a value of a million or more turns into exponent form.
std::string Num(float v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

// A text as a quoted Parcon string (the tests' texts hold no quotes or line breaks).
std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// The key becomes the name of the list: "img" for plain images, or a window key such as "fr_t" for
// keyed ones. Without an alpha value the key is left out altogether, which differs from writing 0.
std::string ImageText(const GeneratedGuiImage& im, const char* key)
{
    std::string t = std::string("(") + key;
    if (!im.name.empty()) t += " (name " + Quote(im.name) + ")";
    t += " (pos " + std::to_string(im.x) + " " + std::to_string(im.y) + ")";
    t += " (size " + std::to_string(im.w) + " " + std::to_string(im.h) + ")";
    if (im.alpha) t += " (alpha " + std::to_string(*im.alpha) + ")";
    // This list stays open until the double bracket after the file name, so the screen size lands
    // inside it, while the extra keys come after it in the image list.
    t += " (def";
    if (im.screenW || im.screenH)
        t += " (screenSize " + std::to_string(im.screenW) + " " + std::to_string(im.screenH) + ")";
    // The name is written without an extension; WriteImages adds ".tga" when it makes the file.
    t += " (fileName " + Quote(im.file) + "))";
    if (!im.extra.empty()) t += " " + im.extra;
    return t + ")";
}

// Calls itself for the parts, so nesting of any depth is written, with the parts after the
// control's images and raw keys. The indent does not grow with depth; only the brackets carry the
// structure.
std::string ControlText(const GeneratedGuiControl& c)
{
    // With a partKey the kind is not written at all, so a part that must name its kind carries it
    // within partKey, as "quest LABEL" does.
    std::string t = c.partKey.empty() ? "(field " + c.kind : "(" + c.partKey;
    if (!c.name.empty()) t += "\n    (name " + Quote(c.name) + ")";
    t += "\n    (pos " + Num(c.x) + " " + Num(c.y) + ") (size " + Num(c.w) + " " + Num(c.h) + ")";
    // A text that is present but empty still writes (text ""); only a missing one drops the key.
    if (c.text) t += "\n    (text " + Quote(*c.text) + ")";
    for (const GeneratedGuiImage& im : c.images) t += "\n    " + ImageText(im, "img");
    for (const std::string& k : c.keys) t += "\n    " + k;
    for (const GeneratedGuiControl& part : c.parts) t += "\n    " + ControlText(part);
    return t + ")";
}

// Judges the path by its characters alone, without looking at the disk. Two dots anywhere refuse
// it, so "a..b" fails as well as "..\x", and a colon refuses drive letters.
bool SafeRelative(const std::string& path)
{
    if (path.empty() || path[0] == '\\' || path[0] == '/') return false;
    return path.find("..") == std::string::npos && path.find(':') == std::string::npos;
}

bool WriteFile(const std::string& root, const std::string& path, const std::string& bytes, std::string* error)
{
    if (!SafeRelative(path)) {
        if (error) *error = "refused path: " + path;
        return false;
    }
    // Backslashes become slashes because only Windows treats a backslash as a separator; elsewhere
    // the whole data path would end up as one file name.
    std::string rel = path;
    for (char& ch : rel)
        if (ch == '\\') ch = '/';
    const std::filesystem::path native = std::filesystem::path(root) / rel;
    std::error_code ec;
    // The error code is not looked at: if the directory is missing, opening the file below fails
    // and that is what gets reported.
    std::filesystem::create_directories(native.parent_path(), ec);
    // Binary mode matters for the TGAs, since text mode on Windows would put a carriage return
    // before each byte of value 10.
    std::ofstream out(native, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing comes before the check because buffered bytes may reach the disk only now, and a
    // failure there must still count.
    out.close();
    if (!out) {
        if (error) *error = "cannot write " + native.string();
        return false;
    }
    return true;
}

bool WriteImages(const std::vector<GeneratedGuiImage>& images, const std::string& root, std::set<std::string>* done,
                 std::string* error)
{
    for (const GeneratedGuiImage& im : images) {
        // The insert stands last so that an external picture does not claim its name; a later
        // image with the same file that is not external is still written. Among images sharing a
        // file the first one decides colour and size.
        if (im.file.empty() || im.external || !done->insert(im.file).second) continue;
        if (!WriteFile(root, im.file + ".tga", MakeGuiSolidTga(im.texW, im.texH, im.colour), error)) return false;
    }
    return true;
}

// Goes through the parts at every depth with the caller's set, so a picture shared by a control
// and its parts is written once.
bool WriteControlImages(const GeneratedGuiControl& c, const std::string& root, std::set<std::string>* done,
                        std::string* error)
{
    if (!WriteImages(c.images, root, done, error)) return false;
    for (const GeneratedGuiControl& part : c.parts)
        if (!WriteControlImages(part, root, done, error)) return false;
    return true;
}

// A missing string becomes an empty one, because callers build a std::string from the result and
// that must not be given a null pointer.
const char* Text(ParconCursor& c)
{
    const char* t = c.NextString();
    return t ? t : "";
}

// (img name file r g b x y w h [alpha]): a picture this tool writes in its colour; or, external,
// (pic name file x y w h [alpha]): a picture another tool makes.
GeneratedGuiImage ReadImage(const ParconNode& list, int screenW, int screenH, bool external = false)
{
    ParconCursor c(&list, 0);
    GeneratedGuiImage im;
    im.name = Text(c);
    im.file = Text(c);
    // An external picture has no colour in its list, so the numbers right after the file name are
    // already its position.
    if (!external) {
        // The declarators of one declaration are evaluated in order, so the cursor yields red,
        // green, blue. As arguments of a single call the order would not be fixed.
        const int r = c.NextInt(), g = c.NextInt(), b = c.NextInt();
        // Each part is cut to a byte before packing: 90 90 140 becomes 0x5A5A8C, and 300 would
        // wrap to 44.
        im.colour = static_cast<std::uint32_t>((r & 0xff) << 16 | (g & 0xff) << 8 | (b & 0xff));
    }
    im.x = c.NextInt();
    im.y = c.NextInt();
    im.w = c.NextInt();
    im.h = c.NextInt();
    // Without a ninth or sixth number the field's default of 255 stays, so an image read here has
    // an alpha key in any case; a hidden start is asked for with 0.
    if (c.HasNext()) im.alpha = c.NextInt();
    im.screenW = screenW;
    im.screenH = screenH;
    im.external = external;
    return im;
}

// A control from a (field KIND "name" x y w h ...) list; skip: words before KIND (a window part's
// key).
GeneratedGuiControl ReadField(const ParconNode& list, int screenW, int screenH, int skip = 0)
{
    ParconCursor c(&list, 0);
    // Stepping over leading words lets the same reader serve lists where a key stands before the
    // kind.
    for (int i = 0; i < skip; ++i) Text(c);
    GeneratedGuiControl f;
    f.kind = Text(c);
    f.name = Text(c);
    f.x = c.NextFloat();
    f.y = c.NextFloat();
    f.w = c.NextFloat();
    f.h = c.NextFloat();
    // Carries on where the positional values ended. Items that are not named lists are passed
    // over, and a list with an unknown name is dropped without an error.
    for (std::size_t i = c.Index() + 1; i < list.Count(); ++i) {
        const ParconNode* sub = list.At(i);
        if (!sub->IsList() || !sub->Name()) continue;
        ParconCursor k(sub, 0);
        const std::string key = sub->Name();
        if (key == "text")
            f.text = Text(k);
        else if (key == "img")
            f.images.push_back(ReadImage(*sub, screenW, screenH));
        else if (key == "pic")
            f.images.push_back(ReadImage(*sub, screenW, screenH, true));
        else if (key == "key")
            f.keys.push_back(Text(k));
        else if (key == "field")
            f.parts.push_back(ReadField(*sub, screenW, screenH));
        else if (key == "cells") {
            // The cells, accept, item and mirror lists are short forms: each is turned into raw
            // key text and joins the "key" entries in the order read, so ControlText needs no
            // special case for them.
            const int columns = k.NextInt(), rows = k.NextInt();
            std::vector<int> usable;
            while (k.HasNext()) usable.push_back(k.NextInt());
            f.keys.push_back(GuiCellsKey(columns, rows, usable));
        } else if (key == "accept") {
            std::vector<std::string> names;
            while (k.HasNext()) names.push_back(Text(k));
            f.keys.push_back(GuiAcceptKey(names));
        } else if (key == "item") {
            const std::string file = Text(k);
            // The file is read in a statement of its own because the order in which call arguments
            // are evaluated is not fixed, and the quantity must be read second.
            f.keys.push_back(GuiItemKey(file, k.HasNext() ? k.NextInt() : 0));
        } else if (key == "mirror") {
            f.keys.push_back("(mirror " + Quote(Text(k)) + ")");
        } else if (key == "part") {
            GeneratedGuiControl part = ReadField(*sub, screenW, screenH);
            // The first word was read as the kind but is really the part's key: (part indicator ""
            // ...) is written as (indicator ...), without "field".
            part.partKey = part.kind;
            f.parts.push_back(std::move(part));
        }
    }
    return f;
}

GuiWindowDescription ReadWindow(const ParconNode& list)
{
    GuiWindowDescription d;
    ParconCursor c(&list, 0);
    d.path = Text(c);
    GeneratedGuiWindow& w = d.window;
    // The screen size first: the images' variants are made for it.
    for (std::size_t i = 1; i < list.Count(); ++i) {
        const ParconNode* sub = list.At(i);
        if (sub->IsList() && sub->Name() && std::strcmp(sub->Name(), "screenSize") == 0) {
            ParconCursor k(sub, 0);
            const int sw = k.NextInt(), sh = k.NextInt();
            w.screenSize = std::array<int, 2>{sw, sh};
        }
    }
    // A new window starts at 1024 x 768, so a description without a screenSize list gets its
    // images made for that size. The second pass below ignores the screenSize list, having no
    // branch for it.
    const int sw = w.screenSize ? (*w.screenSize)[0] : 0, sh = w.screenSize ? (*w.screenSize)[1] : 0;
    for (std::size_t i = 1; i < list.Count(); ++i) {
        const ParconNode* sub = list.At(i);
        if (!sub->IsList() || !sub->Name()) continue;
        ParconCursor k(sub, 0);
        const std::string key = sub->Name();
        if (key == "name") {
            w.name = Text(k);
        } else if (key == "screenPos") {
            w.x = k.NextInt();
            w.y = k.NextInt();
        } else if (key == "size") {
            const int a = k.NextInt(), b = k.NextInt();
            w.size = std::array<int, 2>{a, b};
        } else if (key == "renderLevel") {
            w.renderLevel = k.NextInt();
        } else if (key == "margin") {
            w.margin = Text(k);
        } else if (key == "point") {
            const float px = k.NextFloat(), py = k.NextFloat();
            w.points.push_back({px, py});
        } else if (key == "key") {
            w.keys.push_back(Text(k));
        } else if (key == "img") {
            w.images.push_back(ReadImage(*sub, sw, sh));
        } else if (key == "pic") {
            w.images.push_back(ReadImage(*sub, sw, sh, true));
        } else if (key == "keyImg") {
            GeneratedGuiImage im = ReadImage(*sub, sw, sh);
            // In a keyImg list the first word is the key the image is written under, not its name.
            // The name is cleared so that ImageText writes no name key.
            std::string imageKey = std::move(im.name);
            im.name.clear();
            w.keyedImages.emplace_back(std::move(imageKey), std::move(im));
        } else if (key == "field") {
            w.controls.push_back(ReadField(*sub, sw, sh));
        } else if (key == "part") {
            // A control under a window key of its own that names its kind: (quest LABEL ...).
            const std::string partKey = Text(k);
            // ReadField starts again at the front of the same list with a cursor of its own, so it
            // has to skip the key already read here.
            GeneratedGuiControl part = ReadField(*sub, sw, sh, 1);
            // Unlike a part inside a field, this one keeps its kind in the text: "quest" and
            // "LABEL" join to "quest LABEL", which ControlText puts right after the bracket.
            part.partKey = partKey + " " + part.kind;
            w.controls.push_back(std::move(part));
        }
    }
    return d;
}

} // namespace

// ReadWindow is handed over as the reader for the "window" lists; the walk over the text and the
// error reports are left to the shared parser.
bool ParseGuiWindowDescriptions(const std::string& text, const char* fileName, std::vector<GuiWindowDescription>* out,
                                std::string* error)
{
    return tools::ParseDescriptions(text, fileName, "window", ReadWindow, out, error);
}

// The 18 header bytes start as zero, which means no image ID, no colour map and an origin at 0, 0;
// only the fields that differ are set. An 8 x 8 picture takes 18 + 8 * 8 * 4 = 274 bytes.
std::string MakeGuiSolidTga(int w, int h, std::uint32_t colour)
{
    std::string out(18, '\0');
    out[2] = 2; // uncompressed true colour
    // Width and height are 16-bit fields, low byte first, so both must lie within 0 to 65535.
    out[12] = static_cast<char>(w & 0xFF);
    out[13] = static_cast<char>(w >> 8);
    out[14] = static_cast<char>(h & 0xFF);
    out[15] = static_cast<char>(h >> 8);
    out[16] = 32;
    out[17] = 0x28; // rows top-down, 8 alpha bits
    for (int i = 0; i < w * h; ++i) {
        // TGA stores a pixel as blue, green, red, alpha: 0x5A5A8C is written as 8C 5A 5A FF.
        out.push_back(static_cast<char>(colour & 0xFF));
        out.push_back(static_cast<char>((colour >> 8) & 0xFF));
        out.push_back(static_cast<char>((colour >> 16) & 0xFF));
        out.push_back(static_cast<char>(0xFF));
    }
    return out;
}

// The flags are appended as given, without checking their number against columns times rows. For 4
// x 2 cells with flags 1 1 1 1 1 1 1 0 the last cell of the bottom row is the unusable one.
std::string GuiCellsKey(int columns, int rows, const std::vector<int>& usable)
{
    std::string t = "(cells " + std::to_string(columns) + " " + std::to_string(rows);
    for (int flag : usable) t += " " + std::to_string(flag);
    return t + ")";
}

// The key written is acceptClass, although the description file's list is called accept.
std::string GuiAcceptKey(const std::vector<std::string>& classNames)
{
    std::string t = "(acceptClass";
    for (const std::string& name : classNames) t += " " + Quote(name);
    return t + ")";
}

// A quantity of 0 is left out, so (item "x" 5) carries a number and (item "x") does not.
std::string GuiItemKey(const std::string& file, int quantity)
{
    std::string t = "(item " + Quote(file);
    if (quantity != 0) t += " " + std::to_string(quantity);
    return t + ")";
}

std::string GuiShopItemsKey(int minimum, int maximum, const std::string& className, float levelOffset, float factor)
{
    std::ostringstream t;
    t << "(items " << minimum << " " << maximum << " " << className;
    // The two numbers are told apart by position, so a factor other than 1 forces the offset out
    // even when it is 0: offset 0 and factor 1.5 end in "0 1.5", offset 2 and factor 1 in "2".
    if (levelOffset != 0.0f || factor != 1.0f) t << " " << levelOffset;
    if (factor != 1.0f) t << " " << factor;
    t << ")";
    return t.str();
}

// The lists stand side by side at the top level, with no enclosing window list. Optional keys that
// are not set leave no trace, which is how a file lacking a key is made.
std::string GenerateGuiWindowText(const GeneratedGuiWindow& w)
{
    std::string t;
    if (!w.name.empty()) t += "(name " + Quote(w.name) + ")\n";
    if (w.screenSize)
        t += "(screenSize " + std::to_string((*w.screenSize)[0]) + " " + std::to_string((*w.screenSize)[1]) + ")\n";
    t += "(screenPos " + std::to_string(w.x) + " " + std::to_string(w.y) + ")\n";
    if (w.size) t += "(size " + std::to_string((*w.size)[0]) + " " + std::to_string((*w.size)[1]) + ")\n";
    if (w.renderLevel) t += "(renderLevel " + std::to_string(*w.renderLevel) + ")\n";
    // The margin goes in without quotes because it holds several values: "L 200" becomes (margin L
    // 200).
    if (!w.margin.empty()) t += "(margin " + w.margin + ")\n";
    // Single points are gathered into one list: 0 0, 300 0 and 150 200 become (points (0 0) (300
    // 0) (150 200)).
    if (!w.points.empty()) {
        t += "(points";
        for (const auto& p : w.points) t += " (" + Num(p[0]) + " " + Num(p[1]) + ")";
        t += ")\n";
    }
    for (const std::string& k : w.keys) t += k + "\n";
    for (const GeneratedGuiImage& im : w.images) t += ImageText(im, "img") + "\n";
    for (const auto& [key, im] : w.keyedImages) t += ImageText(im, key.c_str()) + "\n";
    for (const GeneratedGuiControl& c : w.controls) t += ControlText(c) + "\n";
    return t;
}

// Stops at the first failure, and files written up to then stay on disk. The window file comes
// first, so a refused window path leaves no pictures behind.
bool WriteGeneratedGuiWindow(const GeneratedGuiWindow& w, const std::string& root, const std::string& path,
                             std::string* error)
{
    if (!WriteFile(root, path, GenerateGuiWindowText(w), error)) return false;
    std::set<std::string> done;
    if (!WriteImages(w.images, root, &done, error)) return false;
    // Each keyed image is wrapped in a list of one so that the rules of WriteImages on external,
    // unnamed and repeated files hold here too.
    for (const auto& keyed : w.keyedImages)
        if (!WriteImages({keyed.second}, root, &done, error)) return false;
    for (const GeneratedGuiControl& c : w.controls)
        if (!WriteControlImages(c, root, &done, error)) return false;
    return true;
}

bool WriteGeneratedCursorWindow(const std::vector<GeneratedGuiImage>& cursors, const std::string& root,
                                const std::string& path, std::string* error)
{
    GeneratedGuiWindow w;
    w.name = "cursor";
    w.size = std::array<int, 2>{32, 32};
    // Taken by value because position and size are overwritten below; the caller's list stays as
    // it was. Name, colour, alpha, screen size and TGA size are kept from the description.
    for (GeneratedGuiImage im : cursors) {
        // The cursor window is placed by its top-left corner at the mouse point; an image at y 0
        // then hangs down from it.
        im.x = 0;
        im.y = 0;
        im.w = 32;
        im.h = 32;
        w.images.push_back(im);
    }
    return WriteGeneratedGuiWindow(w, root, path, error);
}
