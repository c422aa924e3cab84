// End to end: the demo game played through in the real program, under a virtual X server, with
// the player's real clicks and keys only. The game runs the shell's own main script; the test's
// main script runs it whole and adds a watching task that decides where the next click goes (from
// where things stand on the screen), records what each step did into "result.txt" and takes
// screenshots along the way.
//
// The first game: New game from the menu (the intro skipped by a key), the trader's quests taken,
// the saber and two med kits bought from his shop, the raider defeated by clicks on him and the
// kits used when he has taken half the hero's life, the chest broken (it drops
// a battery), the raider's quest finished at the trader and his reward left, the gate to the
// ruins, F5, and the menu's Quit. The second game loads that save from the menu and finds the
// hero as he was: where he stands, what he carries, his money, experience and quests; its own
// quick save holds the same hero as the first.
//
// Two more games press every button of the menu and every key of the bars (each by a click and by
// its key), and Esc over each kind of window: it closes the topmost one first and opens the menu
// only when nothing is open.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DemoSteps.h"
#include "GameRunner.h"
#include "LocationProjection.h"
#include "RealInput.h"
#include "TestUtil.h"

// A named namespace: the test files of this folder are compiled together.
namespace demoplay {

namespace fs = std::filesystem;
using e2e::Picture;
using e2e::RunResult;

constexpr int kWidth = 320, kHeight = 240;

// Points of the 320 x 240 window (the windows are laid out on a 640 x 480 screen, half of it).
struct Point {
    int x, y;
};
constexpr Point kMenuBackground{104, 130}; // inside the main menu, clear of its buttons and texts
constexpr std::uint32_t kMenuColour = 0x181e34;
// The text window of quests and dialogs, a strip along the bottom, below its text.
constexpr Point kTextWindowBottom{60, 234};
constexpr std::uint32_t kTextColour = 0x141622;
// The characteristics window (the key c), a corner of its background.
constexpr Point kCharacteristicsCorner{115, 230};
constexpr std::uint32_t kCharacteristicsColour = 0x28221e;
// Over the hero in the ruins: their sky (its background colour) or, where the camera sees no
// sky, the ring of mossy high ground round them (0x506E46, darker in the dusk), never the
// meadow's bright grass (0x4A943E).
constexpr Point kSkyPoint{160, 20};
constexpr std::uint32_t kRuinsSky = 0x787896;
bool RuinsBackdrop(std::uint32_t c)
{
    const int r = static_cast<int>(c >> 16 & 0xff), g = static_cast<int>(c >> 8 & 0xff), b = static_cast<int>(c & 0xff);
    return e2e::NearColour(c, kRuinsSky, 6) || (g > r + 8 && g > b + 12 && g < 120 && r > 40);
}

// The script side of the play: the shell's main script, the phases of real input (RealInput.h)
// and the steps of the player.
//
// Do(command, done, limit) asks the test for one input: command() gives the line the test
// carries out ("newgame", "click x y", "key name", "aim" + camera and world point), asked again
// each time the input has to be sent again; done() tells that it arrived. Aimed points are
// projected by the test through the camera the script saw resting.
constexpr const char* kPlayScript = R"LUA(
-- The record is written as it grows: a game that stops short still tells how far it came.
-- Beside it, "times.txt": the game time and the frames drawn at each record, to tell on a failure
-- where the time went.
times = ""
function Rec(s)
    log = log .. s .. ";"
    writeto("result.txt") write(log) writeto()
    times = times .. format("%7.1f %6d  %s\n", currentTime, renders, s)
    writeto("times.txt") write(times) writeto()
end
-- A line of "times.txt" alone.
function Note(s)
    times = times .. format("%7.1f %6d    %s\n", currentTime, renders, s)
    writeto("times.txt") write(times) writeto()
end
function Dist(p, q) return sqrt((p.x - q.x) * (p.x - q.x) + (p.z - q.z) * (p.z - q.z)) end
function Near(o, p, d) return o and go(o, "pos") and Dist(go(o, "pos"), p) < d end
phase = 0
function Do(command, done, limit)
    phase = phase + 1
    local k = phase
    local function post() writeto("input_" .. k .. ".txt") write(command() .. "\n") writeto() end
    post()
    Signal("ready_" .. k .. ".txt")
    for try = 1, 4 do
        while not Exists("sent_" .. k .. ".txt") do NextTask() end
        local i = 0
        while not done() and i < (limit or 150) do NextTask() i = i + 1 end
        if done() then return 1 end
        if try < 4 then post() remove("sent_" .. k .. ".txt") end
    end
    return nil
end
function Key(name) return function() return "key " .. name end end
function ClickAt(x, y) return function() return "click " .. x .. " " .. y end end
-- Waits until the camera rests (RestingCamera) and gives the aimed click at the world point p()
-- (asked after the wait). Moving: the camera as it is now, which may still follow the hero (a
-- click on the ground ahead of a walking hero lands a little further on).
function AimAt(p, moving)
    return function()
        if not moving then RestingCamera() end
        local e, d, o = CameraPos(), CameraDir(), p()
        return "aim " .. e.x .. " " .. e.y .. " " .. e.z .. " " .. d.x .. " " .. d.y .. " " .. d.z .. " " ..
               o.x .. " " .. o.y .. " " .. o.z
    end
end
-- A point 30 units (or height) above the object's feet (where it was last seen, once it is gone).
function Above(o, height)
    local last
    return function()
        if Listed(o) then last = go(o, "pos") end
        return {x = last.x, y = last.y + (height or 30), z = last.z}
    end
end
function Listed(object)
    local all = ObjectList("OBJECT3D")
    for i = 1, getn(all) do if all[i] == object then return 1 end end
end
-- Broken, dead or taken away.
function Gone(o) return not Listed(o) or not go(o, "isAlive") end
-- Where a world point lands in the 320 x 240 window through the camera at e looking along d (as
-- the test projects it: 60 degrees across, 45 up and down).
function OnScreen(e, d, p)
    local n = sqrt(d.x * d.x + d.y * d.y + d.z * d.z)
    local f = {x = d.x / n, y = d.y / n, z = d.z / n}
    local m = sqrt(f.x * f.x + f.z * f.z)
    local r = {x = -f.z / m, y = 0, z = f.x / m}
    local u = {x = -r.z * f.y, y = r.z * f.x - r.x * f.z, z = r.x * f.y}
    local q = {x = p.x - e.x, y = p.y - e.y, z = p.z - e.z}
    local depth = q.x * f.x + q.y * f.y + q.z * f.z
    if depth <= 0 then return -1, -1 end
    local cx = (q.x * r.x + q.z * r.z) / depth / 0.57735
    local cy = (q.x * u.x + q.y * u.y + q.z * u.z) / depth / 0.43301
    return 160 * (1 + cx), 120 * (1 - cy)
end
-- Whether the window shows the point well inside its edges, clear of the key strips at the top.
function WellInView(p)
    local x, y = OnScreen(CameraPos(), CameraDir(), p)
    return x > 24 and x < 296 and y > 36 and y < 216
end
-- Walks the hero by clicks on the ground towards the point until he is within reach of it (or
-- elsewhere() holds: the walk took him out of the location, or something came to him); answers
-- whether he got there. Each leg goes as far towards the goal as the camera shows well (300
-- units at most); it ends when the hero comes near its end, still walking, and the next leg is
-- clicked from there; or when he has stood still for a second of game time (the click was not
-- taken, or something stopped him): the next leg is aimed from where he stands then.
function WalkTowards(goal, reach, elsewhere)
    elsewhere = elsewhere or function() return nil end
    for leg = 1, 20 do
        if elsewhere() then return 1 end
        local h = go(hero, "pos")
        local d = Dist(h, goal)
        if d < reach then return 1 end
        local target
        local aim = function()
            local p = go(hero, "pos")
            local dx, dz = goal.x - p.x, goal.z - p.z
            local length = sqrt(dx * dx + dz * dz)
            local s = min(1, 300 / length)
            target = {x = p.x + dx * s, y = p.y, z = p.z + dz * s}
            while s > 0.1 and not WellInView(target) do
                s = s * 0.8
                target = {x = p.x + dx * s, y = p.y, z = p.z + dz * s}
            end
            return target
        end
        -- Asked first once the click is sent.
        local still, since
        local stopped = function()
            local p = go(hero, "pos")
            if not still or Dist(p, still) > 2 then still, since = p, currentTime end
            return currentTime > since + 1
        end
        Do(AimAt(aim, 1), function() return elsewhere() or Dist(go(hero, "pos"), target) < 50 or stopped() end, 100000)
        Note("leg " .. leg .. " to " .. floor(target.x) .. " " .. floor(target.z) .. ", at " ..
             floor(go(hero, "pos").x) .. " " .. floor(go(hero, "pos").z))
    end
    return elsewhere() or Dist(go(hero, "pos"), goal) < reach
end
-- The hero's experience as his characteristics window shows it.
function Experience() return tonumber(GUIObjText("char", "exp") or "") end
-- The count of med kits the hero carries, as the number under his health bar shows it.
function Kits() return tonumber(GUIObjText("world_status", "medkits") or "") or 0 end
-- A step of the trader's (its Lua function run(first phase) answers the next step's first phase):
-- the input of each of its count phases is that step's own phase i, carried out by the test.
function TraderStep(name, count, run)
    for i = 0, count - 1 do
        writeto("input_" .. (phase + 1 + i) .. ".txt") write("step " .. name .. " " .. i .. "\n") writeto()
    end
    phase = run(phase + 1) - 1
end
-- A screenshot of the first text window that stays open a few frames.
function WatchText()
    local frames = 0
    while frames < 3 do
        if GUIVisible("text_view") == 1 then frames = frames + 1 else frames = 0 end
        NextTask()
    end
    ScreenShot("text")
    while 1 do NextTask() end
end
-- Writes the camera and the named objects' positions beside a screenshot, for the test to find
-- them on it (none without a location).
function Shot(name, ...)
    ScreenShot(name)
    local e, d = CameraPos(), CameraDir()
    if not e then return end
    writeto(name .. ".txt")
    write(e.x .. " " .. e.y .. " " .. e.z .. " " .. d.x .. " " .. d.y .. " " .. d.z .. "\n")
    for i = 1, arg.n do
        local p = go(arg[i], "pos") or {x = 0, y = 0, z = 0}
        write(p.x .. " " .. (p.y + 30) .. " " .. p.z .. "\n")
    end
    writeto()
end
)LUA";

// What a game holds that a save must keep: the location, whether the hero stands by its gate and
// what he carries, written into the file as one line.
constexpr const char* kStateScript = R"LUA(
function Holds(name) if go(hero, "isItem", name) then return name end return "no " .. name end
function WriteState(file)
    local gate = world.gates[TrnName()]
    local line = A(TrnName()) .. " by the gate " .. A(gate and Near(hero, gate, 100))
    Note("hero at " .. go(hero, "pos").x .. " " .. go(hero, "pos").z)
    for _, name in {"saber", "medkit", "battery", "mender"} do line = line .. " " .. Holds(name) end
    writeto(file) write(line) writeto()
end
-- Esc, then the menu's Quit: the result is written first, the game ends by the click.
function Quit()
    Rec("menu " .. A(Do(Key("Escape"), function() return shell.menuOpen end)))
    WaitDrawn(2)
    Shot("quit_menu")
    writeto("result.txt") write(log) writeto()
    Do(ClickAt(160, 155), function() return nil end, 3000)
end
-- Opens the characteristics window by its key (experience shows there), and closes it again.
function LookAtCharacteristics(shot)
    Rec("characteristics " .. A(Do(Key("c"), function() return HeroGUIVis("char") == 1 end)))
    WaitDrawn(2)
    if shot then Shot(shot) end
    local exp = Experience()
    Do(Key("c"), function() return HeroGUIVis("char") ~= 1 end)
    return exp
end
)LUA";

// The first game, from the menu to the quit.
constexpr const char* kFirstGame = R"LUA(
-- A click on the trader, and the hero walks to him and hears him out. A click that was not taken
-- as one on him (it may have sent the hero elsewhere) is aimed again from where the hero stands,
-- once he is back near the trader.
function TalkToTrader()
    for try = 1, 3 do
        TraderStep("talk", 4, DemoTalkToTrader)
        if demo.texts > 0 then return end
        Note("the trader heard no click")
        WalkTowards(go(Actor("trader"), "pos"), 120)
    end
end
-- The trader's menu, when it is open, closed by its button.
function CloseTraderMenu()
    if GUIVisible("actor_list") == 1 then
        Note("menu closed " .. A(Do(ClickAt(201, 89), function() return GUIVisible("actor_list") ~= 1 end)))
    end
end
-- A point on the raider, a little higher each time it is asked for again (the hero in front of
-- him may hide the point the last click went to).
function OnRaider(raider)
    local tries = 0
    local above = Above(raider)
    return function()
        local p = above()
        tries = tries + 1
        return {x = p.x, y = p.y + mod(tries - 1, 3) * 15, z = p.z}
    end
end
-- The object whose definition file's name holds the word.
function ObjectOf(word)
    local all = ObjectList("OBJECT3D")
    for i = 1, getn(all) do if strfind(GetFileName(all[i]) or "", word, 1, 1) then return all[i] end end
end
function Driver()
    WaitDrawn(3)
    Shot("menu")
    Rec("started " .. A(Do(function() return "newgame" end, function() return shell.inGame end, 3000)))
    hero = TraceActor()
    Rec("in " .. A(TrnName()))
    WaitDrawn(3)
    local exp = LookAtCharacteristics("characteristics")
    Rec("experience " .. A(exp))

    -- The trader: a click on him, and the hero walks to him and hears his greeting and the
    -- raider's task.
    CreateTask("WatchText")
    TalkToTrader()
    Rec("texts " .. demo.texts .. " menu " .. A(demo.menu))
    -- His shop, by the menu's trade row: the saber bought by a right click on its shelf; the key
    -- i closes the inventory and the shop with it.
    TraderStep("buy", 2, function(k) return DemoBuyFromTrader(k, "saber") end)
    Rec("shop " .. A(demo.shop) .. " bought " .. A(demo.bought))
    -- Two med kits beside it, each by a right click: the raider is no match for a hero who
    -- cannot heal.
    TraderStep("kits", 2, function(k)
        Input(k, function() return Kits() >= 1 end, 300)
        WaitDrawn(5)
        Input(k + 1, function() return Kits() >= 2 end, 300)
        WaitDrawn(5)
        return k + 2
    end)
    Rec("kits " .. Kits())
    Rec("shop closed " .. A(Do(Key("i"), function() return not HeroGUIVis("inv") and GUIVisible("shop") ~= 1 end)))
    CloseTraderMenu()

    -- The raider: the hero walks towards him; a click on him sends the hero to strike until he
    -- falls.
    local raider = Actor("raider")
    local full = go(raider, "hp")
    WalkTowards(go(raider, "pos"), 120, function() return Near(raider, go(hero, "pos"), 120) end)
    -- A click on him may miss or his parries hold for a while: the clicks go on until he falls,
    -- and his hit points are watched falling (the hero also answers a raider near him on his
    -- own).
    -- (Globals: what a function made once reads and sets as the fight goes on.)
    raiderHurt = nil
    raiderFull = full
    theRaider = raider
    local struck = function()
        -- The saber may fell him with one blow: his hit points then fall to nothing.
        if Gone(theRaider) or go(theRaider, "hp") < raiderFull then raiderHurt = 1 return 1 end
    end
    -- While the test waits for his end, the hero may strike on his own: his blows count too.
    -- The player heals as a careful one does: whenever the raider has taken half the hero's
    -- life, the key k uses a med kit, which heals him whole.
    local over = function()
        if Gone(theRaider) then raiderHurt = 1 return 1 end
        if not go(hero, "isAlive") then return 1 end
        if go(hero, "hp") < go(hero, "actHpMax") / 2 and Kits() > 0 then
            local kits = Kits()
            Do(Key("k"), function() return Kits() < %kits end)
        end
    end
    Do(AimAt(OnRaider(raider)), function() %over() return %struck() end, 600)
    WaitDrawn(5)
    Shot("fight", hero, raider)
    WaitFor(over, 3000)
    while not over() do
        raiderFull = go(raider, "hp")
        Do(AimAt(OnRaider(raider)), function() %over() return %struck() end, 600)
        WaitFor(over, 1000)
    end
    Rec("raider hurt " .. A(raiderHurt))
    Rec("raider dead " .. A(Gone(raider)) .. " hero stands " .. A(go(hero, "isAlive")))
    Rec("experience rose " .. A(LookAtCharacteristics() > exp))

    -- The chest: a click on it, and the hero breaks it; a click on the battery it dropped, and
    -- the hero takes it.
    local chest = ObjectOf("strongbox")
    local at = go(chest, "pos")
    local known = DemoObjectsNow()
    WalkTowards(at, 150)
    -- The chest's middle, not a fixed height above its foot: the chest stands lower than that, and
    -- a click over it lands on the ground behind it.
    local middle = function() if Listed(chest) then return go(chest, "boxMiddle", 0.5) end return at end
    Rec("chest broken " .. A(Do(AimAt(middle), function() return Gone(chest) end, 600)))
    local item
    WaitFor(function()
        local now = ObjectList("OBJECT3D")
        for i = 1, getn(now) do
            if not known[now[i]] and Near(now[i], at, 150) then item = now[i] end
        end
        return item
    end, 300)
    WaitDrawn(30)
    Rec("dropped " .. A(item and strfind(GetFileName(item), "battery.item", 1, 1) and "battery"))
    Shot("chest", hero, item)
    Rec("battery taken " .. A(item and Do(AimAt(Above(item, 5)), function() return not Listed(item) end, 600)))

    -- Back at the trader, who tells the raider's end and gives the reward.
    local trader = Actor("trader")
    WalkTowards(go(trader, "pos"), 120)
    local before = DemoObjectsNow()
    TalkToTrader()
    Rec("texts " .. demo.texts .. " menu " .. A(demo.menu))
    CloseTraderMenu()
    -- The reward, the longsword, lies in the meadow now.
    local reward = function()
        local all = ObjectList("OBJECT3D")
        for i = 1, getn(all) do
            if not before[DemoObjectKey(all[i])] and strfind(GetFileName(all[i]) or "", "longsword", 1, 1) then return all[i] end
        end
    end
    WaitFor(reward, 300)
    Rec("reward " .. A(reward() ~= nil))
    if not reward() then
        local all = ObjectList("OBJECT3D")
        for i = 1, getn(all) do
            if not before[DemoObjectKey(all[i])] then Note("new " .. DemoObjectKey(all[i])) end
        end
        local h = go(hero, "pos")
        Note("hero at " .. h.x .. " " .. h.z .. " shows " .. demo.shows .. " carries a bow " .. A(go(hero, "isItem", "bow")))
    end

    -- The gate to the ruins.
    local gate = world.gates.meadow
    local there = function() return TrnName() == "ruins" end
    -- Once the gate has taken the hero no further click is sent: one that reached the game after
    -- the travel would walk him away from the ruins' gate.
    local taken
    local leaving = function()
        if world.departing or there() then taken = 1 end
        return taken
    end
    WalkTowards({x = gate.x, z = gate.z}, 10, leaving)
    WaitFor(function() return there() and TraceActor() end, 1000)
    hero = TraceActor()
    Rec("travelled to " .. A(TrnName()))
    -- The arrival is over when the gate rests again (the world's script records it).
    WaitFor(function() return not world.arriving end, 3000)
    RestingCamera()
    Shot("ruins", hero)

    WriteState("state_saved.txt")
    Rec("saved " .. A(Do(Key("F5"), function() return shell.message == "GAME SAVED" end)))
    Quit()
end
CreateTask("Driver")
)LUA";

// The second game: the save loaded from the menu, what it holds written down, and saved again.
constexpr const char* kSecondGame = R"LUA(
function Driver()
    WaitDrawn(3)
    Rec("listed " .. A(Do(ClickAt(160, 113), function() return shell.saves[1] end)))
    -- The quick save's row (the automatic save made on arriving in the ruins may list first: two
    -- saves of the same second keep the order of their files): a click selects it, a click on
    -- the selected row loads it.
    local row = 1
    while shell.saves[row + 1] and not strfind(shell.saves[row].file, "save_0000.sav", 1, 1) do row = row + 1 end
    local y = 69 + (row - 1) * 19
    if shell.selected ~= row then Do(ClickAt(105, y), function() return shell.selected == row end) end
    Rec("loaded " .. A(Do(ClickAt(105, y), function() return shell.inGame end, 3000)))
    hero = TraceActor()
    WaitDrawn(5)
    Shot("loaded", hero)
    WriteState("state_loaded.txt")
    Rec("saved " .. A(Do(Key("F5"), function() return shell.message == "GAME SAVED" end)))
    Quit()
end
CreateTask("Driver")
)LUA";

// The menu and the bars pressed one by one, each by a click and by its key. Every save's title
// is recorded with its digits written as 9 (the time of day varies).
constexpr const char* kMenusAndKeys = R"LUA(
loads = 0
local load = ShellLoad
function ShellLoad(file) local ok = load(file) if ok then loads = loads + 1 end return ok end
function Saves() return getn(GetFilesList(GetSaveDir() .. "save_*.sav")) end
function Masked(text) return gsub(text or "", "%d", "9") end
function NewestTitle()
    local saves = ShellSavedGames()
    if not saves[1] then return "none" end
    return Masked(saves[1].text)
end
-- The rows of the list's page that show a save.
function Rows()
    local n = 0
    for i = 1, 5 do if (GUIObjText("load_menu", "slot" .. i) or "") ~= "" then n = n + 1 end end
    return n
end
function MenuShown() return shell.menuOpen and GUIVisible("main_menu") == 1 and GUIVisible("load_menu") ~= 1 end
function ListShown() return GUIVisible("load_menu") == 1 and GUIVisible("main_menu") ~= 1 end
function InGame() return shell.inGame and not shell.menuOpen and GUIVisible("main_menu") ~= 1 end
-- The HUD's keys: what opens, the key's place on the bar (x; y is 8) and its key.
hud = {
    {"inventory", 248, "i", function() return HeroGUIVis("inv") == 1 end},
    {"characteristics", 264, "c", function() return HeroGUIVis("char") == 1 end},
    {"hi-tech", 280, "h", function() return HeroGUIVis("hiTech") == 1 end},
    {"quests", 296, "q", function() return GUIVisible("tasks") == 1 end},
    {"map", 312, "m", function() return GUIVisible("world_map") == 1 end},
}
function Closed(is) return function() return not is() end end
function Driver()
    WaitDrawn(3)
    -- Without a game: SAVE GAME has nothing to save; LOAD GAME lists nothing; BACK and Esc go back.
    Rec("save " .. A(Do(ClickAt(160, 134), function() return GUIObjText("main_menu", "status") == "NO GAME TO SAVE" end)))
    Rec("list " .. A(Do(ClickAt(160, 113), ListShown)) .. " " .. A(GUIObjText("load_menu", "slot1")))
    Rec("back " .. A(Do(ClickAt(258, 194), MenuShown)))
    Do(ClickAt(160, 113), ListShown)
    Rec("esc " .. A(Do(Key("Escape"), MenuShown)))
    Rec("started " .. A(Do(function() return "newgame" end, function() return shell.inGame end, 3000)))
    WaitDrawn(3)
    -- The HUD's keys open their windows and close them again, by clicks and by keys.
    for i = 1, getn(hud) do
        local name, x, key, is = hud[i][1], hud[i][2], hud[i][3], hud[i][4]
        Rec(name .. " " .. A(Do(ClickAt(x, 8), is)) .. A(Do(ClickAt(x, 8), Closed(is))) ..
            A(Do(Key(key), is)) .. A(Do(Key(key), Closed(is))))
    end
    -- The bar's menu key: a click opens the menu and Esc closes it; Esc opens it and a click closes it.
    Rec("menu " .. A(Do(ClickAt(135, 5), MenuShown)) .. A(Do(Key("Escape"), InGame)) ..
        A(Do(Key("Escape"), MenuShown)) .. A(Do(ClickAt(135, 5), InGame)))
    -- SAVE GAME in the menu: the game is saved and goes on.
    Do(Key("Escape"), MenuShown)
    Rec("saved " .. A(Do(ClickAt(160, 134), function() return Saves() == 1 and InGame() end)) .. " " .. NewestTitle())
    -- The bar's quick save, by a click and by F5, each a save of its own.
    Rec("quick " .. A(Do(ClickAt(177, 5), function() return Saves() == 2 end)) .. " " .. NewestTitle())
    quickTitle = ShellSavedGames()[1].text
    -- Within the same second as the last quick save, the title gets a number after it (" 2").
    local f5 = A(Do(Key("F5"), function() return Saves() == 3 end))
    local title = NewestTitle()
    Rec("F5 " .. f5 .. " " .. gsub(title, " 9$", "") .. " " .. A(ShellSavedGames()[1].text ~= quickTitle))
    -- The bar's quick load, by a click and by F9: the newest save.
    Rec("quick load " .. A(Do(ClickAt(219, 5), function() return loads == 1 and InGame() end)))
    Rec("F9 " .. A(Do(Key("F9"), function() return loads == 2 and InGame() end)))
    -- Saves enough for a second page of the list.
    for n = 4, 6 do Do(Key("F5"), function() return Saves() == %n end) end
    Rec("saves " .. Saves())
    -- LOAD GAME in the menu: the list's pages, a row chosen, and LOAD.
    Do(Key("Escape"), MenuShown)
    Rec("listed " .. A(Do(ClickAt(160, 113), function() return ListShown() and shell.selected == 1 end)) .. " " ..
        Rows())
    Rec("next " .. A(Do(ClickAt(102, 194), function() return shell.page == 1 end)) .. " " .. Rows())
    Rec("prev " .. A(Do(ClickAt(58, 194), function() return shell.page == 0 end)) .. " " .. Rows())
    Rec("row " .. A(Do(ClickAt(105, 88), function() return shell.selected == 2 end)))
    Rec("loaded " .. A(Do(ClickAt(204, 194), function() return loads == 3 and InGame() end)))
    Rec("in " .. A(TrnName()))
    Quit()
end
CreateTask("Driver")
)LUA";

// Esc over the game's windows: the trader's texts, his menu's shop, two windows of the hero, the
// menu and its list of saves. Each press closes the topmost window; with none open it opens the
// menu, and in the menu it goes back.
constexpr const char* kEscape = R"LUA(
function Esc(done) return Do(Key("Escape"), done) end
function Stays(frames, still) WaitDrawn(frames) return still() end
function Driver()
    WaitDrawn(3)
    Rec("started " .. A(Do(function() return "newgame" end, function() return shell.inGame end, 3000)))
    hero = TraceActor()
    -- The trader tells his texts; Esc closes each (closing one may open the next at once).
    local trader = Actor("trader")
    local told = Do(AimAt(Above(trader)), DemoTextOpen, 600)
    local closed = 0
    while told and DemoTextOpen() and closed < 3 do
        local shows = demo.shows
        if not Esc(function() return not DemoTextOpen() or demo.shows > %shows end) then break end
        closed = closed + 1
        WaitDrawn(5)
    end
    WaitFor(function() return GUIVisible("actor_list") == 1 end, 100)
    Rec("texts " .. closed .. " menu " .. A(GUIVisible("actor_list") == 1) .. " main " .. A(shell.menuOpen))
    -- His menu's trade row opens the shop beside the inventory; Esc closes them.
    Rec("shop " .. A(Do(ClickAt(160, 104), function() return GUIVisible("shop") == 1 end, 300)))
    Rec("shop closed " .. A(Esc(function() return GUIVisible("shop") ~= 1 end)) ..
        " " .. A(Stays(5, function() return not shell.menuOpen end)))
    -- The inventory, then the characteristics over it: Esc closes the characteristics first.
    Do(Key("i"), function() return HeroGUIVis("inv") == 1 end)
    Do(Key("c"), function() return HeroGUIVis("char") == 1 end)
    Rec("top first " .. A(Esc(function() return HeroGUIVis("char") ~= 1 end)) ..
        A(Stays(5, function() return HeroGUIVis("inv") == 1 and not shell.menuOpen end)))
    Rec("then " .. A(Esc(function() return HeroGUIVis("inv") ~= 1 end)) ..
        A(Stays(5, function() return not shell.menuOpen end)))
    -- Nothing open: Esc opens the menu. In its list of saves Esc goes back to the menu, and in the
    -- menu back to the game.
    Rec("menu " .. A(Esc(function() return shell.menuOpen end)))
    Rec("list " .. A(Do(ClickAt(160, 113), function() return GUIVisible("load_menu") == 1 end)))
    Rec("back " .. A(Esc(function() return GUIVisible("load_menu") ~= 1 and GUIVisible("main_menu") == 1 end)))
    Rec("game " .. A(Esc(function() return not shell.menuOpen and GUIVisible("main_menu") ~= 1 end)))
    Quit()
end
CreateTask("Driver")
)LUA";

// The game's main script (the shell), with the frames counted, the helpers and the driver after it.
std::string PlayScript(const std::string& driver)
{
    return std::string("dofile(\"data\\\\lua_scripts\\\\_main.lua\")\n") + "local shellRender = Render\n" +
           e2e::kInputScript + "function Render() shellRender() renders = renders + 1 end\n" + kPlayScript +
           kStateScript + demosteps::kTraderScript + driver;
}

// The input of phase k: the line the script wrote into "input_<k>.txt".
// The trader's steps by name ("step <name> <i>": the step's own phase i).
using Steps = std::map<std::string, std::vector<e2e::InputPhase>>;

void CarryOut(const e2e::VirtualDisplay& display, const fs::path& dir, const Steps& steps, int k,
              const std::string& window)
{
    std::istringstream in(testutil::ReadFile(dir / ("input_" + std::to_string(k) + ".txt")));
    std::string what;
    in >> what;
    if (what == "newgame") {
        // A click on New game, then (a second later, while the intro plays) a key every few
        // tenths of a second: the scripts do not run during the movie, so no file can say when
        // it began.
        EXPECT_TRUE(display.LeftClick(window, 160, 92));
        display.XdoTool({"sleep", "1.0"});
        for (int i = 0; i < 8; ++i) display.XdoTool({"key", "x", "sleep", "0.3"});
    } else if (what == "step") {
        std::string name;
        std::size_t i = 0;
        in >> name >> i;
        const auto step = steps.find(name);
        ASSERT_TRUE(step != steps.end() && i < step->second.size()) << "phase " << k << ": no step " << name;
        step->second[i](window);
    } else if (what == "click") {
        int x = 0, y = 0;
        in >> x >> y;
        EXPECT_TRUE(display.LeftClick(window, x, y));
    } else if (what == "key") {
        std::string name;
        in >> name;
        EXPECT_TRUE(display.XdoTool({"key", "--window", window, name}));
    } else if (what == "aim") {
        Vector3 eye, view, point;
        in >> eye.x >> eye.y >> eye.z >> view.x >> view.y >> view.z >> point.x >> point.y >> point.z;
        ASSERT_TRUE(in) << "phase " << k << ": no aim";
        int x = 0, y = 0;
        e2e::ProjectThroughCamera(eye, view, kWidth, kHeight, point, &x, &y);
        // A point the camera no longer sees (the hero went through the gate meanwhile) is not
        // clicked: the script finds its input missing and asks again.
        if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) {
            EXPECT_TRUE(display.LeftClick(window, x, y));
        }
    } else {
        ADD_FAILURE() << "phase " << k << ": unknown input \"" << what << "\"";
    }
}

// No script error and no line of the log about a file looked for and not found.
void ExpectCleanRun(const RunResult& r, const fs::path& dir)
{
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(fs::exists(dir / "script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    for (const char* line : {"cannot be opened", "not found", "no image for texture"})
        EXPECT_EQ(r.log.find(line), std::string::npos) << line << "\n" << r.log;
}

class DemoPlayThrough : public e2e::GameDirectory {
protected:
    void SetUp() override
    {
        GameDirectory::SetUp();
        std::string why;
        if (!display.Start(&why)) GTEST_SKIP() << why;
    }

    // Runs the game with the script, for at most the seconds given; the phases are whatever the
    // script asks for.
    RunResult Play(const std::string& driver, double seconds)
    {
        Script("test_main.lua", PlayScript(driver));
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("ready_", 0) == 0 || name.rfind("sent_", 0) == 0 || name.rfind("input_", 0) == 0)
                fs::remove(entry.path());
        }
        // The saber lies in the shelf's first column; a med kit in each of the next column's
        // first two rows.
        const auto shelf = [this](int column, int row) {
            return e2e::ClickAt(display, demosteps::kShelfCellX + column * demosteps::kShelfCell,
                                demosteps::kShelfCellY + row * demosteps::kShelfCell, true);
        };
        const Steps steps{{"talk", demosteps::TalkToTraderInput(display, dir.path())},
                          {"buy", demosteps::BuyFromTraderInput(display, 0, 0)},
                          {"kits", {shelf(1, 0), shelf(1, 1)}}};
        std::vector<e2e::InputPhase> phases;
        for (int k = 1; k <= 200; ++k)
            phases.push_back(
                [this, k, steps](const std::string& window) { CarryOut(display, dir.path(), steps, k, window); });
        const RunResult r = e2e::RunGameWithInput(display, dir.path(), {"-luamain", "test_main.lua"}, phases, seconds);
        ExpectCleanRun(r, dir.path());
        return r;
    }

    // What the script recorded, with the times of its steps and the log when it differs; the
    // game ended by the menu's Quit.
    void ExpectRecordAndQuit(const RunResult& r, const std::string& record)
    {
        EXPECT_EQ(testutil::ReadFile(dir / "result.txt"), record) << testutil::ReadFile(dir / "times.txt") << r.log;
        EXPECT_NE(r.log.find("Driftmoor: quit"), std::string::npos) << "the menu's Quit ended the game\n" << r.log;
    }

    Picture Load(const std::string& name)
    {
        Picture p;
        EXPECT_TRUE(e2e::DecodeTga(testutil::ReadFile(dir / (name + ".tga")), &p)) << name;
        return p;
    }

    e2e::VirtualDisplay display;
};

// Where the script's screenshot saw the objects it named: the camera on the first line of
// "<name>.txt", a point 30 units above each object's feet on the next ones, projected into the
// 320 x 240 window.
std::vector<Point> SeenAt(const fs::path& file)
{
    std::istringstream in(testutil::ReadFile(file));
    Vector3 eye, view;
    in >> eye.x >> eye.y >> eye.z >> view.x >> view.y >> view.z;
    std::vector<Point> seen;
    for (Vector3 p; in >> p.x >> p.y >> p.z;) {
        Point s{};
        e2e::ProjectThroughCamera(eye, view, kWidth, kHeight, p, &s.x, &s.y);
        seen.push_back(s);
    }
    return seen;
}

// The hero (the first object of the screenshot's file) stands on the screen, near the target
// (the second) when there is one.
void ExpectHeroSeenNearTarget(const fs::path& file, int within)
{
    const std::vector<Point> seen = SeenAt(file);
    ASSERT_FALSE(seen.empty()) << file;
    const Point hero = seen.front();
    EXPECT_TRUE(hero.x > 20 && hero.x < kWidth - 20 && hero.y > 20 && hero.y < kHeight - 20)
        << file << ": the hero at " << hero.x << " " << hero.y;
    if (seen.size() < 2) return;
    const Point target = seen[1];
    EXPECT_LT(std::hypot(hero.x - target.x, hero.y - target.y), within)
        << file << ": the hero at " << hero.x << " " << hero.y << ", the target at " << target.x << " " << target.y;
}

// The lines of the hero's record in a save ("(obj D_..." whose file is the hero's definition, to
// the next object of the list), and the lines of its quest list.
std::string HeroRecord(const std::string& save)
{
    const std::size_t file = save.find("(file \"data\\actors\\world\\hero.hero\")");
    if (file == std::string::npos) return {};
    const std::size_t start = save.rfind("(obj D_", file);
    const std::size_t end = save.find("\n  (obj D_", file);
    return save.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The values of the record's lines that start with the key (after the indentation), in order.
std::vector<std::string> Values(const std::string& record, const std::string& key)
{
    std::vector<std::string> values;
    std::istringstream lines(record);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find_first_not_of(' ');
        if (at != std::string::npos && line.compare(at, key.size() + 2, "(" + key + " ") == 0)
            values.push_back(line.substr(at + key.size() + 2));
    }
    return values;
}

// The two games together stay well inside the end-to-end tests' time even with several copies
// running at once: the first plays for about 40 seconds of game time, the second for a few.
TEST_F(DemoPlayThrough, TheDemoIsPlayedToTheRuinsSavedAndLoadedAgain)
{
    RunResult r = Play(kFirstGame, 170.0);
    ExpectRecordAndQuit(
        r, "started 1;in meadow;characteristics 1;experience 0;texts 3 menu 1;shop 1 bought 1;kits 2;shop closed 1;"
           "raider hurt 1;raider dead 1 hero stands 1;characteristics 1;experience rose 1;"
           "chest broken 1;dropped battery;battery taken 1;texts 1 menu 1;"
           "reward 1;"
           "travelled to ruins;saved 1;menu 1;");

    // What the screenshots show: the menu, the characteristics window, the trader's text, the
    // hero by the raider and by the chest's battery, the ruins' dusk and the menu over the game at the end.
    const auto expectColour = [this](const char* shot, Point at, std::uint32_t colour) {
        const Picture p = Load(shot);
        ASSERT_EQ(p.width, kWidth) << shot;
        EXPECT_TRUE(e2e::NearColour(p.At(at.x, at.y), colour, 6)) << shot << " " << std::hex << p.At(at.x, at.y);
    };
    expectColour("menu", kMenuBackground, kMenuColour);
    expectColour("characteristics", kCharacteristicsCorner, kCharacteristicsColour);
    expectColour("text", kTextWindowBottom, kTextColour);
    EXPECT_TRUE(RuinsBackdrop(Load("ruins").At(kSkyPoint.x, kSkyPoint.y)))
        << std::hex << Load("ruins").At(kSkyPoint.x, kSkyPoint.y);
    expectColour("quit_menu", kMenuBackground, kMenuColour);
    ExpectHeroSeenNearTarget(dir / "fight.txt", 130);
    ExpectHeroSeenNearTarget(dir / "chest.txt", 120);
    ExpectHeroSeenNearTarget(dir / "ruins.txt", 0);

    const fs::path saves = dir / "share" / "kesh" / "save" / "user_0";
    const std::string saved = HeroRecord(testutil::ReadFile(saves / "save_0000.sav"));
    ASSERT_FALSE(saved.empty()) << "no hero in the quick save";
    // The raider's quest is done (his end told, the reward given), the dagger's is still open.
    const std::vector<std::string> quests = Values(testutil::ReadFile(saves / "save_0000.sav"), "q");
    EXPECT_EQ(quests, (std::vector<std::string>{"\"data\\quests\\world\\dagger.qst\" 1 1 0 0 0)",
                                                "\"data\\quests\\world\\raider.qst\" 1 1 1 0 1)"}));

    // The second game loads it from the menu's list and saves again at once.
    r = Play(kSecondGame, 60.0);
    EXPECT_EQ(testutil::ReadFile(dir / "result.txt"), "listed 1;loaded 1;saved 1;menu 1;") << r.log;
    EXPECT_NE(r.log.find("Driftmoor: loaded save\\user_0\\save_0000.sav"), std::string::npos) << r.log;
    EXPECT_TRUE(RuinsBackdrop(Load("loaded").At(kSkyPoint.x, kSkyPoint.y)))
        << std::hex << Load("loaded").At(kSkyPoint.x, kSkyPoint.y);
    ExpectHeroSeenNearTarget(dir / "loaded.txt", 0);
    // Where the hero stands and what he carries, as the script saw them.
    const std::string state = testutil::ReadFile(dir / "state_saved.txt");
    EXPECT_EQ(testutil::ReadFile(dir / "state_loaded.txt"), state);
    // The med kits: as many as the fight left him (he heals when he needs to).
    EXPECT_TRUE(state == "ruins by the gate 1 saber medkit battery mender" ||
                state == "ruins by the gate 1 saber no medkit battery mender")
        << state;
    // His money, experience, items (each once: none made again by a window) and quests, as the
    // saves hold them.
    const std::string again = HeroRecord(testutil::ReadFile(saves / "save_0001.sav"));
    for (const char* key : {"battery", "exp", "file"}) EXPECT_EQ(Values(again, key), Values(saved, key)) << key;
    EXPECT_EQ(Values(testutil::ReadFile(saves / "save_0001.sav"), "q"), quests);
}

// Every button of the menu and every key of the two bars, pressed by the player in one game: none
// halts the scripts, each does what it says, and each save is titled with the place and the time.
// Some fifty inputs: about a minute and a half on a quiet machine, over four minutes with copies
// of the real-input suites beside a full test run; the limit leaves room beyond that.
TEST_F(DemoPlayThrough, EveryMenuButtonAndBarKeyAnswersInAGame)
{
    const RunResult r = Play(kMenusAndKeys, 420.0);
    ExpectRecordAndQuit(r,
                        "save 1;list 1 NO SAVED GAMES;back 1;esc 1;started 1;"
                        "inventory 1111;characteristics 1111;hi-tech 1111;quests 1111;map 1111;menu 1111;"
                        "saved 1 MEADOW 99:99:99;quick 1 QUICK SAVE MEADOW 99:99:99;F5 1 QUICK SAVE MEADOW 99:99:99 1;"
                        "quick load 1;F9 1;saves 6;listed 1 5;next 1 1;prev 1 5;row 1;"
                        "loaded 1;in meadow;menu 1;");
}

TEST_F(DemoPlayThrough, EscClosesTheTopmostWindowAndOpensTheMenuOnlyWithNoneOpen)
{
    const RunResult r = Play(kEscape, 300.0);
    ExpectRecordAndQuit(r, "started 1;texts 3 menu 1 main nil;shop 1;shop closed 1 1;top first 11;then 11;"
                           "menu 1;list 1;back 1;game 1;menu 1;");
}

} // namespace demoplay
