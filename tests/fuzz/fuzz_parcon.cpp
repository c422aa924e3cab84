// Fuzz target: the Parcon parser and the cursor reads over whatever tree comes out.
// Parser errors are engine exceptions with a message; anything else (a crash, a hang, a huge
// allocation) is a fault.
#include <cstddef>
#include <cstdint>

#include "core/base/Exception.h"
#include "core/text/Parcon.h"

namespace {

void Walk(const ParconNode* list, int depth)
{
    if (!list || depth > 64) return;
    ParconCursor cursor(list);
    while (cursor.HasNext()) {
        const ParconNode* next = list->At(cursor.Index() + 1);
        if (next->IsList()) {
            cursor.NextNode();
            Walk(next, depth + 1);
        } else {
            (void)cursor.IsInt();
            (void)cursor.IsNumber();
            (void)cursor.NextIsLeaf();
            ParconCursor copy = cursor;
            (void)copy.NextFloat();
            copy = cursor;
            (void)copy.NextInt();
            (void)cursor.NextString();
        }
    }
    try {
        cursor.NextString(); // always past the end: the "expected more data" error
    } catch (const Exception&) {}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Parcon parser;
    try {
        parser.ParseMemory(reinterpret_cast<const char*>(data), size, "fuzz.txt");
        Walk(parser.Root(), 0);
    } catch (const Exception&) {}
    return 0;
}
