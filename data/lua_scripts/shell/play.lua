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
    shell.told = {}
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

-- ------------------------------------------------------------- the message line

-- The game's message line: what the player is told (a save, a load, a new level, a purchase, a
-- find, a reward), the newest lowest, each for a few seconds, centred under the key bar where no
-- window of the game lies. A line too long for the middle of the screen wraps: the world keeps
-- its hero's bars at the right edge (shell.messageWidth of the 640 x 480 layout stays clear of
-- them). shell.message is the newest text. The game's font has capitals only.
shell.messages = {}      -- {text, untilTime}, oldest first
shell.messageSeconds = 4
shell.messageCount = 3   -- messages shown at once
shell.messageWidth = 520 -- the widest line, in the 640 x 480 layout
shell.told = {}          -- the keys of lines said once a game (a quest's glory)

-- Tells the player a short text for a few seconds (seconds: how long, when given); the menu and
-- the list of saves show it in their status line instead, for as long. A text said again while
-- it still shows (a level after a level) stays one line, for the longer time.
function ShellSay(text, seconds)
    text = strupper(text)
    shell.message = text
    shell.messageUntil = currentTime + (seconds or shell.messageSeconds)
    for i = getn(shell.messages), 1, -1 do
        if shell.messages[i].text == text then tremove(shell.messages, i) end
    end
    tinsert(shell.messages, { text = text, untilTime = shell.messageUntil })
    while getn(shell.messages) > shell.messageCount do tremove(shell.messages, 1) end
    if GUIVisible("load_menu") == 1 then
        ShellSetStatus("load_menu", text, shell.messageUntil)
    elseif shell.menuOpen then
        ShellSetStatus("main_menu", text, shell.messageUntil)
    end
end

-- The status lines of the menu and of the list of saves: a text said there, until its time has
-- passed; then the line they show by themselves (the profile's name, nothing).
shell.status = {}
function ShellStatusRest(window)
    if window == "main_menu" then return ShellProfileLine() end
    return ""
end

function ShellSetStatus(window, text, untilTime)
    shell.status[window] = untilTime and { untilTime = untilTime } or nil
    GUISetObjText(window, "status", text or ShellStatusRest(window))
end

function ShellExpireStatus()
    for window, said in shell.status do
        if currentTime >= said.untilTime then ShellSetStatus(window) end
    end
end

-- The lines of the game itself (a new level, a quest's glory, the hero's fall, a location's
-- name, a purchase, a sale, a find): time -1 is the usual few seconds, a long time stays until
-- HudTextRemove. A line with a key (extra) other than a new level is said once a game: a quest's
-- glory is told again on every check of the hero's items.
function HudText(text, time, colour, flag, extra)
    if not text or text == "" then return end
    if extra and extra ~= "newLevel" then
        if shell.told[extra] then return end
        shell.told[extra] = 1
    end
    local seconds = nil
    if time and time > 0 then seconds = time end
    ShellSay(text, seconds)
end

function HudTextRemove()
    shell.messages = {}
    shell.message = nil
end

-- A location was entered: what was said about the last one is over.
function HudClear()
    HudTextRemove()
end

-- A screenshot (F12) is written into the game directory.
function C_AfterScreenShot(file)
    ShellSay("SCREENSHOT SAVED")
end

-- The text in lines no wider than width (screen pixels at the scale given), broken between
-- words; a word wider than that stands alone on its line.
function ShellWrap(text, width, scale)
    local lines, line = {}, nil
    local start = 1
    while start <= strlen(text) do
        local space = strfind(text, " ", start, 1) or strlen(text) + 1
        local word = strsub(text, start, space - 1)
        start = space + 1
        if word ~= "" then
            local longer = line and (line .. " " .. word) or word
            if line and GetTextWidth(shell.font, 0, longer) * scale > width then
                tinsert(lines, line)
                line = word
            else
                line = longer
            end
        end
    end
    if line then tinsert(lines, line) end
    return lines
end

-- Draws the message line: a dark band behind each line, the oldest at the top (the screen's y
-- counts up from its bottom edge). The letters grow with the screen as the windows do: full size
-- on a 640 x 480 screen. The menu and the list of saves tell it in their status line instead.
function ShellDrawMessages()
    if shell.saving or shell.menuOpen or GUIVisible("load_menu") == 1 then return end
    local w, h = ScreenWidth(), ScreenHeight()
    local scale = h / 480
    local lineHeight = (GetFontHeight(shell.font) + 6) * scale
    local y = h - h * 48 / 480 - lineHeight
    for i = 1, getn(shell.messages) do
        if currentTime < shell.messages[i].untilTime then
            local lines = ShellWrap(shell.messages[i].text, shell.messageWidth * w / 640, scale)
            for j = 1, getn(lines) do
                local width = GetTextWidth(shell.font, 0, lines[j]) * scale
                local x = (w - width) / 2
                SprSetCurrentFrame()
                DrawRectangle({ x = x - 8 * scale, y = y - 3 * scale, z = 0 }, width + 16 * scale, lineHeight,
                    RGBA(0.05, 0.06, 0.1, 0.75))
                DrawText(shell.font, { x = x, y = y, z = 0 }, scale, scale, RGBA(1, 0.9, 0.6, 1), lines[j])
                y = y - lineHeight
            end
        end
    end
end

-- Carries out the request of the last frame's buttons and keys. A request made while a save is
-- being written or a game loaded waits for it.
function ShellRequests()
    if FindTask("ShellSaveTask") or FindTask("ShellLoadTask") then return end
    local request, file = shell.request, shell.requestFile
    shell.request, shell.requestFile = nil, nil
    if request == "new" then
        StartGame(shell.firstLocation)
    elseif request == "save" then
        shell.saveTitle, shell.saveClosesMenu = ShellSaveName(), 1
        CreateTask("ShellSaveTask")
    elseif request == "quickSave" then
        shell.saveTitle, shell.saveClosesMenu = ShellSaveName("QUICK SAVE "), nil
        CreateTask("ShellSaveTask")
    elseif request == "load" then
        shell.loadFile = file
        CreateTask("ShellLoadTask")
    end
end

-- A save waits for its files in a task of its own: the game goes on being drawn while they are
-- written, and the player hears and reads the outcome once they are in place.
function ShellSaveTask()
    if ShellSave(shell.saveTitle) and shell.saveClosesMenu then ShellCloseMenu() end
    EndTask()
end

-- A load too: should other requests of the game wait before it, the task waits for its turn and
-- the player reads what it gave, never a load taken that then fails.
function ShellLoadTask()
    ShellLoad(shell.loadFile)
    EndTask()
end

-- The title of a save made from the menu: the location's shown name and the time of day to the
-- second ("MEADOW 14:05:09"); a quick save puts "QUICK SAVE" before it. A title that a save of
-- the profile already has gets a number after it ("MEADOW 14:05:09 2"), so no two saves read
-- alike. The game's font has capitals only.
function ShellPlaceName(place)
    local shown = place and LocalText("trnName." .. place)
    return strupper(shown or place or "DRIFTMOOR")
end

function ShellUniqueTitle(title)
    local taken = {}
    local saves = ShellSavedGames()
    for i = 1, getn(saves) do taken[saves[i].text] = 1 end
    local unique, n = title, 1
    while taken[unique] do
        n = n + 1
        unique = title .. " " .. n
    end
    return unique
end

function ShellSaveName(prefix)
    return ShellUniqueTitle((prefix or "") .. ShellPlaceName(TrnName()) .. " " .. date("%H:%M:%S"))
end

function Update()
    -- Entering another location (a gate) closes every window: the key bar of a running game comes
    -- back, or Esc and F5 would be gone for the rest of the game.
    if shell.inGame and GUIVisible("game_keys") ~= 1 then GUIVisible("game_keys", 1) end
    ShellExpireStatus()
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
    ShellDrawMessages()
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
