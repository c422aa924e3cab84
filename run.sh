#!/usr/bin/env bash
# Builds the engine and starts the demo in a window, from the repository root (the game
# directory). Extra arguments go to the game, e.g.  ./run.sh -size 800 600  or  ./run.sh -cheat
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
exec build/game -window "$@"
