#!/usr/bin/env bash
# Makes docs/screenshot.png, the README's picture of the game in play: the real game (build/game,
# built by ./run.sh or cmake; GAME=path names another build of it) starts headless on a copy of the
# demo's data the way the player starts it (the shell's main menu, New game, the intro, the meadow).
# The hero walks toward the raider of the meadow, who hears him and comes; the inventory opens, and
# just after a blow lands the game's own screenshot function writes the frame (the HUD, the fight
# with its sparks, the open window); the TGA it writes becomes a PNG.
# Run from anywhere:  tools/make_screenshot.sh [output.png]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/docs/screenshot.png}"
game="${GAME:-$root/build/game}"
[ -x "$game" ] || { echo "make_screenshot: $game is not built (run ./run.sh or cmake --build build)" >&2; exit 1; }
[ -f "$root/data/locations/meadow/meadow.trn" ] ||
    { echo "make_screenshot: the demo's data is not generated (build the engine first)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$root/data" "$work/data"
# The shell's own main script, then a driver: a new game, the walk to the raider, the inventory,
# the shot once a blow has landed (its sparks drawn a frame later).
cat >"$work/shot.lua" <<'LUA'
dofile("data\\lua_scripts\\_main.lua")
function Wait(s) local t = currentTime while currentTime < t + s do NextTask() end end
function Until(done, limit) local t = currentTime while not done() and currentTime < t + limit do NextTask() end end
function Dist(p, q) return sqrt((p.x - q.x) * (p.x - q.x) + (p.z - q.z) * (p.z - q.z)) end
function Driver()
    Wait(0.2)
    ShellNewGame()
    while not shell.inGame do NextTask() end
    Wait(1)
    local raider = Actor("raider")
    go(TraceActor(), "walk", {x = 100, y = 0, z = 180})
    Until(function() return Dist(go(%raider, "pos"), go(TraceActor(), "pos")) < 70 end, 30)
    HeroGUIChangeVis("inv")
    Wait(1)
    local hp = go(raider, "hp")
    Until(function() return go(%raider, "hp") < %hp end, 10)
    NextTask()
    NextTask()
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
