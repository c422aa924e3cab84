-- Driftmoor: the game's shell. The engine runs this file once at start-up; it opens the main
-- menu, finds or makes the player's profile, and defines the callbacks the engine calls: Update
-- and Render every frame, Intro when a new game starts, Menu when a game has ended, and
-- C_DrawTextWait on the loading screen.
--
-- The shell's parts live in data\lua_scripts\shell\: the windows (menu.lua), the profile and the
-- saved games (saves.lua), what a running game needs from the shell (play.lua) and, in the
-- developer's run, the designer's keys (developer.lua). The world itself (locations, hero,
-- quests) comes from data\lua_scripts\world\world.lua when it is there.

shell = {
    font = nil,          -- the game's bitmap font
    inGame = nil,        -- a game runs (new or loaded)
    menuOpen = nil,      -- the main menu is shown
    request = nil,       -- what the next Update does: "new", "save", "quickSave", "load" (file in requestFile)
    requestFile = nil,
    message = nil,       -- a short text shown over the game ...
    messageUntil = 0,    -- ... until this game time
    chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:!?-' \\",
    firstLocation = "data\\locations\\demo\\demo.trn",
    mainTheme = "data\\music\\main_theme.ogg",
    locationTheme = "data\\music\\location_theme.ogg",
}

-- The font of the windows and of the texts drawn by the shell.
shell.font = CreateFont("data\\bitmap\\demo_font.tga", shell.chars)
AssignCFont(shell.font)
-- The mouse pointer: the game shows the mark of what a click does where it points (the default,
-- "normal", is the plain arrow).
LoadCursors("data\\gui\\shell\\cursors.gui")

dofile("data\\lua_scripts\\shell\\saves.lua")
dofile("data\\lua_scripts\\shell\\menu.lua")
dofile("data\\lua_scripts\\shell\\play.lua")
-- The developer's run ("-cheat") adds the designer's keys (the location saved in place).
if gc_cheat then dofile("data\\lua_scripts\\shell\\developer.lua") end

-- The world of the game, when it is installed: it may name the first location and defines
-- WorldStart, which a new game calls once its first location is in.
local world = openfile("data\\lua_scripts\\world\\world.lua", "r")
if world then
    closefile(world)
    dofile("data\\lua_scripts\\world\\world.lua")
    if WorldFirstLocation then shell.firstLocation = WorldFirstLocation() or shell.firstLocation end
end

ShellFindProfile()
ShellOpenMenu()
print(format("Driftmoor: main menu, profile %s", ShellText(ActUser())))
