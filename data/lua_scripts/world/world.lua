-- The world of the game: its quest and dialogs, the trader's goods, the gates between the
-- locations and what happens when the raider dies. The shell loads this file once at start-up
-- and calls WorldStart() when a new game's first location is in; the location's object list
-- (data\locations\world.locgen) places the hero, the trader, the raider, the chest and the mine.

world = {
    rules = "data\\config\\config.txt",
    -- The gates: where they stand in each location (as the locations place them) and the
    -- distance at which the hero steps through: anywhere on the gate's ring of light (70 across
    -- its middle, data\fx\world.fxgen), so a click on the ring takes him through. A hero that
    -- arrives on a gate must step off it, clear of the ring, before it takes him back.
    gates = {
        meadow = { x = 350, z = -100 },
        ruins = { x = -300, z = -300 },
    },
    gateReach = 60,
    gateRearm = 110,
    gateArmed = nil,
    departing = nil,
    arriving = nil,
}

-- A value of the rules file (the world's block).
function WorldRule(key)
    return StrInFile(world.rules, key)
end

-- The location a new game starts in: StartGame(WorldFirstLocation()).
function WorldFirstLocation()
    return WorldRule("firstLocation")
end

AddQuest("data\\quests\\world\\raider.qst")
AddQuest("data\\quests\\world\\dagger.qst")
AddDialogs("data\\dialogs\\world\\*.dlg")
-- The quest's and the dialog's rewards are made for the hero's level from these.
LoadRandomItemDefs("data\\items\\demo\\random_items.txt")

-- The windows: the HUD's keys, the hero's health and energy, the info line, the quest list, the
-- text of quests and dialogs, the world map, the trader's menu and his lists of quests and talks.
AddGUI("data\\gui\\world\\hud.gui")
AddGUI("data\\gui\\world\\status.gui")
AddGUI("data\\gui\\world\\hint.GuiSizeable")
AddGUI("data\\gui\\world\\tasks.gui")
AddGUI("data\\gui\\world\\text_view.gui")
AddGUI("data\\gui\\world\\map.gui")
AddGUI("data\\gui\\world\\actor_list.gui")
AddGUI("data\\gui\\world\\quests_list.gui")
AddGUI("data\\gui\\world\\dialogs_list.gui")
-- The framed window every item dialog is copied from (the shop's buy dialog): a template only.
AddGUI("data\\gui\\world\\sizeable.GuiSizeable", nil, 1)

-- The trader's goods, the rules file's: his definition's evUpdateShop, called with his id each
-- time the meadow is entered in play (a new game, the hero back from the ruins), when his shelves
-- have just been emptied. A loaded game gives back the shelves it saved and calls nothing.
function WorldStockShop(trader)
    trader = trader or Actor("trader")
    if not trader then return end
    AddItemsToShop(trader, { WorldRule("shopWeapon") }, 1, 1)
    AddItemsToShop(trader, { WorldRule("shopMedkit") }, 3, 3)
    AddItemsToShop(trader, { WorldRule("shopPrize") }, 1, 1)
end

-- Called once when a new game's first location is in.
function WorldStart()
    local hero = TraceActor()
    if not hero then
        print("World: the first location has no hero")
    elseif GetFileName(hero) ~= gsub(WorldRule("heroDefinition") or "", "\\", "\\\\") then
        print(format("World: the hero is %s, the rules name %s", tostring(GetFileName(hero)),
                     tostring(WorldRule("heroDefinition"))))
    end
    world.gateArmed = nil
    -- The trader has the raider's quest and the dagger's to give from the start (this also brings
    -- the talk topics of everyone in the location up to date).
    ActivateQuest("data\\quests\\world\\raider.qst")
    ActivateQuest("data\\quests\\world\\dagger.qst")
    WorldShowHud()
    if not FindTask("WorldGateWatch") then CreateTask("WorldGateWatch") end
end

-- ---------------------------------------------------------------- windows

-- Entering a location closes every window: the HUD, the hero's state and the info line open again
-- on each arrival (WorldGateOut).
function WorldShowHud()
    GUIVisible("world_hud", 1)
    GUIVisible("world_status", 1)
    GUIVisible("world_hint", 1)
end

function WorldToggle(window)
    if GUIVisible(window) == 1 then GUIVisible(window, 0) else GUIVisible(window, 1) end
end

-- Whether the game's shell has its menu or its list of saves open over the game: the HUD's keys
-- then do nothing (a game run without the shell has none).
function WorldShellBusy()
    return ShellBusy and ShellBusy()
end

function WorldToggleInventory() if not WorldShellBusy() then HeroGUIChangeVis("inv") end end
function WorldToggleCharacteristics() if not WorldShellBusy() then HeroGUIChangeVis("char") end end
function WorldToggleHiTech() if not WorldShellBusy() then HeroGUIChangeVis("hiTech") end end
function WorldToggleQuests() if not WorldShellBusy() then WorldToggle("tasks") end end
function WorldCloseText() GUIVisible("text_view", 0) end

-- The HUD's med kit (its button and the key "k"): the hero uses one of those he carries, which
-- heals him whole; when he cannot, he hears why (no kit, or his whole life).
function WorldUseMedKit()
    if WorldShellBusy() then return end
    local hero = TraceActor()
    if not hero or not go(hero, "isAlive") or go(hero, "useMedKit") then return end
    if go(hero, "isItem", "medkit") then WorldSay("msg.unhurt") else WorldSay("msg.noMedKit") end
end

-- The world map lists the game's locations visited so far by their shown names.
function WorldToggleMap()
    if WorldShellBusy() then return end
    if GUIVisible("world_map") ~= 1 then
        local visited = ListTrnVisited()
        for i = 1, 3 do
            local entry = visited[i]
            local text = ""
            if entry then text = entry.nameVis or entry.name end
            GUISetObjText("world_map", "place" .. i, text)
        end
    end
    WorldToggle("world_map")
end

-- ---------------------------------------------------------------- gates

local function Flat(a, x, z)
    return sqrt((a.x - x) * (a.x - x) + (a.z - z) * (a.z - z))
end

-- The gate of the active location, or nil; its name is its teleport's model's ("tel_gate_..."
-- after the definition file).
function WorldGate()
    local gate = world.gates[TrnName() or ""]
    if not gate then return nil end
    for id = 1, 256 do
        local name = TrnObjName(id)
        if name and strsub(name, 1, 8) == "tel_gate" then
            gate.name = name
            return gate
        end
    end
    return nil
end

-- Every frame: a hero who steps onto the gate of his location is sent through it.
function WorldGateWatch()
    while 1 do
        local hero = TraceActor()
        local gate = WorldGate()
        if hero and gate and not world.departing and go(hero, "isAlive") then
            local d = Flat(go(hero, "pos"), gate.x, gate.z)
            if d > world.gateRearm then
                world.gateArmed = 1
            elseif d < world.gateReach and world.gateArmed then
                world.gateArmed = nil
                TeleportStart(gate.name, nil, hero)
            end
        end
        NextTask()
    end
end

-- A click on a gate's arch (its mouse action, with the arch's id and the hero's): the hero walks
-- onto the gate, as a click on its ring does.
function WorldGateClick(model, actor)
    local gate = WorldGate()
    if gate and actor then go(actor, "walk", { x = gate.x, y = 0, z = gate.z }) end
end

-- The gate's departure (its definition's onIn, with its model's id and the actor's): the hero
-- fades, then the game travels.
function WorldGateIn(model, actor)
    local gate = WorldGate()
    world.departing = gate and gate.name
    if actor then Alpha(actor, 0.3) end
    CreateTask("WorldGateDepart")
end

function WorldGateDepart()
    local start = currentTime
    while currentTime < start + 0.5 do NextTask() end
    local name = world.departing
    world.departing = nil
    world.gateArmed = nil
    if name then TeleportDo(name) end
    -- A task whose function returns would run again.
    EndTask()
end

-- The gate's arrival (onOut): the hero appears on the far gate, which rests again a moment later.
function WorldGateOut(model, actor)
    local gate = WorldGate()
    world.arriving = gate and gate.name
    world.gateArmed = nil
    if actor then Alpha(actor, 1) end
    WorldShowHud()
    CreateTask("WorldGateArrive")
end

function WorldGateArrive()
    local start = currentTime
    while currentTime < start + 0.5 do NextTask() end
    if world.arriving then TeleportEnd(world.arriving) end
    world.arriving = nil
    EndTask()
end

-- ---------------------------------------------------------------- what the player is told

-- A line of the message line (the shell's HudText; a game run without the shell says nothing):
-- the localised text of the key, formatted with the object's shown name when one is given.
function WorldSay(key, object)
    local text = LocalText(key)
    if not text or not HudText then return end
    if object then text = format(text, NameDisplay(object) or "") end
    HudText(text, -1)
end

-- The death hooks of the world's definitions (data\actors\world.actorgen), called with the id
-- of the foe that fell, the chest that broke, the snare that went off.
function WorldFoeDown(id) WorldSay("world.foeDown", id) end
function WorldChestBroken(id) WorldSay("world.chestBroken", id) end
function WorldSnareSprung(id) WorldSay("world.snareSprung", id) end

-- ---------------------------------------------------------------- the quest

function WorldRaiderGlory()
    print("World: the raider quest is won")
end

function WorldRaiderFail()
    print("World: the raider quest is lost")
end

function WorldRaiderComplete()
end

-- ---------------------------------------------------------------- a loaded game

-- Called by the shell once a saved game is loaded: the location was entered again (which closed
-- every window), so the HUD comes back as on a new start; the quests and the trader's shelves
-- keep the state they were saved with. The gate watch runs once per program.
function WorldResume()
    world.gateArmed, world.departing, world.arriving = nil, nil, nil
    WorldShowHud()
    if not FindTask("WorldGateWatch") then CreateTask("WorldGateWatch") end
end

function WorldDaggerGlory()
    print("World: the dagger is found")
end

function WorldDaggerFail()
    print("World: the dagger quest is lost")
end

function WorldDaggerComplete()
end
