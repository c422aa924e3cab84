// Shared fixture of the script API tests: the script host fixture (a fresh game directory as
// working directory, a console that records, an open script state) with the script API installed.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/engine/Display.h"
#include "core/script/HostTestUtil.h"
#include "platform/Window.h"
#include "script_api/ScriptApi.h"
#include "tools/location/LocationGenerator.h"

namespace scriptapitest {

using scripttest::Console;
using ConsoleLog = scripttest::ConsoleRecord;

class ScriptApiFixture : public scripttest::ScriptFixture {
protected:
    void SetUp() override
    {
        scripttest::ScriptFixture::SetUp();
        if (HasFatalFailure()) return;
        RegisterGameScriptFunctions();
    }
    void BeforeStart() override
    {
        static ScriptApiFunctions functions;
        ports::SetScriptApiPort(&functions);
    }

    // The value of an expression in a compact form: numbers with %.4g, vectors as "x,y,z", nil as
    // "nil", anything else through tostring; "error: <message>" when the expression fails.
    std::string Eval(const std::string& expression)
    {
        Console().lines.clear();
        const std::string code = "local v = " + expression +
                                 "\n"
                                 "if type(v) == 'table' then __r = string.format('%.4g,%.4g,%.4g', v.x, v.y, v.z)\n"
                                 "elseif type(v) == 'number' then __r = string.format('%.4g', v)\n"
                                 "else __r = tostring(v) end\n";
        if (Run(code) != 0) return "error: " + LastError();
        lua_getglobal(L, "__r");
        std::string r = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        return r;
    }

    struct ValueCase {
        const char* expression;
        const char* result;
    };
    // Eval of each expression against its expected result.
    void ExpectValues(std::initializer_list<ValueCase> cases)
    {
        for (const ValueCase& c : cases) EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
    }

    struct ArgErrorCase {
        const char* code;
        const char* function;
        int index;
    };
    // Each piece of code fails with the argument error naming that function and index.
    void ExpectArgErrors(std::initializer_list<ArgErrorCase> cases)
    {
        for (const ArgErrorCase& c : cases) {
            Console().lines.clear();
            EXPECT_NE(Run(c.code), 0) << c.code;
            const std::string wanted = "bad argument #" + std::to_string(c.index) + " to \"" + c.function + "\"";
            EXPECT_NE(LastError().find(wanted), std::string::npos) << c.code << " gave: " << LastError();
        }
    }

    // The message of the last script error (as the console got it).
    std::string LastError() const
    {
        std::string all;
        for (const std::string& line : Console().lines) all += (all.empty() ? "" : "\n") + line;
        return all;
    }
};

// The same with the real render device open in a window of kWidth x kHeight (offscreen).
class ScriptDeviceFixture : public ScriptApiFixture {
protected:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 120;

    void SetUp() override
    {
        ScriptApiFixture::SetUp();
        if (HasFatalFailure()) return;
        std::string error;
        ASSERT_TRUE(platform::InitVideo(&error)) << error;
        window = platform::Window::Create("script drawing", false, 0, 0, kWidth, kHeight, &error);
        ASSERT_NE(window, nullptr) << error;
        SetRenderDeviceLibraryPath(RENDEV_LIBRARY_PATH);
        SetDisplayMode(window.get(), false);
    }
    void TearDown() override
    {
        ReleaseDisplay();
        window.reset();
        platform::ShutdownVideo();
        ScriptApiFixture::TearDown();
    }
    // A pixel of the back buffer (what is being drawn) or of the front buffer (what was presented)
    // as 0xRRGGBB; 0xdeadbeef when the buffer cannot be read.
    std::uint32_t PixelAt(int x, int y) { return ReadPixel(x, y, false); }
    std::uint32_t FrontPixelAt(int x, int y) { return ReadPixel(x, y, true); }

    std::unique_ptr<platform::Window> window;

private:
    std::uint32_t ReadPixel(int x, int y, bool front)
    {
        ImageDesc img;
        if (!(front ? renderDevice->LockFront(&img, false) : renderDevice->LockBack(&img, false))) return 0xdeadbeefu;
        const std::uint8_t* p = img.levels[0].pixels + static_cast<std::ptrdiff_t>(y) * img.levels[0].pitch + x * 4;
        const std::uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
        if (front)
            renderDevice->UnlockFront();
        else
            renderDevice->UnlockBack();
        return v;
    }
};

// A 4 x 4 location with one model named "crate" (scene-object id 1), written into the game
// directory at data\locations\s\s.trn; kLoadSmallLocation loads it from a script.
inline bool WriteSmallLocation(const std::string& gameDirectory)
{
    LocationDescription d;
    d.path = "data\\locations\\s\\s.trn";
    d.width = 4;
    d.height = 4;
    GeneratedTexture grass;
    grass.name = "data\\locations\\s\\grass";
    d.textures.push_back(grass);
    d.objects.push_back({"data\\locations\\s\\crate.mdl", 0.0f, 0.0f, 0.0f, 12.0f, "crate"});
    return WriteGeneratedLocation(d, gameDirectory, nullptr);
}
inline constexpr const char* kLoadSmallLocation = "TerrainLoad(\"data\\\\locations\\\\s\\\\s.trn\")";

} // namespace scriptapitest
