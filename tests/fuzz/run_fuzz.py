#!/usr/bin/env python3
"""Runs one target of the libFuzzer build with everything the run makes kept inside that build,
so the checkout and the temporary directory stay as they were:

    python3 tests/fuzz/run_fuzz.py [--build DIR] <target> [libFuzzer options...]
    python3 tests/fuzz/run_fuzz.py avi -max_total_time=3600 -jobs=2 -workers=2

In DIR/fuzz (DIR is build-fuzz unless --build names another), beside the fuzz_<target> programs:
    seeds/<target>    the target's seeds, made from code afresh for every run (the reproducers of
                      earlier findings among them)
    corpus/<target>   the working corpus: the inputs the target found, kept from run to run
    runs/<target>     the run's working directory: libFuzzer's crash-, leak-, timeout-, oom- and
                      slow-unit- files and the fuzz-<n>.log files of -jobs
The run's temporary directory (TMPDIR, where the target keeps its work directory) is
runs/<target>/tmp.XXXXXX, removed when the run ends, whether by its limits, a finding or an
interrupt.
The exit status is the target's.
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def write_seeds(build, target, program, seeds, env):
    """Makes the target's seeds into `seeds` from whichever of the four seed makers knows it."""
    if os.path.isdir(seeds):
        shutil.rmtree(seeds)
    os.makedirs(seeds)
    with tempfile.TemporaryDirectory(dir=env["TMPDIR"]) as made:
        for script in ("make_core_seeds.py", "make_navigation_seeds.py"):
            subprocess.run([sys.executable, os.path.join(HERE, script), made], check=True)
        media = os.path.join(build, "tools", "make_media_seeds")
        if os.path.exists(media):
            subprocess.run([media, made], check=True, env=env)
        elif target in ("avi", "ogg", "wave_file"):
            sys.exit("run_fuzz.py: %s is missing; build it first: cmake --build %s --target make_media_seeds"
                     % (media, build))
        ours = os.path.join(made, target)
        if os.path.isdir(ours):
            for name in os.listdir(ours):
                shutil.move(os.path.join(ours, name), seeds)
    # The other targets write their own seeds when asked, then stop.
    subprocess.run([program, "-runs=0"], check=True, cwd=os.path.dirname(env["TMPDIR"]),
                   env=dict(env, FUZZ_WRITE_SEEDS=seeds), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    # By hand: libFuzzer's options start with one dash, and an argument parser would read some of
    # them (-help, -handle_segv=0) as its own.
    argv = sys.argv[1:]
    build = "build-fuzz"
    if argv[:1] == ["--build"] and len(argv) >= 2:
        build, argv = argv[1], argv[2:]
    if not argv or argv[0].startswith("-"):
        sys.exit(__doc__)
    target, options = argv[0], argv[1:]
    base = os.path.abspath(os.path.join(build, "fuzz"))
    program = os.path.join(base, "fuzz_" + target)
    if not os.path.exists(program):
        sys.exit("run_fuzz.py: no fuzz target %s (build the libFuzzer build first, see docs/testing.md)" % program)
    seeds, corpus, run = (os.path.join(base, part, target) for part in ("seeds", "corpus", "runs"))
    for d in (corpus, run):
        os.makedirs(d, exist_ok=True)
    tmp = tempfile.mkdtemp(prefix="tmp.", dir=run)
    env = dict(os.environ, TMPDIR=tmp)
    try:
        write_seeds(os.path.abspath(build), target, program, seeds, env)
        # New inputs go into the first directory, the corpus; the seeds are only read.
        return subprocess.call([program, corpus, seeds] + options, cwd=run, env=env)
    except KeyboardInterrupt:
        return 130
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
