/*
 * Turns effect descriptions into files on disk, and reads such descriptions from Parcon text.
 * ReadEffect fills an EffectFileDescription through the same Key, Raw and Texture calls that code
 * uses directly, so both ways give the same structure. EffectFileText then turns the entries into
 * text, while WriteEffectFile checks the paths and writes the textures before the effect file.
 * Faults in a description are thrown as exceptions; faults in writing come back as false with a
 * message.
 */
#include "tools/fx/EffectFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/base/Exception.h"
#include "core/text/Parcon.h"
#include "tools/DescriptionFile.h"
#include "tools/ToolPaths.h"
#include "tools/gui/GuiGenerator.h"

namespace fxgen {

namespace {

bool IsNumber(const std::string& s)
{
    // For an empty string strtod stops at once on the terminator, which the test below would take
    // for a fully read number. Without this line an empty value would be written bare and
    // disappear.
    if (s.empty()) return false;
    char* end = nullptr;
    std::strtod(s.c_str(), &end);
    return end && *end == '\0';
}

std::string Value(const std::string& v) { return IsNumber(v) ? v : ParconQuote(v); }

bool WriteBytes(const std::string& root, const std::string& path, const std::string& bytes, std::string* error)
{
    const std::filesystem::path native = tools::NativeUnder(root, path);
    std::error_code ec;
    // The error code keeps this call from throwing. A folder that could not be made shows up
    // below, when the stream fails to open.
    std::filesystem::create_directories(native.parent_path(), ec);
    std::ofstream out(native, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the test after it also catches data that could not be written
    // out, such as on a full disk.
    out.close();
    if (!out) {
        if (error) *error = "cannot write " + native.string();
        return false;
    }
    return true;
}

[[noreturn]] void Refuse(const ParconNode& list, const std::string& why)
{
    throw Exception(0, (std::string(list.FileName()) + ": " + why).c_str());
}

EffectFileDescription ReadEffect(const ParconNode& list)
{
    ParconCursor c(&list, 0);
    EffectFileDescription d;
    const char* name = c.NextString();
    const char* kind = c.NextString();
    if (!name || !kind || !*name || !*kind) Refuse(list, "an effect needs a name and a kind");
    d.name = name;
    d.kind = kind;
    // Items 0 to 2 are the list's keyword, the name and the kind, so the entries begin at item 3.
    for (std::size_t i = 3; i < list.Count(); ++i) {
        const ParconNode* sub = list.At(i);
        if (!sub->IsList() || !sub->Name()) Refuse(list, "unexpected value in effect " + d.name);
        const std::string what = sub->Name();
        ParconCursor k(sub, 0);
        if (what == "key") {
            const char* keyword = k.NextString();
            if (!keyword) Refuse(list, "a key without a keyword in effect " + d.name);
            std::vector<std::string> values;
            for (std::size_t j = 2; j < sub->Count(); ++j) {
                const ParconNode* v = sub->At(j);
                if (!v->IsLeaf() || !v->Text()) Refuse(list, "a key value that is a list in effect " + d.name);
                values.push_back(v->Text());
            }
            d.Key(keyword, std::move(values));
        } else if (what == "raw") {
            const char* text = k.NextString();
            if (!text) Refuse(list, "raw without a text in effect " + d.name);
            d.Raw(text);
        } else if (what == "texture") {
            const char* file = k.NextString();
            if (!file) Refuse(list, "a texture without a file in effect " + d.name);
            const int r = k.NextInt(), g = k.NextInt(), b = k.NextInt();
            // The size may be left out, but a width must be followed by a height. The limit of
            // 4096 below keeps a mistyped size from asking for a huge image.
            int w = 4, h = 4;
            if (k.HasNext()) {
                w = k.NextInt();
                h = k.NextInt();
            }
            if (w <= 0 || h <= 0 || w > 4096 || h > 4096) Refuse(list, "a texture size out of 1..4096");
            // Each component keeps its low eight bits, so 255 0 0 gives 0xFF0000 and a component
            // of 300 becomes 44.
            d.Texture(file, static_cast<std::uint32_t>((r & 0xff) << 16 | (g & 0xff) << 8 | (b & 0xff)), w, h);
        } else {
            Refuse(list, "unknown entry " + what + " in effect " + d.name);
        }
    }
    return d;
}

} // namespace

EffectFileDescription& EffectFileDescription::Key(const std::string& keyword, std::vector<std::string> values)
{
    entries.push_back(EffectEntry{keyword, std::move(values), {}});
    return *this;
}

EffectFileDescription& EffectFileDescription::Raw(const std::string& text)
{
    entries.push_back(EffectEntry{{}, {}, text});
    return *this;
}

// Adds the image alone. The effect file's text mentions it only if a Key or Raw entry names the
// same path.
EffectFileDescription& EffectFileDescription::Texture(const std::string& file, std::uint32_t colour, int w, int h)
{
    textures.push_back(EffectTexture{file, colour, w, h});
    return *this;
}

std::string Num(double v)
{
    // "%g" keeps six significant digits: 0.5 stays 0.5, and 0.00001 becomes 1e-05, which IsNumber
    // accepts, so it is written bare.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string EffectFileText(const EffectFileDescription& d)
{
    std::string t;
    for (const EffectEntry& e : d.entries) {
        if (!e.raw.empty()) {
            t += e.raw + "\n";
            continue;
        }
        t += "(" + e.keyword;
        for (const std::string& v : e.values) t += " " + Value(v);
        t += ")\n";
    }
    return t;
}

bool WriteEffectFile(const EffectFileDescription& d, const std::string& root, std::string* error)
{
    // All paths are collected and checked before the first write, so a refused texture leaves
    // nothing half done. The list holds at least the effect's own path, so the name and kind are
    // tested even without textures; an empty name would otherwise give a path like ".fxlight".
    std::vector<std::string> paths{d.Path()};
    for (const EffectTexture& tex : d.textures) paths.push_back(tex.file);
    for (const std::string& p : paths)
        if (d.name.empty() || d.kind.empty() || !tools::SafeRelative(p)) {
            if (error) *error = "refused path: " + p;
            return false;
        }
    std::set<std::string> done;
    for (const EffectTexture& tex : d.textures) {
        // A file listed twice is written once, with the first colour and size given. Paths are
        // compared as text.
        if (!done.insert(tex.file).second) continue;
        if (!WriteBytes(root, tex.file, MakeGuiSolidTga(tex.w, tex.h, tex.colour), error)) return false;
    }
    return WriteBytes(root, d.Path(), EffectFileText(d), error);
}

bool ParseEffectDescriptions(const std::string& text, const char* fileName, std::vector<EffectFileDescription>* out,
                             std::string* error)
{
    return tools::ParseDescriptions(text, fileName, "effect", ReadEffect, out, error);
}

} // namespace fxgen
