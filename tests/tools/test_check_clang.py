#!/usr/bin/env python3
"""The clang check fails on a clang-only warning planted in a small source compiled by a gcc command
(a missing `override` beside one that has it, `&` between two bools), naming the source, and passes
on the same source without it, writing its stamp and the headers it read; gcc-only flags of the
command do not trip it. Skipped where clang++ is not installed."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "tools", "check_clang.py")
CLANG = shutil.which("clang++")

HEADER = """#pragma once
struct Marker {
    virtual ~Marker() = default;
    virtual void Draw() {}
    virtual void ReleaseTexture() {}
};
struct Model : Marker {
    void Draw() override {}
%s
};
"""

SOURCE = """#include "Model.h"
bool Next(int& n) { return ++n < 3; }
bool Three(int& n) { return %s; }
"""

CLEAN_MEMBER = "    void ReleaseModelTexture() {}"
CLEAN_EXPRESSION = "Next(n) && Next(n) && Next(n)"


def check(root, header_member, expression):
    with open(os.path.join(root, "Model.h"), "w") as f:
        f.write(HEADER % header_member)
    with open(os.path.join(root, "Model.cpp"), "w") as f:
        f.write(SOURCE % expression)
    # A gcc command as CMake writes it, with flags clang does not know or need.
    command = ["/usr/bin/c++", "-I" + root, "-std=c++20", "-Wall", "-Wextra", "-Werror", "-Wlogical-op",
               "-Wno-subobject-linkage", "-fsanitize=address", "-O1", "-g", "-MD", "-MT", "Model.o", "-MF",
               "Model.o.d", "-o", "Model.o", "-c", os.path.join(root, "Model.cpp")]
    with open(os.path.join(root, "compile_commands.json"), "w") as f:
        json.dump([{"directory": root, "file": "Model.cpp", "arguments": command}], f)
    stamp = os.path.join(root, "Model.stamp")
    if os.path.exists(stamp):
        os.remove(stamp)
    done = subprocess.run([sys.executable, SCRIPT, "--clang", CLANG, "--db", os.path.join(root, "compile_commands.json"),
                           "--source", os.path.join(root, "Model.cpp"), "--stamp", stamp, "--depfile", stamp + ".d"],
                          capture_output=True, text=True)
    return done.returncode, done.stdout, os.path.exists(stamp)


@unittest.skipIf(CLANG is None, "clang++ is not installed")
class CheckClangTest(unittest.TestCase):
    def test_a_clean_source_passes_and_lists_its_headers(self):
        with tempfile.TemporaryDirectory() as root:
            code, out, stamped = check(root, CLEAN_MEMBER, CLEAN_EXPRESSION)
            self.assertEqual(code, 0, out)
            self.assertTrue(stamped)
            with open(os.path.join(root, "Model.stamp.d")) as f:
                self.assertIn("Model.h", f.read())

    def test_each_planted_warning_fails_with_its_source(self):
        cases = [
            ("a missing override", "    void ReleaseTexture() {}", CLEAN_EXPRESSION, "inconsistent-missing-override"),
            ("& between bools", CLEAN_MEMBER, "Next(n) & Next(n) & Next(n)", "bitwise-instead-of-logical"),
        ]
        for what, member, expression, warning in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                code, out, stamped = check(root, member, expression)
                self.assertEqual(code, 1, out)
                self.assertFalse(stamped)
                self.assertIn(warning, out)
                self.assertIn("Model.cpp does not compile with clang", out)


if __name__ == "__main__":
    unittest.main()
