// Save-state records in and out of the game-state file's text, for the record tests: an entry
// written as the location state writes it and read back as it reads it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/text/Parcon.h"
#include "scene/ObjectState.h"

namespace statetest {

// The record's entry: "(obj <tag>", the record's key lines one deeper, ")".
inline std::string Entry(const ObjectState& record, const char* tag)
{
    std::string text = std::string("(obj ") + tag + "\n";
    record.Write(text, 1);
    return text + ")\n";
}

// Reads the first entry of the text into the record, the cursor on the tag. Format errors
// propagate (StateFormatError, or the parser's Exception for a missing value).
inline void ReadEntry(ObjectState& record, const std::string& text)
{
    Parcon parser;
    parser.ParseMemory(text.data(), text.size(), "state.txt");
    const ParconNode* entry = parser.Root() ? parser.Root()->At(1) : nullptr;
    ASSERT_NE(entry, nullptr);
    record.Read(ParconCursor(entry, 1));
}

} // namespace statetest
