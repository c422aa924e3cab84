-- The developer's run ("-cheat"): the keys the demo gives a level designer at work in the
-- location editor, beside the editor's own. The shell loads this file only in that run.
--
-- F6 saves the location being edited in place, over its own files. Nothing else keeps the work:
-- the editor's autosave ("-autosave N") writes to data\locations\autosave\, a saved game holds
-- the game's state but not the location's edits, and Quit keeps nothing.

developer = {
    saveKey = "f6",
    -- Switches the location editor off to play the place (the hero walks by clicks, the actors
    -- think) and on again.
    editorKey = "f3",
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
-- cell model, used or not). The game objects and the start camera are kept as placed (by the
-- file, or by the editor since), not where play has moved them: a hero walked to the gate does
-- not start the next game there. The engine says on the console where it went (and that it
-- built the walk area again first when an edit had left it behind).
function DeveloperSaveLocation()
    local file, looked = DeveloperLocationFile()
    if not file then
        print(format("Location not saved: %s is not there", looked or "no location is loaded, and"))
        return
    end
    TerrainSave(file, 0, 1)
end

-- The editor off to play, or on again; the console says which.
function DeveloperToggleEditor()
    if TerrainEnableEditor() then
        TerrainEnableEditor(0)
        print("Editor off: play the place (F3 switches it on again)")
    else
        TerrainEnableEditor(1)
        print("Editor on (F3 switches it off to play)")
    end
end

local shellUpdate = Update
function Update()
    shellUpdate()
    if shell.inGame and not shell.menuOpen then
        if KbdStruck(developer.saveKey) then DeveloperSaveLocation() end
        if KbdStruck(developer.editorKey) then DeveloperToggleEditor() end
    end
end
