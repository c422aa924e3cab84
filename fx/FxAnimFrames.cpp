#include "fx/FxAnimFrames.h"

#include <cstring>

#include "core/text/Parcon.h"
#include "scene/TextureAnim.h"

bool ReadFrameMask(const ParconNode& list, std::vector<std::string>* names, std::string* error)
{
    ParconCursor c(&list);
    const char* mask = c.NextString();
    const std::vector<int> numbers = MaskIndexes(c);
    std::string probe;
    const bool onePercent = mask && std::strchr(mask, '%') && std::strchr(mask, '%') == std::strrchr(mask, '%');
    if (!onePercent || std::strpbrk(mask, ",;") || !FormatIndexMask(mask, 0, probe)) {
        if (error)
            *error = std::string("frame mask refused (one integer conversion, no other '%', ',' or ';'): ") +
                     (mask ? mask : "");
        return false;
    }
    if (list.Count() < 3) {
        if (error) *error = std::string("frame mask without a frame count: ") + mask;
        return false;
    }
    if (names->size() + numbers.size() > kMaxEffectFrames) {
        if (error) *error = "more than " + std::to_string(kMaxEffectFrames) + " frames";
        return false;
    }
    for (int n : numbers) {
        std::string name;
        if (FormatIndexMask(mask, n, name)) names->push_back(name);
    }
    return true;
}
