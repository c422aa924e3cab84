// Fuzz target for the user profile's "name" file: the input is the file of a user directory
// ("save\user_0\name") in a save directory of its own. The user is always found: by the name the
// file holds (its text up to the first line end or zero byte, at most 255 bytes), or, when it holds
// none, by its folder's name ("user_0"), the profile staying the player's; the user list agrees, a profile created with
// that name reads back the same, and making the user current gives its name and directory. The seeds are written by the
// target itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_core_common.h"
#include "game/Game.h"
#include "platform/PathResolver.h"

namespace {

namespace fs = std::filesystem;

const std::string& Root() { return fuzzcore::WorkDir("user_name"); }
std::string UserDir() { return Root() + "/save/save/user_0"; }

// The user's name the name file's bytes give: at most 255 bytes, up to the first line end or zero
// byte; the folder's name when that leaves nothing.
std::string ExpectedName(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size < 255 ? size : 255);
    const std::size_t end = text.find_first_of(std::string("\r\n\0", 3));
    if (end != std::string::npos) text.resize(end);
    return text.empty() ? "user_0" : text;
}

void WriteSeed(const char* dir, const char* name, const std::string& bytes)
{
    fuzzcore::WriteInput(std::string(dir) + "/" + name, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                         bytes.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fs::create_directories(Root() + "/game");
    fs::create_directories(UserDir());
    platform::SetGameDirectory(Root() + "/game");
    platform::SetSaveDirectory(Root() + "/save");
    if (const char* dir = std::getenv("FUZZ_WRITE_SEEDS")) {
        WriteSeed(dir, "plain", "PLAYER");
        WriteSeed(dir, "line_end", "Ann Smith\r\nsecond line\n");
        WriteSeed(dir, "zero", std::string("Bob\0hidden", 10));
        WriteSeed(dir, "long", std::string(300, 'x'));
        WriteSeed(dir, "empty_first_line", "\nname after the line end");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The reader takes name files of up to 64 KB (none is larger); longer inputs say nothing here.
    if (size > 64 * 1024) return 0;
    if (!fuzzcore::WriteInput(UserDir() + "/name", data, size)) return 0;
    const std::string expected = ExpectedName(data, size);
    Game game;
    game.LoadRules(); // no rules file: the save directory "save"

    const std::optional<std::string> name = game.Saves().UserByDir("save\\user_0", false);
    if (name != expected) std::abort();

    std::vector<UserEntry> users;
    game.Saves().GetUsersList(users, false);
    if (users.size() != 1u || users[0].name != *name || users[0].directory != "save\\user_0") std::abort();

    // A profile made with the name holds it whole; made current, the user answers with it.
    const std::optional<std::string> made = game.Saves().CreateUser(*name, false);
    if (!made || *made != "save\\user_1") std::abort();
    if (game.Saves().UserByDir(*made, false) != name) std::abort();
    if (game.Saves().UserByDir("save\\user_0", true) != name) std::abort();
    if (game.Saves().UserName() != name || game.Saves().GetSaveDir(true) != "save\\user_0\\") std::abort();
    std::error_code ec;
    fs::remove_all(Root() + "/save/save/user_1", ec);
    return 0;
}
