// Reading a saved-state record back from its key lines in tests, as the location reader hands
// an entry to it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/text/Parcon.h"

namespace staterecordtest {

// The record read from "(obj TAG" + lines + ")".
template <class Record>
void ReadRecordLines(const std::string& lines, Record& record)
{
    const std::string text = "(obj TAG\n" + lines + ")\n";
    Parcon parser;
    parser.ParseMemory(text.data(), text.size(), "state");
    ASSERT_NE(parser.Root(), nullptr);
    const ParconNode* entry = parser.Root()->At(1);
    ASSERT_NE(entry, nullptr);
    record.Read(ParconCursor(entry, 1));
}

} // namespace staterecordtest
