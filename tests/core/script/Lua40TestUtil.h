// The fixture of the 4.0 layer tests (library, io, translation): the shared script fixture with a
// save directory of its own, and scripts run the way a shipped file runs: written into the game
// directory and run through the real loader (macros, translation) and host.
#pragma once

#include <filesystem>
#include <string>

#include "core/script/test_tasks_fixture.h"
#include "platform/PathResolver.h"

namespace lua40test {

using g2test::Console;

class Lua40 : public g2test::HostFixture {
protected:
    void BeforeStart() override
    {
        saveDir = dir.path() / "save";
        platform::SetSaveDirectory(saveDir.string());
    }
    void TearDown() override
    {
        g2test::HostFixture::TearDown();
        platform::SetSaveDirectory("");
    }
    // Runs a script as the file "game.lua" of the game directory (the working directory);
    // returns the classic status.
    int RunFile(const std::string& text)
    {
        testutil::WriteFile(std::filesystem::current_path() / "game.lua", text);
        return RunScriptFile(L, "game.lua");
    }
    void Script(const std::string& code) { ASSERT_EQ(RunFile(code), 0) << code << "\n" << ErrorLog(); }
    // A global as text: "<nil>" for nil, "true"/"false" for booleans.
    std::string Show(const char* global) { return String(global); }

    std::filesystem::path saveDir;
};

} // namespace lua40test
