/*
 * Sets a portal end and converts it to and from its saved text. The two setters replace the whole
 * record and leave at most one of position name and position set, while reading takes whatever
 * fields the list names, even both. Writing builds the complete text first and hands it to the
 * stream in one call. Quoting on the way out and the parser on the way in must agree, or names
 * would not survive a save.
 */
#include "game/Portal.h"

#include <cstring>

#include "core/base/Exception.h"
#include "core/io/Stream.h"
#include "core/text/Parcon.h"
#include "scene/ObjectState.h"

namespace {

// Null becomes an unset field; an empty text stays a set field and is written as such.
std::optional<std::string> Copy(const char* text) { return text ? std::optional<std::string>(text) : std::nullopt; }

void AppendLine(std::string& out, const std::string& indent, const std::string& line)
{
    out += indent;
    out += line;
    out += '\n';
}

// The next element as a text; a list in its place is as wrong as a missing value.
std::string RequiredString(ParconCursor& cursor, const char* key)
{
    const char* text = cursor.NextString();
    // The return below relies on FatalError not coming back, as the text is null here.
    if (!text) FatalError("%s: the portal's \"%s\" needs a text", cursor.List()->FileName(), key);
    return text;
}

} // namespace

void PortalRecord::SetAt(const char* location, const char* destination, const Vector3& position)
{
    location_ = Copy(location);
    destination_ = Copy(destination);
    positionName_.reset();
    position_ = position;
}

void PortalRecord::SetNamed(const char* location, const char* destination, const char* positionName)
{
    location_ = Copy(location);
    destination_ = Copy(destination);
    positionName_ = Copy(positionName);
    position_.reset();
}

std::string PortalRecord::Text(int indent, const char* name) const
{
    // A negative indent counts as 0. With indent 2 the brackets stand after two blanks and the
    // field lines after three.
    const std::string pad(static_cast<std::size_t>(indent > 0 ? indent : 0), ' ');
    std::string out;
    AppendLine(out, pad, std::string("(") + (name ? name : ""));
    // Quoted so that any name reads back as itself (a quote in it would end the text early).
    if (location_) AppendLine(out, pad, " (trn " + ParconQuote(*location_) + ")");
    if (destination_) AppendLine(out, pad, " (dest " + ParconQuote(*destination_) + ")");
    if (positionName_) AppendLine(out, pad, " (posName " + ParconQuote(*positionName_) + ")");
    if (position_) AppendLine(out, pad, " (pos " + statefile::Floats(*position_) + ")");
    AppendLine(out, pad, ")");
    return out;
}

void PortalRecord::Write(Stream& file, int indent, const char* name) const
{
    const std::string text = Text(indent, name);
    file.Write(text.data(), text.size());
}

void PortalRecord::Read(const ParconNode& list)
{
    // Read into a fresh record: a faulty field leaves this one untouched.
    PortalRecord read;
    // Starts at 1 because element 0 is the record's own name. When a field appears twice, the
    // later one wins.
    for (std::size_t i = 1; i < list.Count(); ++i) {
        const ParconNode* item = list.At(i);
        if (!item->IsList() || !item->Name()) continue;
        const char* key = item->Name();
        ParconCursor cursor(item, 0);
        if (std::strcmp(key, "trn") == 0) {
            read.location_ = RequiredString(cursor, key);
        } else if (std::strcmp(key, "dest") == 0) {
            read.destination_ = RequiredString(cursor, key);
        } else if (std::strcmp(key, "posName") == 0) {
            read.positionName_ = RequiredString(cursor, key);
        } else if (std::strcmp(key, "pos") == 0) {
            Vector3 p;
            // Three separate statements fix the reading order as x, y, z; as arguments of one call
            // their order would be unspecified.
            p.x = cursor.NextFloat();
            p.y = cursor.NextFloat();
            p.z = cursor.NextFloat();
            read.position_ = p;
        }
    }
    *this = std::move(read);
}
