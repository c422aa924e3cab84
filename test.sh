#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite headless.
#   ./test.sh             AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/ (no benchmarks),
#                         every test run there (what CI runs)
#   ./test.sh --release   the release build in build/ (the one players and benchmarks use),
#                         every test run there
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh

case "${1:-}" in
  --release)
    BUILD=build
    FLAGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_BENCH=ON)
    ;;
  "" | --sanitize)
    BUILD=build-asan
    # Assertions on; the sanitizer build compiles at -O1 with line tables (see CMakeLists.txt).
    # No benchmarks here: no test runs them, and their speed means something only in the release build.
    FLAGS=(-DCMAKE_BUILD_TYPE=Debug -DENGINE_SANITIZE=ON -DENGINE_BENCH=OFF)
    # Mesa's driver leaks a few KB from an unloaded module; any undefined behaviour fails the test.
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
    ;;
  *)
    echo "usage: $0 [--release]" >&2
    exit 2
    ;;
esac
JOBS=$(nproc)
cmake -S . -B "$BUILD" -G Ninja "${FLAGS[@]}" >/dev/null
cmake --build "$BUILD" -j "$JOBS"
# Headless: offscreen SDL video on Mesa's llvmpipe, no sound card.
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}
cd "$BUILD"
ctest --output-on-failure -j "$JOBS" --timeout 600
