// A holder's hold on a listed effect: the serial of the list it lives in and its id there.
//
// Holders (game objects, missiles, actors, FX points) keep these instead of pointers: an effect
// belongs to its list, which deletes it when it has finished, when it is killed and when the list
// is cleared or destroyed, and a pointer kept across any of these would point at freed memory.
// A handle answers null instead. Ids are never given twice within a list (they count up from 1
// and clearing does not reset them), and list serials never twice within the program.
//
// Get() is valid until the list's next pass, Clear or destruction; look the handle up again
// every frame rather than keeping its answer.
#pragma once

#include <cstdint>

class Fx;

struct FxHandle {
    std::uint32_t list = 0; // FxList::Serial; 0 for none
    std::int32_t id = 0;    // the effect's id in that list

    // The effect, or null when the list or the effect is gone (or the handle is empty).
    Fx* Get() const;
    bool IsEmpty() const { return list == 0 || id == 0; }

    // The handle in one 64-bit word (list in the high half), 0 for none; Unpack reverses it.
    std::uint64_t Pack() const
    {
        return IsEmpty() ? 0 : (std::uint64_t{list} << 32) | std::uint64_t{static_cast<std::uint32_t>(id)};
    }
    static FxHandle Unpack(std::uint64_t word)
    {
        return FxHandle{static_cast<std::uint32_t>(word >> 32), static_cast<std::int32_t>(word & 0xFFFFFFFFu)};
    }

    friend bool operator==(const FxHandle& a, const FxHandle& b) { return a.list == b.list && a.id == b.id; }
};
