// One end of the portal home: the location it stands in, the location it leads to, and where in
// its location the portal group stands (a named developer object, or a position).
//
// The game keeps two ends while a portal is open: the one where it was opened (at a position,
// leading to the village) and the one in the village (at the rules' portal point, leading back).
// Saved games keep both as records of this text form:
//
//   <indent>(<name>
//   <indent> (trn "<location>")
//   <indent> (dest "<destination>")
//   <indent> (posName "<position name>")
//   <indent> (pos <x> <y> <z>)
//   <indent>)
//
// each field line only when the field is set.
#pragma once

#include <optional>
#include <string>

#include "core/math/Matrix.h"

class ParconNode;
class Stream;

class PortalRecord {
public:
    // An end at a position: the position name is dropped.
    void SetAt(const char* location, const char* destination, const Vector3& position);
    // An end at a named developer object: the position is dropped.
    void SetNamed(const char* location, const char* destination, const char* positionName);
    void CopyFrom(const PortalRecord& other) { *this = other; }
    PortalRecord Clone() const { return *this; }
    void Clear() { *this = PortalRecord(); }

    // Null when the field is not set.
    const char* Location() const { return location_ ? location_->c_str() : nullptr; }
    const char* Destination() const { return destination_ ? destination_->c_str() : nullptr; }
    const char* PositionName() const { return positionName_ ? positionName_->c_str() : nullptr; }
    const Vector3* Position() const { return position_ ? &*position_ : nullptr; }

    // The record's text with indent blanks before every line and the list name.
    std::string Text(int indent, const char* name) const;
    void Write(Stream& file, int indent, const char* name) const;
    // Reads a record list: its "trn", "dest" and "posName" lists (one string each) and its "pos"
    // list (three numbers); other elements are skipped. A field list without its values raises
    // the format's error and leaves the record as it was; on success the record holds exactly
    // what the list names.
    void Read(const ParconNode& list);

private:
    std::optional<std::string> location_;
    std::optional<std::string> destination_;
    std::optional<std::string> positionName_;
    std::optional<Vector3> position_;
};
