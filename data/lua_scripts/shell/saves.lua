-- The player's profile and saved games. A profile is made on the first start with a default
-- name and found again on every later one; the saved games are the profile's ".sav" files, each
-- with its title and time (GetGameInfo) and its picture beside it.

shell.defaultName = "PLAYER"

-- A value as text, "nil" for none.
function ShellText(v)
    if v == nil then return "nil" end
    return tostring(v)
end

-- Finds the player's profile (the user of the lowest directory) or makes one.
function ShellFindProfile()
    local users, count = GetUsersList(0)
    if count and count > 0 then
        local first = users[1]
        for i = 2, count do
            if users[i].dirName < first.dirName then first = users[i] end
        end
        UserByDir(first.dirName)
        print(format("Driftmoor: profile %s found", first.name))
        return
    end
    if CreateUser(shell.defaultName) then
        print(format("Driftmoor: profile %s made", shell.defaultName))
    else
        print("Driftmoor: no profile could be made: games are saved without one")
    end
end

-- The title a save shows: its title (an automatic save keeps a text key), or the name at the
-- start of the save file.
function ShellSaveTitle(file, info)
    local title = info and info.name
    if title and title ~= "" then
        return LocalText(title) or title
    end
    title = NameSavedGame(file)
    if title and title ~= "" then return title end
    return ExtractFileName(file, 0)
end

-- The profile's saved games, newest first: {file, time, title, text}. The script file functions
-- see only the game directory, so the saves are found by their names: the automatic save and the
-- numbered saves the engine makes ("save_0000.sav" on), looked for until a run of free numbers.
-- GetGameInfo gives a time only for a save that is there.
shell.saveNumbersAhead = 20

function ShellSavedGames()
    local dir = GetSaveDir()
    local list = {}
    local names = { "auto_save.sav" }
    local n, lastFound = 0, -1
    while n <= lastFound + shell.saveNumbersAhead do
        local name = format("save_%04d.sav", n)
        if GetGameInfo(dir .. name).time then
            tinsert(names, name)
            lastFound = n
        end
        n = n + 1
    end
    for i = 1, getn(names) do
        local file = dir .. names[i]
        local info = GetGameInfo(file)
        if info.time then
            local save = { file = file, time = info.time or 0, title = ShellSaveTitle(file, info) }
            save.text = format("%s %02d:%02d", strupper(save.title), info.hour, info.min)
            -- Newest first (insertion keeps equal times in the order found).
            local at = getn(list) + 1
            while at > 1 and list[at - 1].time < save.time do at = at - 1 end
            tinsert(list, at, save)
        end
    end
    return list
end

-- Saves the running game under a title; the player hears and reads whether it worked.
function ShellSave(title)
    if not shell.inGame then
        ShellSay("NO GAME TO SAVE")
        return nil
    end
    local ok = SaveGame(title)
    if ok then
        PlaySound("shell_save.wav", 0, 70)
        ShellSay("GAME SAVED")
        print(format("Driftmoor: saved \"%s\"", title))
    else
        ShellSay("THE GAME CANNOT BE SAVED NOW")
    end
    return ok
end

-- Loads a saved game (the newest without a file); the shell is then in that game.
function ShellLoad(file)
    local ok
    if file then ok = LoadGame(file) else ok = LoadGame() end
    if not ok then
        ShellSay("NO SAVED GAME TO LOAD")
        return nil
    end
    print(format("Driftmoor: loaded %s", ShellText(file or "the newest save")))
    ShellEnterGame()
    ShellSay("GAME LOADED")
    return 1
end
