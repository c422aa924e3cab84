-- The location part of the demo: a generated location (data\locations\demo.locgen) loaded at
-- start and shown first; every 15 seconds of game time, or when the space bar is pressed, the demo switches
-- between the location and the hall of the graphics part.

locdemo = { scene = "location", switchAt = 15 }

TerrainLoad("data\\locations\\demo\\demo.trn")
print(format("Driftmoor demo: location %s, fog %d to %d", TrnName(), Fog()))

-- A skeletal object (data\models\waver.skelgen) on the meadow, waving its arm.
locdemo.waver = CreateObject("data\\objects\\waver.Object3D")
if locdemo.waver then Place(locdemo.waver, { x = 90, y = 0, z = 140 }) end

-- Two walkers (data\actors\demo.actorgen) pace between developer points of the location (the
-- "path_" points demo.locgen puts on grid corners): each starts on one point and, whenever it
-- stands idle, walks to the other.
locdemo.walkers = {}
function LocDemoAddWalker(file, at, points)
    local a = CreateObject(file)
    if not a then return end
    Place(a, at)
    tinsert(locdemo.walkers, { id = a, points = points, next = 1 })
end
LocDemoAddWalker("data\\actors\\demo\\rambler.actor", { x = -350, y = 0, z = -250 }, { "path_west_near", "path_west_far" })
LocDemoAddWalker("data\\actors\\demo\\strider.actor", { x = 100, y = 0, z = -300 }, { "path_east_near", "path_east_far" })

function LocDemoWalk()
    for i = 1, getn(locdemo.walkers) do
        local w = locdemo.walkers[i]
        if go(w.id, "movingState") == "idle" then
            go(w.id, "walk", w.points[w.next])
            w.next = 3 - w.next
        end
    end
end

-- A light rain over the location, slanting a little with the wind. It is the engine's current
-- rain, advanced every frame while objects update; the render draws it before the HUD.
locdemo.rain = CreateRain()
RainStart(locdemo.rain, 80, 320, 0, 10, 14, 18, 28, { x = 0.15, y = -1, z = 0.05 })
RainSetColor(locdemo.rain, 0.75, 0.85, 1, 0.55)

-- Shows "location" or "hall" from the next frame on.
function LocDemoShow(scene)
    locdemo.scene = scene
    if scene == "hall" then
        TerrainEnableRender(0)
        gfx.loaded = nil -- the graphics part loads its hall again
    else
        if BkgFree then BkgFree() end
        TerrainEnableRender(1)
    end
end

function LocDemoUpdate()
    LocDemoWalk()
    local tab = KbdStruck("space")
    if currentTime < locdemo.switchAt and not tab then
        return
    end
    locdemo.switchAt = currentTime + 15
    if locdemo.scene == "location" then
        LocDemoShow("hall")
    else
        LocDemoShow("location")
    end
end

function LocDemoShowsHall()
    return locdemo.scene == "hall"
end

-- The rain, drawn blended over the location (3D, before the HUD).
function LocDemoRenderWeather()
    SetBlending("sa 1-sa")
    RainRender(locdemo.rain)
    SetBlending("1 0")
end

-- On the HUD: the location's name and what the keys do.
function LocDemoRenderHud()
    local h = ScreenHeight()
    SetBlending("sa 1-sa")
    DrawText(gfx.font, { x = 12, y = h - 28, z = 0 }, 1, 1, RGBA(1, 0.9, 0.6, 1), "DRIFTMOOR - ", strupper(TrnName()))
    DrawText(gfx.font, { x = 12, y = 12, z = 0 }, 1, 1, RGBA(0.8, 0.9, 1, 1), "ARROWS, WHEEL: CAMERA   SPACE: THE HALL")
    SprSetCurrentFrame()
    SetBlending("1 0")
end
