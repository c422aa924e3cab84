// Paths of the data tools: the files a tool writes are named by data paths (backslashes, relative
// to the game directory it is given), and a tool writes only below that directory.
#pragma once

#include <filesystem>
#include <string>

namespace tools {

// A relative data path without a drive, a leading separator or a ".." part.
inline bool SafeRelative(const std::string& path)
{
    if (path.empty() || path[0] == '\\' || path[0] == '/' || path.find(':') != std::string::npos) return false;
    std::string part;
    for (char c : path + "\\") {
        if (c == '\\' || c == '/') {
            if (part == "..") return false;
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    return true;
}

// The native path of a data path below root.
inline std::filesystem::path NativeUnder(const std::filesystem::path& root, std::string path)
{
    for (char& c : path)
        if (c == '\\') c = '/';
    return root / path;
}

} // namespace tools
