// The tags of the save-state records in the game-state file and the record factory.
//
// Every record's entry is headed by a tag that names its kind: S_ tags for the static records of
// scene objects (bit 0 of the flags), D_ tags for the dynamic records of game objects (bit 1, with
// the object's type bits shifted left by two above it). The two conversions are inverse on the
// tag table; a record whose flags carry more bits (a sound point's 0x15) maps to its kind's tag.
//
// The factory makes a fresh record of the most derived class for a flags word; the caller owns
// it. Kinds without a record class of their own (chests, enemies, characters, holograms) get the
// record of their nearest base, and a record keeps the flags its class gives it, so it is written
// back under the tag of those flags.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct ObjectState;

// The tag of a flags word (the low 24 bits count): "" when neither bit 0 nor bit 1 is set.
std::string ObjectStateTag(std::uint32_t flags);
// The flags of a tag: the prefix ("S_" or "D_") compared exactly, the rest without regard to case;
// an unknown rest gives the plain record's flags (1 or 2), any other text 0.
std::uint32_t ObjectStateFlags(std::string_view tag);
// A new record with its class's defaults, or null when neither bit 0 nor bit 1 is set.
std::unique_ptr<ObjectState> CreateObjectState(std::uint32_t flags);
