// Effect file names compare without regard to ASCII case (the data was written on a system whose
// file names ignore it): the factory's extensions and the cache's order use these.
#pragma once

#include <cstddef>
#include <string_view>

inline char FxLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Negative, zero or positive as a sorts before, equal to or after b, ignoring ASCII case.
inline int CompareFxNames(std::string_view a, std::string_view b)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(FxLowerAscii(a[i]));
        const auto cb = static_cast<unsigned char>(FxLowerAscii(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}
