// `ActorTarget`: where an actor is going and what it will do there: a position, a game object
// (attack it, take it, talk to it), a developer object of the location (a teleport) or a script
// function called on arrival.
//
// Text form (inside saved states, under a key the caller chooses):
//   I(K
//   I (type T)            always; T in base 36
//   I (objId N)           only for an id above 0
//   I (stId N)            only for an id above 0
//   I (pos X Y Z)         "%.3f" each
//   I (str "TEXT")        only with a text
//   I)
// The text is a script function name: a name holding a double quote, a closing bracket, a zero
// byte or a line end, one ending in a backslash, a lone bracket or a name in angle brackets could
// not be read back as the same record (it would end the string or the list early and let the rest
// of the name stand as records of the state file, or read as a list or an include of another
// file), so such names are refused by SetText and never written.
//
// Failures: Read takes the known keywords in any order and ignores the others; a malformed number
// reads as 0 (base-36 digits up to the first other character).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/math/Matrix.h"

class ParconCursor;

struct ActorTarget {
    enum Type : std::int32_t { kNone = 0, kAttack = 1, kTake = 2, kInteract = 3, kTeleport = 4, kCallScript = 5 };

    Vector3 position;
    std::int32_t objectId = -1;
    std::int32_t locationObjectId = -1;
    std::int32_t type = kNone;
    std::optional<std::string> text;

    void Clear();
    // True for a name the text form carries safely and reads back unchanged (not empty; see the
    // names refused above).
    static bool IsWritableText(std::string_view name);
    // Stores a copy of the name; false (text unchanged) for a name IsWritableText refuses.
    bool SetText(std::string_view name);

    // Appends the text form with `indent` blanks before every line and the key.
    void Write(std::string& out, int indent, const char* key) const;
    // Reads the records of a list (the cursor at its name, as the state readers hand it over):
    // type, objId, stId, pos and str in any order. The text held before is replaced (cleared when
    // the list has no str).
    void Read(ParconCursor& cursor);
};

// Base-36 text of a number (digits 0-9 and lower-case letters, '-' before a negative one).
std::string ToBase36(std::int32_t value);
// The number of a base-36 text (either letter case, optional '-'); stops at the first other
// character and saturates at the int32 range.
std::int32_t FromBase36(const char* text);
