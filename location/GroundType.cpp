#include "location/GroundType.h"

#include <array>
#include <cctype>
#include <cstdio>

#include "core/io/TextUtil.h"
#include "location/Location.h"
#include "sound/SoundSystem.h"

namespace {

// clang-format off
constexpr const char* kNames[kGroundTypeCount] = {
    "GROUND", "SAND", "ROCK", "GRASS", "SWAMP", "METAL", "CONCRETE", "ALIEN", "SNOW", "WATER", "TECH",
};
// clang-format on

std::array<StepSound, kStepSoundCount>& Table()
{
    static std::array<StepSound, kStepSoundCount> table;
    return table;
}

// Reads up to kMaxPatternField as digits at p; false when the number is larger.
bool ReadField(const char*& p)
{
    int value = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        value = value * 10 + (*p - '0');
        if (value > StepSound::kMaxPatternField) return false;
        ++p;
    }
    return true;
}

} // namespace

int GroundTypeFromName(const char* name)
{
    if (!name) return -1;
    for (int i = 0; i < kGroundTypeCount; ++i)
        if (EqualNoCase(name, kNames[i])) return i;
    return -1;
}

const char* GroundTypeName(int index) { return index >= 0 && index < kGroundTypeCount ? kNames[index] : nullptr; }

bool IsStepSoundPattern(const char* pattern)
{
    if (!pattern) return false;
    int conversions = 0;
    for (const char* p = pattern; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') ++p;
        if (!ReadField(p)) return false;
        if (*p == '.') {
            ++p;
            if (!ReadField(p)) return false;
        }
        if (*p != 'd' && *p != 'i' && *p != 'u' && *p != 'x' && *p != 'X' && *p != 'o') return false;
        if (++conversions > 1) return false;
    }
    return true;
}

std::string FormatStepSoundPattern(const std::string& pattern, std::int32_t value)
{
    // The pattern holds one checked integer conversion, so an int argument matches it; the result
    // is measured first so that no length is cut.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::snprintf(nullptr, 0, pattern.c_str(), value);
    if (n < 0) return std::string();
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), pattern.c_str(), value);
#pragma GCC diagnostic pop
    out.resize(static_cast<std::size_t>(n));
    return out;
}

bool StepSound::Set(const char* pattern, std::int32_t first, std::int32_t last)
{
    if (pattern && !IsStepSoundPattern(pattern)) return false;
    hasPattern_ = pattern != nullptr;
    pattern_ = pattern ? pattern : "";
    first_ = first;
    last_ = last;
    return true;
}

std::optional<std::string> StepSound::NextFileName()
{
    if (!hasPattern_ || last_ < first_) return std::nullopt;
    // The counter wraps to the first number past the last; a counter above the int range cannot
    // occur because it never passes last.
    if (counter_ >= last_)
        counter_ = first_;
    else
        ++counter_;
    if (counter_ < first_) counter_ = first_;
    std::string name = FormatStepSoundPattern(pattern_, counter_);
    if (name.empty() || name.size() > kMaxFileName) return std::nullopt;
    return name;
}

void StepSound::Reset()
{
    pattern_.clear();
    hasPattern_ = false;
    first_ = 0;
    last_ = 0;
    counter_ = kStartCounter;
}

StepSound& GetStepSound(int index) { return Table()[static_cast<std::size_t>(index)]; }

void ResetStepSounds()
{
    for (StepSound& s : Table()) s.Reset();
}

std::optional<std::string> NextStepSoundFile(int kind, int variant)
{
    if (kind < 0 || kind >= kGroundTypeCount) return std::nullopt;
    const int own = 2 * kind + (variant != 0 ? 1 : 0);
    const int other = 2 * kind + (variant != 0 ? 0 : 1);
    for (int index : {own, other, 0}) {
        if (auto name = GetStepSound(index).NextFileName()) return name;
    }
    return std::nullopt;
}

// ------------------------------------------------------------------ footsteps of a location

namespace {

// A footstep is heard within its range; its low priority keeps it below the sounds of the scene
// that matter more and makes it fall silent past about 0.45 of the range (1 - d2 / r2 must stay
// above 0.8).
constexpr float kStepRange = 500.0f;
constexpr float kStepGain = 1.0f;
constexpr std::int32_t kStepPriority = -8;

} // namespace

std::int32_t Location::PlayStepSound(const Vector3& position, int kind, int variant)
{
    const std::optional<std::string> file = NextStepSoundFile(kind, variant);
    if (!file) return 0;
    return soundSystem.Play(file->c_str(), false, &position, kStepRange, kStepGain, true, kStepPriority);
}

int Location::GroundTypeUnder(const AreaPosition& walker) { return walker.triangle ? walker.triangle->groundType : 0; }

std::int32_t Location::PlayStepSound(const AreaPosition& walker, int kind, bool running)
{
    return PlayStepSound(walker.position, kind < 0 ? GroundTypeUnder(walker) : kind, running ? 1 : 0);
}
