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

-- The title a save shows: the title it was saved with (an automatic save's text key comes
-- localised), else its file name.
function ShellSaveTitle(file, info)
    local title = info and info.name
    if title and title ~= "" then return title end
    return ExtractFileName(file, 0)
end

-- The save a ".sav" file of the save directory dir holds ({file, time, title, text, picture,
-- unreadable}), its time and title from its info file (GetGameInfo), or from the file itself
-- when that is missing; nil for an empty file, which is no save: a save's number taken by a game
-- that was ended before it wrote the save. A save that cannot be loaded (damaged, or holding what
-- no game reaches) keeps the reason in unreadable, and its text says so first.
function ShellSaveOf(dir, entry)
    if entry.size == 0 then return nil end
    local file = dir .. entry.name
    local info = GetGameInfo(file)
    local time = info.time or entry.time or 0
    local save = { file = file, time = time, title = ShellSaveTitle(file, info) }
    save.picture = CutFileExt(file) .. "_image.tga"
    save.text = strupper(save.title)
    -- The automatic save's title is the same every time: the place it was made in tells it.
    if info.place then save.text = save.text .. " " .. ShellPlaceName(info.place) end
    -- The time it was saved, unless its title holds one already (the shell's own titles).
    if info.hour and not strfind(save.title, "%d%d:%d%d") then
        save.text = format("%s %02d:%02d:%02d", save.text, info.hour, info.min, info.sec or 0)
    end
    if info.unreadable then
        save.unreadable = info.unreadable
        save.text = "UNREADABLE: " .. save.text
    end
    return save
end

-- The profile's saved games, newest first: every ".sav" file of the profile's save directory
-- that holds a save (ShellSaveOf), whatever its name.
function ShellSavedGames()
    local dir = GetSaveDir()
    local list = {}
    local files = GetFilesList(dir .. "*.sav", 0, 1)
    for i = 1, getn(files) do
        local save = ShellSaveOf(dir, files[i])
        if save then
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
    -- The save's picture is drawn from this moment's game: without the message line over it.
    shell.saving = 1
    local ok = SaveGame(title)
    shell.saving = nil
    if ok then
        PlaySound("shell_save.wav", 0, 70)
        ShellSay("GAME SAVED")
        print(format("Driftmoor: saved \"%s\"", title))
    else
        ShellSay("THE GAME CANNOT BE SAVED NOW")
    end
    return ok
end

-- Loads the newest of the profile's saves that loads: each, newest first, until one does (a
-- save that cannot be read changes nothing). The file loaded, and whether it was the newest;
-- nil when none loads.
function ShellLoadNewest()
    local saves = ShellSavedGames()
    for i = 1, getn(saves) do
        if LoadGame(saves[i].file) then return saves[i].file, i == 1 end
    end
    return nil
end

-- Loads a saved game (the newest that loads without a file); the shell is then in that game, and
-- the world takes up its loaded state (WorldResume). A save that cannot be read (damaged, cut
-- short) changes nothing: the game or the menu goes on as it was, with a message; the newest
-- passed over for an older one is told too.
function ShellLoad(file)
    local ok, newest = nil, 1
    if file then ok = LoadGame(file) else ok, newest = ShellLoadNewest() end
    if not ok then
        if file then
            ShellSay("THIS SAVED GAME CANNOT BE LOADED")
        else
            ShellSay("NO SAVED GAME TO LOAD")
        end
        print(format("Driftmoor: not loaded %s", ShellText(file or "the newest save")))
        return nil
    end
    print(format("Driftmoor: loaded %s", ShellText(file or ok)))
    ShellEnterGame()
    if WorldResume then WorldResume() end
    ShellSay("GAME LOADED")
    if not newest then ShellSay("THE NEWEST SAVE CANNOT BE READ") end
    return 1
end
