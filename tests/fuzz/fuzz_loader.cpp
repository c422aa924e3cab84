// The script loader on arbitrary text: macro expansion and the 4.0 translation must never crash,
// hang or move a line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/Exception.h"
#include "core/io/Stream.h"
#include "core/script/ScriptLoader.h"
#include "core/script/lua40/Lua40Translator.h"

namespace {

// Two macros built in code: M(a, b) and N().
ScriptMacro* Macros()
{
    static ScriptMacro m;
    static ScriptMacro n;
    static ScriptMacroParam a;
    static ScriptMacroParam b;
    static bool made = false;
    if (!made) {
        std::strcpy(a.name, "a");
        std::strcpy(b.name, "b");
        a.next = &b;
        std::strcpy(m.name, "M");
        m.params = &a;
        std::strcpy(m.body, "do f(!a, !b) !! != !zz  end");
        std::strcpy(n.name, "N");
        std::strcpy(n.body, "do g()  end");
        n.next = &m;
        made = true;
    }
    return &n;
}

std::size_t Lines(const std::string& s)
{
    std::size_t n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);

    const Lua40Translation translated = TranslateLua40(text);
    if (translated.ok && Lines(translated.text) != Lines(text)) std::abort();

    FileStream stream;
    stream.OpenMemory(text.data(), text.size());
    std::size_t length = 0;
    char* block = LoadLuaFile(stream, Macros(), &length, nullptr);
    std::string loaded(block, length);
    MemFree(block);
    // A macro call turns a line into exactly one line; the mark may take three bytes off.
    if (!text.empty() && text[0] != '\x1b' && Lines(loaded) > Lines(text) + 1) std::abort();

    // The tokenizers over the zero-terminated text.
    std::string terminated = text;
    char token[kScriptTokenSize];
    const char* p = terminated.c_str();
    for (int i = 0; p && i < 100000; ++i) p = ScriptToken(token, p);
    p = terminated.c_str();
    for (int i = 0; p && *p && i < 100000; ++i) {
        const char* q = ScriptArgToken(token, p);
        if (!q || q == p) break;
        p = q;
    }
    return 0;
}
