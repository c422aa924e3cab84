// A temporary game directory ("game", made the working directory) and save directory ("save")
// side by side, installed as the path resolver's two roots for the scope of a test.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "TestUtil.h"
#include "platform/PathResolver.h"

namespace testutil {

class ScopedRoots {
public:
    ScopedRoots()
    {
        std::filesystem::create_directories(dir_ / "game");
        std::filesystem::create_directories(dir_ / "save");
        cwd_.emplace(dir_ / "game");
        platform::SetGameDirectory("");
        platform::SetSaveDirectory((dir_ / "save").string());
    }
    ~ScopedRoots()
    {
        platform::SetGameDirectory("");
        platform::SetSaveDirectory("");
    }
    ScopedRoots(const ScopedRoots&) = delete;
    ScopedRoots& operator=(const ScopedRoots&) = delete;

    // The directory that holds both roots (and whatever a test puts outside them).
    const std::filesystem::path& Base() const { return dir_.path(); }
    std::filesystem::path Game(const std::string& rel) const { return dir_ / "game" / rel; }

private:
    TempDir dir_;
    std::optional<ScopedCwd> cwd_;
};

} // namespace testutil
