#!/usr/bin/env python3
"""Checks one source of the gcc build with clang's front end, as the libFuzzer build (clang, -Werror)
compiles it: the build's own command for the source (from compile_commands.json), run by clang++
with -fsyntax-only. A clang-only warning (a missing `override` beside one that has it, a private
field never used, ...) fails the gcc build here instead of the fuzz build nobody runs in CI.

    check_clang.py --clang CLANG --db compile_commands.json --source FILE [--flags-of OTHER]
                   --stamp STAMP --depfile DEPFILE

--flags-of takes the flags of another source of the build (for a generated file that is in no
command of its own). On success the stamp file is written and the depfile lists the headers read,
so that the build runs the check again only when one of them changes. On failure clang's messages
are printed and the exit status is 1.
"""
import argparse
import json
import os
import shlex
import subprocess
import sys

# Flags of the gcc command that clang's front end does not need (code generation, dependency and
# output files) or does not know (gcc-only warnings would be unknown-option errors under -Werror).
DROP_WITH_VALUE = {"-o", "-MT", "-MF", "-MQ"}
DROP = {"-c", "-MD", "-MMD", "-Wno-subobject-linkage"}
DROP_PREFIXES = ("-fsanitize", "-fno-sanitize", "-g", "-O")


def command_of(db, source):
    for entry in db:
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        if path == source:
            args = entry.get("arguments") or shlex.split(entry["command"])
            return entry["directory"], args
    sys.exit("check_clang.py: %s is in no command of %s" % (source, "compile_commands.json"))


def clang_arguments(args, clang, source, flags_source):
    out = [clang]
    skip = False
    for arg in args[1:]:
        if skip:
            skip = False
            continue
        if arg in DROP_WITH_VALUE:
            skip = True
            continue
        if arg in DROP or arg.startswith(DROP_PREFIXES) or os.path.normpath(arg) == flags_source:
            continue
        out.append(arg)
    return out + ["-fsyntax-only", "-Wno-unknown-warning-option", source]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--clang", required=True)
    parser.add_argument("--db", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--flags-of")
    parser.add_argument("--stamp", required=True)
    parser.add_argument("--depfile", required=True)
    options = parser.parse_args()

    with open(options.db) as f:
        db = json.load(f)
    source = os.path.normpath(os.path.abspath(options.source))
    flags_source = os.path.normpath(os.path.abspath(options.flags_of or options.source))
    directory, args = command_of(db, flags_source)
    command = clang_arguments(args, options.clang, source, flags_source)
    stamp = os.path.abspath(options.stamp)
    command += ["-MD", "-MF", os.path.abspath(options.depfile), "-MT", stamp]
    result = subprocess.run(command, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        sys.stdout.write(result.stdout)
        sys.stdout.write("check_clang.py: %s does not compile with clang (the libFuzzer build's compiler)\n" % source)
        return 1
    with open(stamp, "w") as f:
        f.write("")
    return 0


if __name__ == "__main__":
    sys.exit(main())
