// `DelayedDamage`: damage over time held by a destroyable object. It runs for a duration and
// deals a random amount (between the lowest and highest damage) at random intervals (between the
// shortest and longest interval); the energy kind is handed on with every tick.
//
// The record is also kept in saved states as one text line:
//   <indent>keyword(duration elapsed tickTimer lowest highest shortest longest current kind)
// with two decimals and the energy kind's name ("en1", "en2", "en3", empty for none).
//
// Failures: Read takes the eight numbers into temporaries first, so a short or malformed line is
// the text format's error (an engine exception with its message) and leaves the record as it was.
#pragma once

#include <cstdint>
#include <string>

class ParconCursor;

// The energy kinds are tagged by their three letters read as one little-endian word.
std::uint32_t EnergyKindFromName(const char* name);
// "en1", "en2", "en3", or "" for none and for tags that are not a kind.
const char* EnergyKindName(std::uint32_t kind);

struct DelayedDamage {
    // Answers of Advance.
    enum Step { kOver = 0, kRunning = 1, kTick = 2 };

    float duration = 0.0f;
    float elapsed = 0.0f;
    float tickTimer = 0.0f;
    float lowestDamage = 0.0f;
    float highestDamage = 0.0f;
    float shortestInterval = 0.0f;
    float longestInterval = 0.0f;
    float currentInterval = 0.0f;
    std::uint32_t energyKind = 0;

    // Stores the values, sets elapsed to 0 and starts a tick.
    void Set(float duration, float shortest, float longest, float lowest, float highest, std::uint32_t kind);
    // A new tick: its timer at 0 and its interval drawn between the shortest and longest.
    void NextTick();
    float RollDamage() const;
    // The eight numbers back to 0 (the energy kind stays).
    void Clear();
    // Advances by dt seconds: kTick when the tick timer reached the interval (a new tick starts),
    // else kOver when the duration has passed (the record is cleared), else kRunning.
    Step Advance(float dt);

    // Appends the text line; the indentation is cut to 31 blanks.
    void Write(std::string& out, int indentation, const char* keyword) const;
    // Eight required numbers, then an optional energy-kind name (0 when it is missing, not a leaf
    // or not a kind's name).
    void Read(ParconCursor& cursor);
};
