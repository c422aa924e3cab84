-- The shell's windows (data\gui\menu_shell.guigen): the main menu, the list of saved games and
-- the key bar of a running game. Button events only note a request; Update carries it out at the
-- start of the next frame, outside the windows' own pass (a new game plays its movie and loads a
-- location, which must not happen while the windows are being updated).

AddGUI("data\\gui\\shell\\backdrop.gui")
AddGUI("data\\gui\\shell\\main_menu.gui")
AddGUI("data\\gui\\shell\\load_menu.gui")
AddGUI("data\\gui\\shell\\game_keys.gui")

shell.slots = {} -- the saved game behind each row of the load list

-- Shows the main menu; in a game the location stands still meanwhile.
function ShellOpenMenu()
    shell.menuOpen = 1
    GUIVisible("load_menu", 0)
    if not shell.inGame then GUIVisible("shell_backdrop", 1) end
    GUIVisible("main_menu", 1)
    -- In a game the key bar stays: Esc closes the menu again.
    if not shell.inGame then GUIVisible("game_keys", 0) end
    GUISetObjText("main_menu", "status", ShellProfileLine())
    if shell.inGame then
        TerrainEnableUpdate(0)
    elseif not IsMusicPlaying() then
        PlayMusic(shell.mainTheme, -1, 70)
    end
end

-- Back to the running game.
function ShellCloseMenu()
    shell.menuOpen = nil
    GUIVisible("main_menu", 0)
    GUIVisible("load_menu", 0)
    if shell.inGame then
        TerrainEnableUpdate(1)
        GUIVisible("game_keys", 1)
    end
end

function ShellProfileLine()
    local name = ActUser()
    if not name then return "" end
    return "PROFILE: " .. strupper(name)
end

function ShellClick()
    PlaySound("shell_click.wav", 0, 60)
end

-- ------------------------------------------------------------- the main menu's buttons

function ShellNewGame()
    ShellClick()
    shell.request = "new"
end

function ShellSaveFromMenu()
    ShellClick()
    if not shell.inGame then
        GUISetObjText("main_menu", "status", "NO GAME TO SAVE")
        return
    end
    shell.request = "save"
end

function ShellQuit()
    ShellClick()
    print("Driftmoor: quit")
    Exit()
end

-- The list of saved games, newest first; rows without a save stay empty.
function ShellOpenLoad()
    ShellClick()
    local saves = ShellSavedGames()
    shell.slots = {}
    for i = 1, 5 do
        local save = saves[i]
        shell.slots[i] = save
        if save then
            GUISetObjText("load_menu", "slot" .. i, save.text)
        else
            GUISetObjText("load_menu", "slot" .. i, "")
        end
    end
    if getn(saves) == 0 then GUISetObjText("load_menu", "slot1", "NO SAVED GAMES") end
    GUIVisible("main_menu", 0)
    GUIVisible("load_menu", 1)
    print(format("Driftmoor: %d saved games listed", getn(saves)))
end

function ShellCloseLoad()
    ShellClick()
    GUIVisible("load_menu", 0)
    GUIVisible("main_menu", 1)
end

-- A row of the load list: the event's control names the row.
function ShellLoadSlot(name)
    local save = shell.slots[tonumber(strsub(name, 5)) or 0]
    if not save then return end
    ShellClick()
    shell.request = "load"
    shell.requestFile = save.file
end

-- ------------------------------------------------------------- the key bar of a game

function ShellKeyMenu()
    if shell.menuOpen then ShellCloseMenu() else ShellOpenMenu() end
end

function ShellKeySave()
    shell.request = "quickSave"
end

function ShellKeyLoad()
    shell.request = "load"
    shell.requestFile = nil
end
