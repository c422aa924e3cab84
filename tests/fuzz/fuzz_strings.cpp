// Fuzz target: the string-table loader (and the GetToken reader under it). A malformed file must
// end in an engine exception with a message and leave the table usable.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/base/Exception.h"
#include "core/text/GetToken.h"
#include "core/text/Local.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);

    // The tokenizer on its own, into a small fixed buffer.
    char token[16];
    const char* p = text.c_str();
    while ((p = GetToken(token, sizeof token, p)) != nullptr) {}

    Local table;
    try {
        table.AddMemory(text.data(), text.size(), "fuzz.txt");
    } catch (const Exception&) {}
    (void)table.Get("gme.gameTitle", true);
    (void)table.Get(text.c_str());
    SetStringIdent(text.c_str());
    (void)table.Get(text.c_str(), true);
    SetStringIdent("");
    utf8Mode = 0;
    return 0;
}
