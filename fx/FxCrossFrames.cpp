/*
 * Turns the frame lists of an effect's definition into a texture set. The two read methods collect
 * frame names and display times in step, one time per name, and Make joins the names into one list
 * for TextureSet and fills in the missing times. Each mask passes the format check before snprintf
 * sees it. A frame's mask must be read before its time, since a time for an index not yet read is
 * dropped.
 */
#include "fx/FxCrossFrames.h"

#include <cstdio>
#include <cstring>

#include "core/engine/ScriptDraw.h"
#include "core/text/Parcon.h"
#include "graphics/TextureSet.h"

bool FxFrameMaskValid(std::string_view mask)
{
    int conversions = 0;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        if (mask[i] == ',' || mask[i] == ';') return false;
        if (mask[i] != '%') continue;
        if (++conversions > 1) return false;
        // Flags and at most three width digits may stand between '%' and the conversion letter, so
        // "%03d" passes, while "%s", "%ld", "%.2d" and "%%" fail.
        std::size_t j = i + 1;
        while (j < mask.size() && std::strchr("-+ #0", mask[j])) ++j;
        std::size_t digits = 0;
        while (j < mask.size() && mask[j] >= '0' && mask[j] <= '9' && digits < 3) ++j, ++digits;
        if (j >= mask.size() || !std::strchr("diuxXo", mask[j])) return false;
        i = j;
    }
    return conversions == 1;
}

std::string FxFrameName(const std::string& mask, int number)
{
    if (!FxFrameMaskValid(mask)) return std::string();
    char name[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(name, sizeof name, mask.c_str(), number); // checked above: one int conversion only
#pragma GCC diagnostic pop
    return name;
}

void FxFrameReader::ReadMask(ParconCursor& cursor)
{
    const std::size_t elements = cursor.List() ? cursor.List()->Count() : 0;
    const char* text = cursor.NextString();
    const std::string mask = text ? text : "";
    long long first = 0;
    long long last = 0;
    // The keyword and the mask count as elements: ("fileNameMask" "mask" 3) has three and gives
    // frames 0 to 2, and a fourth element makes the numbers a first and last frame, both included.
    if (elements < 4) {
        last = static_cast<long long>(cursor.NextInt()) - 1;
    } else {
        first = cursor.NextInt();
        last = cursor.NextInt();
    }
    if (!FxFrameMaskValid(mask)) return;
    // The 64-bit counter can step past the largest int, so a range ending there still stops.
    for (long long i = first; i <= last && names_.size() < kMaxFrames; ++i) {
        names_.push_back(FxFrameName(mask, static_cast<int>(i)));
        times_.push_back(0.0f);
    }
}

void FxFrameReader::ReadFrameTime(ParconCursor& cursor)
{
    const int index = cursor.NextInt();
    const float seconds = cursor.NextFloat();
    // The index counts frames across all masks, not file numbers: after a range of 5 to 8, index 0
    // is frame 5.
    if (index >= 0 && static_cast<std::size_t>(index) < times_.size())
        times_[static_cast<std::size_t>(index)] = seconds;
}

TextureSet* FxFrameReader::Make(float defaultFrameTime, std::vector<float>* times)
{
    std::string list;
    for (const std::string& name : names_) {
        if (!list.empty()) list += ';';
        list += name;
    }
    auto* frames = new TextureSet();
    frames->Load(list.c_str());
    if (times) {
        *times = times_;
        for (float& t : *times)
            if (t == 0.0f) t = defaultFrameTime;
    }
    LoadPendingTextures();
    return frames;
}
