-- The location part of the demo: a generated location (data\locations\demo.locgen) loaded at
-- start and shown first; every 15 seconds of game time, or when the space bar is pressed, the demo switches
-- between the location and the hall of the graphics part.

locdemo = { scene = "location", switchAt = 15 }

TerrainLoad("data\\locations\\demo\\demo.trn")
print(format("Driftmoor demo: location %s, fog %d to %d", TrnName(), Fog()))

-- A skeletal object (data\models\waver.skelgen) on the meadow, waving its arm.
locdemo.waver = CreateObject("data\\objects\\waver.Object3D")
if locdemo.waver then Place(locdemo.waver, { x = 90, y = 0, z = 140 }) end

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

-- On the HUD: the location's name and what the keys do.
function LocDemoRenderHud()
    local h = ScreenHeight()
    SetBlending("sa 1-sa")
    DrawText(gfx.font, { x = 12, y = h - 28, z = 0 }, 1, 1, RGBA(1, 0.9, 0.6, 1), "DRIFTMOOR - ", strupper(TrnName()))
    DrawText(gfx.font, { x = 12, y = 12, z = 0 }, 1, 1, RGBA(0.8, 0.9, 1, 1), "ARROWS, WHEEL: CAMERA   SPACE: THE HALL")
    SprSetCurrentFrame()
    SetBlending("1 0")
end
