// The demo data loads with the engine's own readers: the macros of the definitions script, both
// string files, the camera file, the pictures and textures made at build time, and the main
// script compiles through the loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "GameRunner.h"
#include "TestUtil.h"
#include "core/base/Exception.h"
#include "core/io/Stream.h"
#include "core/script/ScriptHost.h"
#include "core/script/ScriptLoader.h"
#include "core/text/Local.h"
#include "graphics/Background.h"
#include "graphics/BackgroundCamera.h"
#include "graphics/BitmapFont.h"
#include "graphics/ScreenGrid.h"
#include "graphics/TextureRegistry.h"
#include "scene/MdlMesh.h"

namespace {

class DemoData : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::copy(std::filesystem::path(ENGINE_SOURCE_DIR) / "data", dir / "data",
                              std::filesystem::copy_options::recursive);
        cwd_ = std::make_unique<testutil::ScopedCwd>(dir.path());
    }
    void TearDown() override { cwd_.reset(); }
    testutil::TempDir dir;
    std::unique_ptr<testutil::ScopedCwd> cwd_;
};

TEST_F(DemoData, TheDefinitionsScriptDefinesItsMacros)
{
    ScriptMacro* macros = LoadMacros("data\\lua_scripts\\def.lua");
    std::set<std::string> names;
    for (ScriptMacro* m = macros; m; m = m->next) {
        names.insert(m->name);
        const std::string body = m->body;
        EXPECT_EQ(body.rfind("do ", 0), 0u) << m->name;
        EXPECT_EQ(body.substr(body.size() - 4), " end") << m->name << ": every macro is closed";
    }
    FreeMacros(macros);
    EXPECT_EQ(names, (std::set<std::string>{"Inc", "Clamp", "Wrap"}));
}

TEST_F(DemoData, TheStringFilesLoadAndNameTheGame)
{
    Local strings;
    strings.Init(nullptr);
    EXPECT_STREQ(strings.Get("gme.gameTitle", true), "Driftmoor");
    EXPECT_NE(strings.Get("err.demo.noMainScript", true), nullptr);
    EXPECT_EQ(strings.Directory(), "data\\local\\");
}

TEST_F(DemoData, TheCameraFileLoads)
{
    BackgroundCamera camera;
    camera.Reset();
    ASSERT_NO_THROW(camera.Load("data\\cameras\\demo.cam", nullptr));
    EXPECT_EQ(camera.parallel, 0);
    EXPECT_EQ(camera.sx, 1024);
    EXPECT_EQ(camera.sy, 768);
    EXPECT_NEAR(camera.fov, 60.0f, 1e-4);
    EXPECT_NEAR(camera.pos.y, 300.0f, 1e-3);
    EXPECT_LT(camera.zNear, camera.zFar);
    camera.Free();
}

TEST_F(DemoData, TheHallItsFontAndItsSparkLoad)
{
    screen.Init(64, 64);
    Background hall;
    ASSERT_NO_THROW(hall.Load("data\\bkg\\demo.txt"));
    EXPECT_EQ(hall.cs.sx, 640);
    EXPECT_EQ(hall.cs.sy, 480);
    EXPECT_NEAR(hall.depthRange, 800.0f, 1e-3);
    hall.Free();
    screen.Free();

    BitmapFont font;
    ASSERT_NO_THROW(font.Load("data\\bitmap\\demo_font.tga", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:!?-' "));
    EXPECT_EQ(font.height, 16);
    EXPECT_EQ(font.glyphs['Z'].width, 12);
    EXPECT_EQ(font.glyphs[' '].width, 12) << "the last character has its cell";
    EXPECT_EQ(font.glyphs['z'].width, 12) << "small letters draw as capitals";
    BitmapFont paths;
    ASSERT_NO_THROW(paths.Load("data\\bitmap\\demo_font.tga", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:!?-' \\"));
    EXPECT_EQ(paths.glyphs['\\'].width, 12) << "the shell's characters end with the backslash of data paths";
    EXPECT_EQ(paths.glyphs['Z'].width, 12);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(std::filesystem::exists(dir / ("data/bitmap/spark_" + std::to_string(i) + ".tga"))) << i;
}

TEST_F(DemoData, TheFontsCommaReadsAsACommaNotAFullStop)
{
    // The font's cells: 16 a row, 12 pixels wide and 17 high from row 1 (the first row starts a
    // pixel in); '.' and ',' are the 37th and 38th characters. A pixel of ink is white.
    e2e::Picture font;
    ASSERT_TRUE(e2e::DecodeTga(testutil::ReadFile(dir / "data/bitmap/demo_font.tga"), &font));
    struct Ink {
        int top = 99, bottom = -1, leftAtTop = 99, leftAtBottom = 99, count = 0;
    };
    auto inkOf = [&font](int index) {
        Ink ink;
        const int top = 1 + index / 16 * 17, left = index % 16 * 12;
        for (int y = top + 1; y < top + 16; ++y)
            for (int x = left; x < left + 10; ++x) {
                if (font.At(x, y) != 0xffffff) continue;
                ++ink.count;
                if (y < ink.top) ink.top = y, ink.leftAtTop = x;
                if (y > ink.bottom) ink.bottom = y, ink.leftAtBottom = x;
                if (y == ink.top) ink.leftAtTop = std::min(ink.leftAtTop, x);
                if (y == ink.bottom) ink.leftAtBottom = std::min(ink.leftAtBottom, x);
            }
        return ink;
    };
    const Ink stop = inkOf(36), comma = inkOf(37);
    ASSERT_GT(stop.count, 0);
    ASSERT_GT(comma.count, 0);
    // Both sit on the line; the comma rises above the stop's dot and hooks down to the left.
    EXPECT_EQ(comma.bottom, stop.bottom);
    EXPECT_LT(comma.top, stop.top);
    EXPECT_LT(comma.leftAtBottom, comma.leftAtTop);
    EXPECT_EQ(stop.leftAtBottom, stop.leftAtTop);
    // The 45th character, after the blank, is the backslash of data paths: from the top left
    // down to the bottom right, the whole height of a capital.
    const Ink backslash = inkOf(44), capital = inkOf(0);
    ASSERT_GT(backslash.count, 0);
    EXPECT_LT(backslash.leftAtTop, backslash.leftAtBottom);
    EXPECT_EQ(backslash.top - 2 * 17, capital.top) << "two rows of cells below";
    EXPECT_EQ(backslash.bottom - 2 * 17, capital.bottom);
}

TEST_F(DemoData, TheTexturesTheEngineAsksForAtStartLoad)
{
    // The bar texture of the start-up and the ring of every location's water ripples.
    for (const char* name : {"data\\bitmap\\hpbar", "data\\bitmap\\fx\\wave1"}) {
        TextureEntry* texture = textureRegistry.Acquire(0, name);
        LoadPendingRegistryTextures();
        EXPECT_GT(texture->width, 0) << name;
        EXPECT_GT(texture->height, 0) << name;
        textureRegistry.Release(texture);
    }
}

TEST_F(DemoData, EveryModelFindsItsOwnTextures)
{
    // Every model the game directory holds (the editor's model list offers them all) brings the
    // textures its sub-meshes name, in its own directory.
    int models = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir / "data")) {
        if (e.path().extension() != ".mdl") continue;
        std::string path = e.path().lexically_relative(dir.path()).string();
        std::replace(path.begin(), path.end(), '/', '\\');
        MdlMesh mesh;
        ASSERT_TRUE(mesh.Load(path.c_str())) << path;
        ++models;
        for (const auto& sub : mesh.subMeshes) {
            const TextureEntry* texture = sub->material.texture;
            ASSERT_NE(texture, nullptr) << path << " " << sub->name;
            EXPECT_GT(texture->width, 0) << path << ": no image for " << sub->name;
        }
    }
    EXPECT_GE(models, 4) << "the crate, the lamp and the walking path's two arrows at least";
}

TEST_F(DemoData, TheGameScriptsCompileAfterLoading)
{
    StartScripting();
    ASSERT_NE(ScriptState, nullptr);
    ScriptMacro* macros = LoadMacros("data\\lua_scripts\\def.lua");
    for (const char* path : {"data\\lua_scripts\\_main.lua", "data\\lua_scripts\\showcase.lua",
                             "data\\lua_scripts\\shell\\menu.lua", "data\\lua_scripts\\shell\\play.lua",
                             "data\\lua_scripts\\shell\\saves.lua", "data\\lua_scripts\\shell\\developer.lua"}) {
        PakFile file;
        ASSERT_EQ(file.Open(path), kStreamOk) << path;
        std::size_t length = 0;
        char* text = LoadLuaFile(file, macros, &length, path);
        const int status = ScriptLoadBuffer(ScriptState, text, length, path);
        std::string error = status != 0 && lua_isstring(ScriptState, -1) ? lua_tostring(ScriptState, -1) : "";
        EXPECT_EQ(status, 0) << path << ": " << error;
        lua_settop(ScriptState, 0);
        MemFree(text);
    }
    FreeMacros(macros);
    CloseScripting();
}

} // namespace
