// Description files of the data tools: a Parcon text whose top-level lists of one keyword each
// describe one thing to generate (a location, a GUI window).
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Exception.h"
#include "core/text/Parcon.h"

namespace tools {

// Reads every top-level list named `keyword` with read(const ParconNode&) into *out. A text that
// does not parse, or a list read() refuses by throwing, leaves *out as it was and gives the
// parser's message (naming fileName) in *error.
template <class Description, class Read>
bool ParseDescriptions(const std::string& text, const char* fileName, const char* keyword, Read read,
                       std::vector<Description>* out, std::string* error)
{
    std::vector<Description> result;
    try {
        Parcon parcon;
        parcon.ParseMemory(text.data(), text.size(), fileName ? fileName : "description");
        const ParconNode* root = parcon.Root();
        for (std::size_t i = 1; root && i < root->Count(); ++i) {
            const ParconNode* item = root->At(i);
            if (item->IsList() && item->Name() && std::strcmp(item->Name(), keyword) == 0)
                result.push_back(read(*item));
        }
    } catch (const Exception& e) {
        if (error) *error = e.what();
        return false;
    }
    *out = std::move(result);
    return true;
}

} // namespace tools
