-- A running game as the shell sees it: starting one (the engine calls Intro, which plays the
-- intro movie and loads the first location), entering a loaded one, the requests of the menu and
-- the keys, the short messages over the game, the loading text, and the end of a game.

-- Saves are automatic after every travel (the engine's countdown writes "auto_save.sav").
AutoSave(1)

-- Called by StartGame: the intro movie (the rules file's intro, skippable with a key or a
-- click), then the location StartGame named, then the world's own start.
function Intro(how)
    PlayIntroAvi()
    if how == "TerrainLoad" then TerrainLoad() end
    print(format("Driftmoor: new game in %s", ShellText(TrnName())))
    ShellEnterGame()
    if WorldStart then WorldStart() end
end

-- Called by the engine when a game has ended: back to the menu.
function Menu()
    shell.inGame = nil
    GUIVisible("game_keys", 0)
    ShellOpenMenu()
end

-- The shell's side of a game that has begun (new or loaded): the menu goes, the key bar comes,
-- the location's theme plays. The location editor stays off unless the program was started with
-- "-cheat" (gc_cheat).
function ShellEnterGame()
    shell.inGame = 1
    shell.menuOpen = nil
    GUIVisible("shell_backdrop", 0)
    GUIVisible("main_menu", 0)
    GUIVisible("load_menu", 0)
    shell.picture = nil
    GUIVisible("game_keys", 1)
    -- Entering the location closed every window: the world's own HUD comes back with the key bar
    -- (a loaded game has no other moment that opens it).
    if WorldShowHud then WorldShowHud() end
    TerrainEnableUpdate(1)
    TerrainEnableEditor(gc_cheat or 0)
    PlayMusic(shell.locationTheme, -1, 60)
end

-- A short message over the game for a few seconds.
function ShellSay(text)
    shell.message = text
    shell.messageUntil = currentTime + 3
    if GUIVisible("load_menu") == 1 then
        GUISetObjText("load_menu", "status", text)
    elseif shell.menuOpen then
        GUISetObjText("main_menu", "status", text)
    end
end

-- Carries out the request of the last frame's buttons and keys. A request made while a save is
-- being written waits for it.
function ShellRequests()
    if FindTask("ShellSaveTask") then return end
    local request, file = shell.request, shell.requestFile
    shell.request, shell.requestFile = nil, nil
    if request == "new" then
        StartGame(shell.firstLocation)
    elseif request == "save" then
        shell.saveTitle, shell.saveClosesMenu = ShellSaveName(), 1
        CreateTask("ShellSaveTask")
    elseif request == "quickSave" then
        shell.saveTitle, shell.saveClosesMenu = "QUICK SAVE " .. ShellSaveName(), nil
        CreateTask("ShellSaveTask")
    elseif request == "load" then
        ShellLoad(file)
    end
end

-- A save waits for its files in a task of its own: the game goes on being drawn while they are
-- written, and the player hears and reads the outcome once they are in place.
function ShellSaveTask()
    if ShellSave(shell.saveTitle) and shell.saveClosesMenu then ShellCloseMenu() end
    EndTask()
end

-- The title of a save made from the menu: the location's shown name and the time of day
-- ("MEADOW 14:05"); a quick save puts "QUICK SAVE" before it. The game's font has capitals only.
function ShellSaveName()
    local place = TrnName()
    local shown = place and LocalText("trnName." .. place)
    return strupper(shown or place or "DRIFTMOOR") .. " " .. date("%H:%M")
end

function Update()
    -- Entering another location (a gate) closes every window: the key bar of a running game comes
    -- back, or Esc and F5 would be gone for the rest of the game.
    if shell.inGame and GUIVisible("game_keys") ~= 1 then GUIVisible("game_keys", 1) end
    ShellRequests()
end

-- ------------------------------------------------------------- drawing

local function P(x, y)
    return { x = x, y = y, z = 0 }
end

function Render()
    local w, h = ScreenWidth(), ScreenHeight()
    HUDBegin()
    SetBlending("sa 1-sa")
    ShellDrawPicture()
    if shell.message and currentTime < shell.messageUntil then
        DrawText(shell.font, P(12, 12), 1, 1, RGBA(1, 0.9, 0.6, 1), shell.message)
    end
    SprSetCurrentFrame()
    SetBlending("1 0")
    HUDEnd()
end

-- The loading screen's text.
function C_DrawTextWait()
    local w, h = ScreenWidth(), ScreenHeight()
    SetBlending("sa 1-sa")
    DrawText(shell.font, P(w / 2 - 60, h / 2), 1, 1, RGBA(1, 0.9, 0.6, 1), "LOADING ...")
    SetBlending("1 0")
end
