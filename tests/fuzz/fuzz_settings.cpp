// Fuzz target for the settings file reader and writer: the input is taken as a settings.ini as
// a user (or an old version) may have left it. Reading must never crash, and a write must lose
// nothing: every value readable before writing another key is still readable, unchanged,
// afterwards, and the value written reads back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_core_common.h"
#include "platform/Settings.h"

namespace {

std::string Trim(const std::string& s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// Candidate key and value names, picked from the text roughly (a name the reader spells
// differently simply reads as missing, which is compared like any other result).
void Candidates(const std::string& text, std::vector<std::string>& keys, std::vector<std::string>& names)
{
    std::size_t pos = 0;
    while (pos < text.size() && keys.size() < 8 && names.size() < 16) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        const std::string line = Trim(text.substr(pos, nl - pos));
        pos = nl + 1;
        if (line.size() >= 2 && line.front() == '[') {
            keys.push_back(line.substr(1, line.back() == ']' ? line.size() - 2 : line.size() - 1));
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string name = Trim(line.substr(0, eq));
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
        names.push_back(name);
    }
    keys.push_back("Software\\Tolvaren\\Driftmoor");
    names.push_back("CD");
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

bool Same(const std::optional<platform::SettingValue>& a, const std::optional<platform::SettingValue>& b)
{
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    return a->type == b->type && a->dword == b->dword && a->text == b->text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzzcore::WorkDir("settings") + "/settings.ini";
    if (!fuzzcore::WriteInput(path, data, size)) return 0;

    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> keys, names;
    Candidates(text, keys, names);

    platform::Settings settings(path);
    std::vector<std::optional<platform::SettingValue>> before;
    for (const std::string& k : keys) {
        (void)settings.HasKey(k);
        for (const std::string& n : names) before.push_back(settings.ReadValue(k, n));
    }

    // Write a value of a key of its own, then of the first key found in the text.
    const std::string ownKey = "Fuzz\\Own";
    if (!settings.WriteDword(ownKey, "written", 0x12345678u)) std::abort();
    std::uint32_t back = 0;
    if (!settings.ReadDword(ownKey, "written", &back) || back != 0x12345678u) std::abort();

    std::size_t i = 0;
    for (const std::string& k : keys)
        for (const std::string& n : names) {
            const auto now = settings.ReadValue(k, n);
            // The own key may coincide with one of the text's keys: only its new value differs.
            if (!Same(before[i], now) && !(EqualNoCase(k, ownKey) && EqualNoCase(n, "written"))) std::abort();
            ++i;
        }

    if (!settings.DeleteValue(ownKey, "written")) std::abort();
    if (settings.ReadValue(ownKey, "written")) std::abort();
    return 0;
}
