/*
 * Works on location paths as text, for names and comparison keys, and asks the platform layer
 * whether a resolved path lies inside its roots.
 */
#include "location/LocationPath.h"

#include "platform/Ascii.h"
#include "platform/PathResolver.h"

bool IsLocationPathInside(const char* path)
{
    return path && *path && platform::IsInsideRoots(platform::ResolvePath(path));
}

std::string LocationStemOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    const std::size_t dot = path.rfind('.');
    // A dot before the last separator belongs to a folder: "data.v2\ruins" has no extension and
    // comes back whole.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

std::string LocationFileNameOf(const std::string& path)
{
    const std::string stem = LocationStemOf(path);
    const std::size_t slash = stem.find_last_of("\\/");
    return slash == std::string::npos ? stem : stem.substr(slash + 1);
}

std::string LocationKey(std::string_view path)
{
    std::string key(path);
    for (char& c : key) c = c == '/' ? '\\' : static_cast<char>(platform::FoldAscii(static_cast<unsigned char>(c)));
    return key;
}

bool SameLocation(const char* a, const char* b) { return a && b && LocationKey(a) == LocationKey(b); }
