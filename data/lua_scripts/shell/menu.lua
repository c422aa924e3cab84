-- The shell's windows (data\gui\menu_shell.guigen): the main menu, the list of saved games with
-- the selected one's picture, and the key bar of a running game. Button events only note a request; Update carries it out at the
-- start of the next frame, outside the windows' own pass (a new game plays its movie and loads a
-- location, which must not happen while the windows are being updated).

AddGUI("data\\gui\\shell\\backdrop.gui")
AddGUI("data\\gui\\shell\\main_menu.gui")
AddGUI("data\\gui\\shell\\load_menu.gui")
AddGUI("data\\gui\\shell\\game_keys.gui")

-- Shows the main menu; in a game the location stands still meanwhile. While the menu or the list
-- of saves is open the game's keys (the HUD's i, c, h, q, m, k, and F5, F9) do nothing
-- (ShellBusy); the bar's menu key still closes the menu.
function ShellOpenMenu()
    shell.menuOpen = 1
    GUIVisible("load_menu", 0)
    if not shell.inGame then GUIVisible("shell_backdrop", 1) end
    GUIVisible("main_menu", 1)
    -- In a game the key bar stays: Esc closes the menu again.
    if not shell.inGame then GUIVisible("game_keys", 0) end
    ShellSetStatus("main_menu")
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
        ShellSay("NO GAME TO SAVE")
        return
    end
    shell.request = "save"
end

-- Esc in the menu (the menu's own key, taken before the windows below it see it): back to the
-- game, when there is one.
function ShellMenuEsc()
    if shell.inGame then ShellCloseMenu() end
end

function ShellQuit()
    ShellClick()
    print("Driftmoor: quit")
    Exit()
end

-- ------------------------------------------------------------- the load list

shell.rows = 5      -- rows of a page of the load list
shell.saves = {}    -- the listed saves, newest first
shell.page = 0      -- the page shown (from 0)
shell.selected = nil -- the index of the selected save in shell.saves
shell.picture = nil -- the selected save's picture (a sprite), nil without one

-- The list of saved games, newest first, with the newest selected.
function ShellOpenLoad()
    ShellClick()
    shell.saves = ShellSavedGames()
    shell.page = 0
    ShellSetStatus("load_menu")
    ShellSelectSave(getn(shell.saves) > 0 and 1 or nil)
    GUIVisible("main_menu", 0)
    GUIVisible("load_menu", 1)
    print(format("Driftmoor: %d saved games listed", getn(shell.saves)))
end

function ShellCloseLoad()
    ShellClick()
    shell.picture = nil
    GUIVisible("load_menu", 0)
    GUIVisible("main_menu", 1)
end

-- The rows of the page shown; the selected save's row is marked.
function ShellShowLoadPage()
    local first = shell.page * shell.rows
    for i = 1, shell.rows do
        local save = shell.saves[first + i]
        local text = ""
        if save then
            text = save.text
            if first + i == shell.selected then text = "- " .. text .. " -" end
        end
        GUISetObjText("load_menu", "slot" .. i, text)
    end
    if getn(shell.saves) == 0 then GUISetObjText("load_menu", "slot1", "NO SAVED GAMES") end
end

-- Selects a save of the list (nil: none) and takes up its picture when it has one.
function ShellSelectSave(index)
    shell.selected = index
    -- The last picture's texture goes with its sprite: a save written again under the same name
    -- (the automatic one) shows its new picture.
    shell.picture = nil
    collectgarbage()
    local save = index and shell.saves[index]
    if save and getn(GetFilesList(save.picture)) > 0 then
        shell.picture = CreateSprite(save.picture)
        ReloadAllTextures() -- the picture's texture is made now, not when something else loads
    end
    ShellShowLoadPage()
end

function ShellLoadPrevPage()
    if shell.page == 0 then return end
    ShellClick()
    shell.page = shell.page - 1
    ShellSelectSave(shell.page * shell.rows + 1)
end

function ShellLoadNextPage()
    if (shell.page + 1) * shell.rows >= getn(shell.saves) then return end
    ShellClick()
    shell.page = shell.page + 1
    ShellSelectSave(shell.page * shell.rows + 1)
end

-- A row of the load list (the event's control names the row): a click selects its save, a click
-- on the selected save loads it.
function ShellLoadSlot(name)
    local index = shell.page * shell.rows + (tonumber(strsub(name, 5)) or 0)
    if not shell.saves[index] then return end
    if index == shell.selected then
        ShellLoadSelected()
        return
    end
    ShellClick()
    ShellSelectSave(index)
end

function ShellLoadSelected()
    local save = shell.selected and shell.saves[shell.selected]
    if not save then return end
    ShellClick()
    shell.request = "load"
    shell.requestFile = save.file
end

-- The selected save's picture in the load window's frame (Render: after the windows are drawn).
shell.pictureFrame = { x = 302, y = 78, w = 200, h = 200 } -- in the 640 x 480 layout, y down

function ShellDrawPicture()
    if not shell.picture or GUIVisible("load_menu") ~= 1 then return end
    local sx, sy = ScreenWidth() / 640, ScreenHeight() / 480
    local f = shell.pictureFrame
    local corner = { x = (60 + f.x) * sx, y = ScreenHeight() - (70 + f.y + f.h) * sy, z = 0 }
    SprSetCurrentFrame(shell.picture, 0)
    DrawRectangle(corner, f.w * sx, f.h * sy, RGBA(1, 1, 1, 1))
    SprSetCurrentFrame()
end

-- ------------------------------------------------------------- the key bar of a game

-- The bar's menu key (a click, or Esc when no window above the bar took it: Esc closes the
-- topmost window first, the menu's list and the menu themselves included).
function ShellKeyMenu()
    if shell.menuOpen then ShellCloseMenu() else ShellOpenMenu() end
end

-- Whether the menu or the list of saves is open over the game.
function ShellBusy()
    return shell.menuOpen or GUIVisible("load_menu") == 1
end

function ShellKeySave()
    if ShellBusy() then return end
    shell.request = "quickSave"
end

function ShellKeyLoad()
    if ShellBusy() then return end
    shell.request = "load"
    shell.requestFile = nil
end
