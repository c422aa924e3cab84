// Paths of the data tools: the files a tool writes are named by data paths (backslashes, relative
// to the game directory it is given), and a tool writes only below that directory.
#pragma once

#include <filesystem>
#include <fstream>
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

// Writes the text to the data path below root, making its folders; false with the reason in
// *error for a path that would leave root or a file that cannot be written.
inline bool WriteTextUnder(const std::filesystem::path& root, const std::string& path, const std::string& text,
                           std::string* error)
{
    if (!SafeRelative(path)) {
        if (error) *error = "refused path: " + path;
        return false;
    }
    const std::filesystem::path native = NativeUnder(root, path);
    std::error_code ec;
    std::filesystem::create_directories(native.parent_path(), ec);
    std::ofstream out(native, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
        if (error) *error = "cannot write " + native.string();
        return false;
    }
    return true;
}

} // namespace tools
