// Shared helpers of the save-record tests: a record written as its entry of the game-state file
// ("(obj TAG" at indent 2, the record's lines at 3, ")") and read back into another record
// through the format's own parser, as the game-state reader does.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/text/Parcon.h"
#include "scene/ObjectState.h"

namespace recordtest {

// The entry of a record: its head, the record's own lines and the closing line.
inline std::string EntryText(const ObjectState& record, const char* tag = "D_X")
{
    std::string text = std::string("  (obj ") + tag + "\n";
    record.Write(text, 3);
    text += "  )\n";
    return text;
}

// Parses an entry's text and hands it to the record's Read (the cursor on the entry's tag).
// The format's own errors (a key without its value) and StateFormatError reach the caller.
inline void ReadEntry(const std::string& text, ObjectState& into)
{
    Parcon parser;
    parser.ParseMemory(text.data(), text.size(), "record");
    const ParconNode* root = parser.Root();
    ASSERT_NE(root, nullptr);
    ASSERT_GE(root->Count(), 2u);
    const ParconNode* entry = root->At(1);
    ASSERT_TRUE(entry && entry->IsList());
    into.Read(ParconCursor(entry, 1));
}

// The lines of a record's Write with the indentation taken off, one string per line.
inline std::vector<std::string> Lines(const ObjectState& record)
{
    std::string text;
    record.Write(text, 0);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// The line of the record that begins with "(key" (the key followed by a blank or the bracket),
// or the empty text.
inline std::string LineOf(const ObjectState& record, const std::string& key)
{
    for (const std::string& line : Lines(record)) {
        const std::string head = "(" + key;
        if (line.compare(0, head.size(), head) == 0 &&
            (line.size() == head.size() || line[head.size()] == ' ' || line[head.size()] == ')'))
            return line;
    }
    return std::string();
}

} // namespace recordtest
