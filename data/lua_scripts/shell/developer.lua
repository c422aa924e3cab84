-- The developer's run ("-cheat"): the keys the demo gives a level designer at work in the
-- location editor, beside the editor's own. The shell loads this file only in that run.
--
-- F6 saves the location being edited in place, over its own files. Nothing else keeps the work:
-- the editor's autosave ("-autosave N") writes to data\locations\autosave\, a saved game holds
-- the game's state but not the location's edits, and Quit keeps nothing.

developer = {
    saveKey = "f6",
}

-- The file the active location was loaded from. The demo keeps each location in a folder of its
-- name ("data\locations\meadow\meadow.trn"); nil, and the file looked for, when it is not there.
function DeveloperLocationFile()
    local name = TrnName()
    if not name then return nil, nil end
    local file = "data\\locations\\" .. name .. "\\" .. name .. ".trn"
    local f = openfile(file, "r")
    if not f then return nil, file end
    closefile(f)
    return file, file
end

-- Saves the active location over its own files, keeping everything it holds (every texture and
-- cell model, used or not). The engine says on the console where it went (and that it built the
-- walk area again first when an edit had left it behind).
function DeveloperSaveLocation()
    local file, looked = DeveloperLocationFile()
    if not file then
        print(format("Location not saved: %s is not there", looked or "no location is loaded, and"))
        return
    end
    TerrainSave(file, 0)
end

local shellUpdate = Update
function Update()
    shellUpdate()
    if shell.inGame and not shell.menuOpen and KbdStruck(developer.saveKey) then DeveloperSaveLocation() end
end
