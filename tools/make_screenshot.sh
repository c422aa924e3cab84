#!/usr/bin/env bash
# Makes docs/screenshot.png, the README's picture of the game in play: the real game (build/game,
# built by ./run.sh or cmake) starts headless on a copy of the demo's data the way the player
# starts it (the shell's main menu, New game, the intro, the meadow), the hero walks a few steps,
# the characteristics window opens, and the game's own screenshot function writes the frame; the TGA it
# writes becomes a PNG. Run from anywhere:  tools/make_screenshot.sh [output.png]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/docs/screenshot.png}"
game="$root/build/game"
[ -x "$game" ] || { echo "make_screenshot: $game is not built (run ./run.sh or cmake --build build)" >&2; exit 1; }
[ -f "$root/data/locations/meadow/meadow.trn" ] ||
    { echo "make_screenshot: the demo's data is not generated (build the engine first)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$root/data" "$work/data"
# The shell's own main script, then a driver: a new game, a short walk, the inventory, the shot.
cat >"$work/shot.lua" <<'LUA'
dofile("data\\lua_scripts\\_main.lua")
function Wait(s) local t = currentTime while currentTime < t + s do NextTask() end end
function Driver()
    Wait(0.2)
    ShellNewGame()
    while not shell.inGame do NextTask() end
    Wait(1)
    local hero = TraceActor()
    local p = go(hero, "pos")
    go(hero, "walk", {x = p.x + 60, y = p.y, z = p.z + 40})
    Wait(3)
    HeroGUIChangeVis("char")
    Wait(1)
    ScreenShot("shot")
    Wait(0.5)
    Exit()
end
CreateTask("Driver")
LUA
(
    cd "$work"
    XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/share" SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null \
        timeout 120 "$game" -window -size 640 480 -luamain shot.lua >"$work/game.log" 2>&1 ||
        { cat "$work/game.log" >&2; echo "make_screenshot: the game failed" >&2; exit 1; }
)
[ -f "$work/shot.tga" ] || { cat "$work/game.log" >&2; echo "make_screenshot: no screenshot written" >&2; exit 1; }
mkdir -p "$(dirname "$out")"
python3 "$root/tools/tga_to_png.py" "$work/shot.tga" "$out"
echo "make_screenshot: wrote $out ($(stat -c %s "$out") bytes)"
