#!/usr/bin/env python3
"""The layering check fails on an upward include, on a port installer declared outside the port
headers, on a call of the scripts around the door, or on a change of the game made around its
queue of requests, planted in a small tree and passes on the same tree without it; includes that
are not ours are left alone except the confined SDL and operating system headers."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "tools", "check_layers.py")


def plant(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)


# A tree whose includes all go down or sideways.
CLEAN = {
    "platform/Clock.h": "#pragma once\n#include <SDL.h>\n",
    "core/base/Log.h": '#pragma once\n#include "platform/Clock.h"\n#include <vector>\n',
    "core/script/lua40/Lib.h": '#pragma once\n#include "core/base/Log.h"\n',
    "core/script/Host.cpp": '#include "core/script/lua40/Lib.h"\n#include "lua40/Lib.h"\n#include <lua.h>\n',
    "rendev/Device.cpp": "#include <SDL2/SDL.h>\n#include \"image/Image.h\"\n",
    "image/Image.h": "#pragma once\n",
    "core/io/File.cpp": "#include <fcntl.h>\n#include <sys/stat.h>\n#include <unistd.h>\n",
    "platform/Library.cpp": "#include <dlfcn.h>\n#include <sys/mman.h>\n#include <time.h>\n",
    "graphics/Texture.h": '#pragma once\n#include "core/base/Log.h"\n#include "missing/Header.h"\n',
    "app/main.cpp": '#include "graphics/Texture.h"\n#include "platform/Clock.h"\n'
                    '#include "core/engine/ObjectsPort.h"\nint main() { ports::SetObjectsPort(nullptr); }\n',
    "core/engine/ObjectsPort.h": "#pragma once\nclass ObjectsPort {};\nnamespace ports {\n"
                                 "void SetObjectsPort(ObjectsPort* port);\n}\n",
    "core/engine/Ports.cpp": '#include "core/engine/ObjectsPort.h"\nvoid ports::SetObjectsPort(ObjectsPort*) {}\n',
    "core/math/Pool.h": "#pragma once\nvoid SetPoolOutOfMemoryHandler(void (*handler)());\n",
    # The door and the classic library call the scripts themselves; the others read raw.
    "core/script/Door.cpp": "int Door(lua_State* L) { lua_getglobal(L, \"x\"); return lua_pcall(L, 0, 0, 0); }\n",
    "scene/Hook.cpp": "void Hook() { CallScript(\"x\"); lua_rawget(L, LUA_GLOBALSINDEX); lua_setfield(L, -2, \"k\"); }\n"
                      "// lua_getglobal(L, \"x\") in a comment\n",
    "tests/graphics/test_texture.cpp": '#include "app/whatever.h"\n#include <SDL.h>\n',
    # The game changes itself at once in its own floor; the others ask through its requests.
    "game/Flow.cpp": "void Game::Run() { StartGame(key); travel_.Carry(trip); requests_.Run(mark); }\n",
    "script_api/game/Flow.cpp": "int S() { game->RequestStart(key); GetLocationHost().CreateNewLocation(f, 0, 0); }\n"
                                "// game->StartGame(key) in a comment\n",
    "tests/game/test_flow.cpp": "void T() { game.LoadGame(\"a.sav\"); game.Travel().Carry(kB); }\n",
}


def run(root):
    done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
    return done.returncode, done.stdout


class CheckLayersTest(unittest.TestCase):
    def expect_one_fault_each(self, cases):
        """Each (file, text, expected) planted alone in a clean tree fails the check with the one
        expected line for that file."""
        for rel, text, expected in cases:
            with self.subTest(rel), tempfile.TemporaryDirectory() as root:
                plant(root, CLEAN)
                plant(root, {rel: text})
                code, out = run(root)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)
                self.assertEqual(len([line for line in out.splitlines() if line.startswith(rel)]), 1, out)

    def test_a_clean_tree_passes(self):
        with tempfile.TemporaryDirectory() as root:
            plant(root, CLEAN)
            code, out = run(root)
            self.assertEqual(code, 0, out)

    def test_each_planted_fault_fails_with_its_place(self):
        cases = [
            # (file planted, its text, what the report names)
            ("core/base/Mouse.cpp", '#include <vector>\n#include "graphics/Texture.h"\n',
             "core/base/Mouse.cpp:2: core/base includes graphics/Texture.h"),
            ("core/engine/Draw.cpp", '#include "../../app/main.cpp"\n',
             "core/engine/Draw.cpp:1: core/engine includes app/main.cpp"),
            ("image/Convert.h", '  #  include "rendev/Device.cpp"\n',
             "image/Convert.h:1: image includes rendev/Device.cpp"),
            ("platform/Events.h", '#include <core/script/lua40/Lib.h>\n',
             "platform/Events.h:1: platform includes core/script/lua40/Lib.h"),
            ("core/engine/Window.cpp", "#include <SDL_ttf.h>\n",
             "core/engine/Window.cpp:1: core/engine includes <SDL_ttf.h>"),
            ("graphics/Cursor.cpp", "#include <SDL2/SDL_mouse.h>\n",
             "graphics/Cursor.cpp:1: graphics includes <SDL2/SDL_mouse.h>"),
            ("core/script/Tasks.cpp", "#include <cstdio>\n#include <sys/mman.h>\n",
             "core/script/Tasks.cpp:2: core/script includes <sys/mman.h>"),
            ("core/engine/Engine.cpp", "#include <unistd.h>\n",
             "core/engine/Engine.cpp:1: core/engine includes <unistd.h>"),
            # An installer of a port declared in a header that is not a port header.
            ("location/LocationLinks.h", "#pragma once\nclass LocationPlayer;\nvoid SetLocationPlayerPort(LocationPlayer* p);\n",
             "location/LocationLinks.h:3: location declares the installer SetLocationPlayerPort outside the port headers"),
            ("scene/Services.h", "#pragma once\nnamespace ports {\n  void SetGamePort(GamePort* port);\n}\n",
             "scene/Services.h:3: scene declares the installer SetGamePort outside the port headers"),
            # A subsystem that installs a port itself, hidden from the program's entry.
            ("location/LocationSubsystem.cpp", '#include "core/engine/ObjectsPort.h"\n'
             "void InstallLocations() { ports::SetObjectsPort(nullptr); }\n",
             "location/LocationSubsystem.cpp:2: location installs a port (SetObjectsPort) outside app/"),
            # Calls of the scripts around the door, and reads that run a script's tag methods.
            ("gui/Event.cpp", "void Call() {\n  lua_getglobal(L, name);\n}\n", "gui/Event.cpp:2: gui calls lua_getglobal"),
            ("core/engine/Hooks.cpp", "int n = ScriptCall(L, 0, 0);\n", "core/engine/Hooks.cpp:1: core/engine calls ScriptCall"),
            ("script_api/Args.cpp", "void Read() { lua_getfield(L, 1, \"x\"); }\n",
             "script_api/Args.cpp:1: script_api calls lua_getfield"),
            # Changes of the game made at once around its queue of requests.
            ("script_api/game/Start.cpp", "int S(lua_State* L) {\n  game->StartGame(key.c_str());\n}\n",
             "script_api/game/Start.cpp:2: script_api calls StartGame"),
            ("script_api/game/Save.cpp", "bool s = TheGame()->SaveGame(file, title, false);\n",
             "script_api/game/Save.cpp:1: script_api calls SaveGame"),
            ("location/Keys.cpp", "void K() { host . GoToLocation(key, nullptr, false); }\n",
             "location/Keys.cpp:1: location calls GoToLocation"),
            ("app/Travel.cpp", "void T() { TheGame()->Travel().Carry(trip); }\n", "app/Travel.cpp:1: app calls Carry"),
        ]
        self.expect_one_fault_each(cases)

    def test_an_open_around_the_checked_open_fails_with_its_place(self):
        # The file layer opens files itself; the others open through it, and name opens in
        # strings and comments, and methods that are not opens, freely.
        allowed = {
            "platform/Files.cpp": "int f() { return ::open(\"x\", 0) + openat(3, \"y\", 0); }\n",
            "core/io/Stream.cpp": "void g() { std::FILE* f = std::fopen(p, \"r\"); std::ifstream in(p); }\n",
            "gui/Memo.cpp": "void h() { file.Open(name, 'r'); pak->Open(name); window.open (); }\n"
                            "const char* t = \"it does not open (fopen(x))\"; // ::open(x) in a comment\n",
            "sound/Avi.cpp": "int k() { return avcodec_open2(c, d, nullptr) + OpenDataFile(p, fd, size); }\n",
        }
        with tempfile.TemporaryDirectory() as root:
            plant(root, CLEAN)
            plant(root, allowed)
            code, out = run(root)
            self.assertEqual(code, 0, out)
        cases = [
            ("gui/Read.cpp", "void r() {\n  FILE* f = fopen(name, \"rb\");\n}\n", "gui/Read.cpp:2: gui opens a file"),
            ("models/Part.cpp", "int fd = open(path, O_RDONLY);\n", "models/Part.cpp:1: models opens a file"),
            ("game/Name.cpp", "int fd = ::open(path, O_RDONLY);\n", "game/Name.cpp:1: game opens a file"),
            ("scene/Mesh.cpp", "std::ifstream in(path);\n", "scene/Mesh.cpp:1: scene opens a file"),
            ("fx/Fx.cpp", "file.OpenEnginePath(native.c_str());\n", "fx/Fx.cpp:1: fx opens a file"),
            ("core/math/Table.cpp", "platform::ReadRegularFile(native, 10, out);\n",
             "core/math/Table.cpp:1: core/math opens a file"),
            ("location/Trn.cpp", "int fd = openat(dir, name, 0);\n", "location/Trn.cpp:1: location opens a file"),
        ]
        self.expect_one_fault_each(cases)


if __name__ == "__main__":
    unittest.main()
