// Shared fixture of the GUI script function tests: the GUI fixture (the real device on a 320 x 240
// offscreen window, the manager set up, synthetic mouse and key frames) with the GUI's script
// functions registered, a recording script log and windows made by the generator of tools/gui.
#pragma once

#include <string>

#include "gui/GuiTestUtil.h"
#include "script_api/ScriptApiGroups.h"

namespace scriptguitest {

class ScriptGuiFixture : public guitest::GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        if (HasFatalFailure()) return;
        RegisterGuiWindowScriptFunctions(L);
        RegisterGuiControlScriptFunctions(L);
        RegisterGuiMemoScriptFunctions(L);
        RegisterGuiCursorScriptFunctions(L);
        Lua(R"(
            log = ""
            function Rec(s) log = log .. s .. ";" end
            function A(v) if v == nil then return "nil" end return tostring(v) end
            -- Every result of a call, "none" for no result at all.
            function R(...) local n = select("#", ...) if n == 0 then return "none" end
                local t = {} for i = 1, n do t[i] = A((select(i, ...))) end return table.concat(t, ",") end
        )");
    }

    // The results of a call as R writes them ("none", "nil", "1", "1,2" ...).
    std::string Results(const std::string& call) { return LuaString("R(" + call + ")"); }

    // The log the script events wrote since the last call.
    std::string Log()
    {
        const std::string out = LuaString("log");
        Lua("log = ''");
        return out;
    }

    // The error text of code that must fail ("" when it ran).
    std::string ErrorOf(const std::string& code)
    {
        if (luaL_dostring(L, code.c_str()) == 0) return "";
        std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        return message;
    }

    struct ArgErrorCase {
        const char* code;
        const char* function;
        int index;
    };
    void ExpectArgErrors(std::initializer_list<ArgErrorCase> cases)
    {
        for (const ArgErrorCase& c : cases) {
            const std::string wanted = "bad argument #" + std::to_string(c.index) + " to \"" + c.function + "\"";
            const std::string got = ErrorOf(c.code);
            EXPECT_NE(got.find(wanted), std::string::npos) << c.code << " gave: " << got;
        }
    }

    // A window "name" of w x h reference units at (x, y) of the 320 x 240 reference screen with a
    // background image of one colour and one control per entry of controls, written at
    // data\gui\<name>.gui and loaded by the script's AddGUI.
    void ScriptWindow(const std::string& name, int x, int y, int w, int h, std::uint32_t colour,
                      std::vector<GeneratedGuiControl> controls, std::vector<std::string> keys = {})
    {
        GeneratedGuiWindow win;
        win.name = name;
        win.screenSize = std::array<int, 2>{320, 240};
        win.x = x, win.y = y;
        win.size = std::array<int, 2>{w, h};
        win.images = {guitest::Solid("data\\gui\\" + name + "_bg", colour, 0, h, w, h)};
        win.controls = std::move(controls);
        win.keys = std::move(keys);
        WriteWindow(win, "data\\gui\\" + name + ".gui");
        EXPECT_EQ(LuaString("AddGUI(\"data\\\\gui\\\\" + name + ".gui\")"), name);
    }

    // Window files a script names that cannot be used, each with a piece of the error it gives:
    // missing, damaged (a screen size without its height), without a screen size, and a good one
    // outside the game directory by a climbing and by an absolute path. The paths are written as
    // a script's string literal would hold them.
    struct RefusedWindowFile {
        std::string literal;
        std::string message;
    };
    std::vector<RefusedWindowFile> WriteRefusedWindowFiles(const testutil::TempDir& outside)
    {
        GeneratedGuiWindow bad = guitest::FullScreenWindow("bad");
        bad.screenSize.reset();
        WriteWindow(bad, "data\\gui\\bad.gui");
        testutil::WriteFile(dir.path() / "data/gui/short.gui", "(name \"short\")\n(screenSize 800)\n");
        GeneratedGuiWindow good = guitest::FullScreenWindow("outside");
        std::string error;
        EXPECT_TRUE(WriteGeneratedGuiWindow(good, outside.path().string(), "real.gui", &error)) << error;
        const std::string climbing = "..\\\\" + outside.path().filename().string() + "\\\\real.gui";
        const std::string absolute = (outside / "real.gui").string();
        return {
            {"data\\\\gui\\\\none.gui", "none.gui"},
            {"data\\\\gui\\\\short.gui", "short.gui"},
            {"data\\\\gui\\\\bad.gui", "no usable screenSize"},
            {climbing, "real.gui\" lies outside the game and save directories"},
            {absolute, absolute + "\" lies outside the game and save directories"},
        };
    }

    // A control of that kind filling a w x h window from its top-left corner.
    static GeneratedGuiControl Filling(const std::string& kind, const std::string& name, int w, int h,
                                       std::vector<std::string> keys = {})
    {
        GeneratedGuiControl c;
        c.kind = kind;
        c.name = name;
        c.x = 0, c.y = static_cast<float>(h), c.w = static_cast<float>(w), c.h = static_cast<float>(h);
        c.keys = std::move(keys);
        return c;
    }
};

} // namespace scriptguitest
