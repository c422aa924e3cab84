// The eleven ground kinds a character can stand on and the footstep sounds played for them.
//
// A ground kind is an index 0..10 named by an upper-case word (GROUND ... TECH). Vertices carry
// terrain codes that a location's ground-type table maps to kinds; bridges carry a kind directly.
//
// The step-sound table is program-wide: two entries per kind (variant 0 and 1), each a numbered
// series of sound files played in turn. A series is named by a pattern with exactly one integer
// conversion ("data\\sounds\\step_sand%02d.wav"); scripts set the patterns (SetStepSound), so a
// pattern is checked before it is kept: any other conversion, a second one, or a width or
// precision above kMaxPatternField is refused, and a name that would not fit kMaxFileName
// characters is never produced (that entry then yields no file).
//
// A location plays the footsteps (Location::PlayStepSound, defined with this table): the walker's
// layer asks for a step of the kind under the walker, or of a kind its animation names, and the
// series' next file is played once at the walker's place through the positional sound.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

enum GroundType : int {
    kGroundGround = 0,
    kGroundSand = 1,
    kGroundRock = 2,
    kGroundGrass = 3,
    kGroundSwamp = 4,
    kGroundMetal = 5,
    kGroundConcrete = 6,
    kGroundAlien = 7,
    kGroundSnow = 8,
    kGroundWater = 9,
    kGroundTech = 10,
};
inline constexpr int kGroundTypeCount = 11;

// The index of a ground-kind name, compared without regard to case; -1 for any other text
// (null included).
int GroundTypeFromName(const char* name);
// The upper-case name of index 0..10; null for any other index.
const char* GroundTypeName(int index);

class StepSound {
public:
    static constexpr std::size_t kMaxFileName = 255; // characters of a formatted name
    static constexpr int kMaxPatternField = 32;      // largest width or precision of the conversion
    static constexpr std::int32_t kStartCounter = 1000000;

    // Replaces the pattern (null clears it) and the two numbers; the counter is kept. False (and
    // nothing changed) for a pattern that is not one bounded integer conversion.
    bool Set(const char* pattern, std::int32_t first, std::int32_t last);
    // The next file name of the series, or none (no pattern, last below first, or a name that
    // would be longer than kMaxFileName).
    std::optional<std::string> NextFileName();

    const std::string* Pattern() const { return hasPattern_ ? &pattern_ : nullptr; }
    std::int32_t First() const { return first_; }
    std::int32_t Last() const { return last_; }
    std::int32_t Counter() const { return counter_; }
    void Reset();

private:
    std::string pattern_;
    bool hasPattern_ = false;
    std::int32_t first_ = 0;
    std::int32_t last_ = 0;
    std::int32_t counter_ = kStartCounter;
};

// True when the text is a printf pattern with at most one conversion among d, i, u, x, X and o
// (flags "-+ #0", width and precision each at most StepSound::kMaxPatternField, no length
// modifier, no "*"); "%%" stands for a percent sign. A pattern without a conversion names one
// file for every step of the series.
bool IsStepSoundPattern(const char* pattern);
// The pattern formatted with value (the pattern must pass IsStepSoundPattern).
std::string FormatStepSoundPattern(const std::string& pattern, std::int32_t value);

// The program-wide table: entry 2k is variant 0 of kind k, entry 2k + 1 variant 1.
inline constexpr int kStepSoundCount = 2 * kGroundTypeCount;
StepSound& GetStepSound(int index);
// Every entry back to no pattern, numbers 0, counter 1000000 (tests and shutdown).
void ResetStepSounds();

// The file name of a footstep on a kind: the entry of the variant, else the other variant of the
// kind, else variant 0 of GROUND; none when the kind is outside 0..10 or no entry yields a name.
std::optional<std::string> NextStepSoundFile(int kind, int variant);
