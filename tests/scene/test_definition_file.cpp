// Definition files: the lists of a file read whatever the case of its name, the same through the
// save directory, and nothing read from a path that leads out of the game and save directories.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RootsUtil.h"
#include "TestUtil.h"
#include "core/text/Parcon.h"
#include "scene/DefinitionFile.h"

namespace fs = std::filesystem;

namespace {

// The names of the top-level lists ReadDefinitionLists hands out, or "none" when it read nothing.
std::string ListsOf(const std::string& path, bool required = false)
{
    std::string names;
    const bool read = ReadDefinitionLists(path.c_str(), required, "Definition", [&](const ParconNode& list) {
        names += list.Name() ? list.Name() : "?";
        names += ";";
    });
    return read ? names : "none";
}

TEST(DefinitionFile, ReadsTheListsOfFilesInsideTheRootsOnly)
{
    testutil::ScopedRoots roots;
    const fs::path& base = roots.Base();
    testutil::WriteFile(roots.Game("data/Defs/Torch.def"), "(model \"a\") leaf (height 2) (colour 1 2 3)\n");
    testutil::WriteFile(base / "save/Profile/mine.def", "(saved 1)\n");
    testutil::WriteFile(base / "outside/defs/out.def", "(secret 1)\n");
    fs::create_directory_symlink(base / "outside/defs", roots.Game("data/link_out"));
    fs::create_symlink(base / "outside/defs/out.def", roots.Game("data/Defs/file_out.def"));

    struct Case {
        std::string path;
        const char* lists;
    } cases[] = {
        {"data\\defs\\TORCH.DEF", "model;height;colour;"},
        {"data/Defs/Torch.def", "model;height;colour;"},
        {(base / "save/Profile/mine.def").string(), "saved;"},
        {"data\\defs\\none.def", "none"},
        {"data\\link_out\\out.def", "none"},
        {"data\\defs\\file_out.def", "none"},
        {"..\\outside\\defs\\out.def", "none"},
        {(base / "outside/defs/out.def").string(), "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ListsOf(c.path), c.lists);
    }
    // A required file outside is refused the same way: nothing read, no fatal error.
    EXPECT_EQ(ListsOf("data\\link_out\\out.def", true), "none");
    EXPECT_FALSE(ReadDefinitionLists(nullptr, false, "Definition", [](const ParconNode&) { FAIL(); }));
}

} // namespace
