// The base of every save-state record: what a saved game keeps of one object of a location,
// either a scene object placed by the location file (a static record, flag 1) or a game object of
// the location's object registry (a dynamic record, flag 2, with the object's type bits shifted
// left by two above it).
//
// A record is written as key lines inside its entry of the game-state file, one key list a line:
//
//     (obj S_OBJ
//      (id 2s)
//     )
//
// The entry's writer writes the head and the closing line; Write appends the record's own lines
// at the indentation it is given, a derived class its base's lines first. Read hands every key
// list of the entry to ReadKey, which each class answers for its own keys first and passes the
// rest to its base. A value that cannot be taken back (an id out of range) raises the
// StateFormatError below; a key without its value raises the format's own missing-data error.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/math/Matrix.h"

class ParconCursor;

struct ObjectState {
    static constexpr std::uint32_t kStaticFlag = 0x1;
    static constexpr std::uint32_t kDynamicFlag = 0x2;

    explicit ObjectState(std::uint32_t kindFlags) : flags(kindFlags) {}
    virtual ~ObjectState() = default;

    // Appends the record's key lines: the id line here, each derived class its own after it.
    virtual void Write(std::string& out, int indent) const;
    // The cursor stands on the entry's tag: every following element that is a list goes, as a
    // cursor on that list, to ReadKey; other elements are skipped.
    void Read(const ParconCursor& entry);
    // One key list (the cursor on its name): true when the key was known. "id" here.
    virtual bool ReadKey(ParconCursor& key);

    std::uint32_t flags;
    // Static records: the scene object's saved id. Dynamic records: the game object's identity
    // key, a serial number given while the location's state is taken (1, 2, 3 ...). -1: not set.
    std::int64_t id = -1;
};

// A value of a record that cannot be read back; the game-state reader refuses the whole file.
class StateFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The pieces of a key line, locale-free.
namespace statefile {
// indent blanks (any depth).
std::string Indent(int indent);
// Appends indent blanks, "(", key, a blank and values when values is not empty, ")\n".
void AppendKey(std::string& out, int indent, std::string_view key, std::string_view values);
// A value in base 36 with the digits 0-9 and a-z (a minus sign before a negative value).
std::string Base36(std::int64_t value);
// Takes back Base36's text (either case of the letters); false for an empty text, another
// character or a value beyond 64 bits.
bool ParseBase36(std::string_view text, std::int64_t& value);
// The next word of the cursor as a base-36 id; StateFormatError when it is not one.
std::int64_t NextId(ParconCursor& key);
// The next word of the cursor as a whole number in decimal (a sign, then digits) within 32 bits,
// as Int writes the record's counts and amounts; StateFormatError for any other text ("1e11",
// "2.5": "not a whole number") and for a whole number past 32 bits ("99999999999": "a whole
// number past 32 bits"), which no game wrote and no count could take back.
std::int32_t NextWhole(ParconCursor& key);
// The next word as a number as Float writes it (decimals, "nan", "inf", "-inf"), so that a value
// saved as no number reads back as none and the load's checks see it; StateFormatError for any
// other text and for a number past a float's range.
float NextNumber(ParconCursor& key);
// A float as a record keeps it: every value a save writes goes through here, and is written with
// the digits it holds, so that a load reads back the value the game had (a life of 0.04 is no
// "0.0" that the load refuses as no life left). The form is the key's own, that many decimals
// ("%.3f" without the locale), wherever it is exact (the usual case, and the form of every save
// on disk); otherwise the fewest significant digits that give the value back (FormatExactFloat:
// "0.04" for "%.1f", "1e-07" for "%.3f"), which every reader of the records takes
// (NextNumber, ParconCursor::NextFloat). "nan", "inf", "-inf" for the values that have no digits.
std::string Float(float value, int decimals = 3);
// Three floats of a point or direction, each written by Float, separated by blanks.
std::string Floats(const Vector3& v, int decimals = 3);
// An integer in decimal.
std::string Int(std::int64_t value);
// A string in double quotes, as the format reads it back (ParconQuote).
std::string Quote(std::string_view text);
} // namespace statefile
