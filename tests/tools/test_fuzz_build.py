#!/usr/bin/env python3
"""A fuzz build writes nothing into the checkout: configured as docs/testing.md says (also without
its -DENGINE_TESTS=OFF, which is easily left out), its build runs none of the programs it makes.
The data tools are such programs, and every one of them writes the demo data into the checkout's
data/ (as the normal build does from its own build directory). Skipped where clang++ or ninja is
not installed.

Usage: test_fuzz_build.py <cmake> <source directory>"""
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

CMAKE = sys.argv[1] if len(sys.argv) > 1 else shutil.which("cmake")
SOURCE = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "..", ".."))
NINJA = shutil.which("ninja")
CLANG = shutil.which("clang++")


def programs(command):
    """The programs a build command runs: the first word of each step joined by && (after cd,
    env and its assignments, and the compiler cache)."""
    for step in command.split("&&"):
        words = shlex.split(step)
        while words and (words[0] in ("env", "/usr/bin/env", ":") or "=" in words[0]):
            words = words[1:]
        if words and os.path.basename(words[0]) == "ccache":
            words = words[1:]
        if words and words[0] != "cd":
            yield words[0]


@unittest.skipIf(CLANG is None or NINJA is None or CMAKE is None, "clang++, ninja or cmake is not installed")
class FuzzBuildTest(unittest.TestCase):
    def test_runs_no_program_it_makes(self):
        with tempfile.TemporaryDirectory(prefix="kesh_fuzz_build_") as build:
            subprocess.run([CMAKE, "-S", SOURCE, "-B", build, "-G", "Ninja", "-DENGINE_FUZZ=ON", "-DENGINE_BENCH=OFF",
                            "-DCMAKE_C_COMPILER=clang", "-DCMAKE_CXX_COMPILER=clang++"],
                           check=True, stdout=subprocess.DEVNULL)
            commands = subprocess.run([NINJA, "-C", build, "-t", "commands", "all"], check=True,
                                      capture_output=True, text=True).stdout.splitlines()
            self.assertTrue(any("fuzz_mdl2" in c for c in commands), "the fuzz targets are built")
            made = os.path.realpath(build) + os.sep
            for command in commands:
                for program in programs(command):
                    path = os.path.realpath(os.path.join(build, program)) if os.sep in program else program
                    self.assertFalse(path.startswith(made), "the fuzz build runs %s:\n%s" % (program, command))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
