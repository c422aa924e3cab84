-- Driftmoor engine show-case (run with "-luamain data\lua_scripts\showcase.lua"): a small
-- location of terrain, water and models in fog, a pre-rendered hall with depth, and a small
-- animated scene drawn with the engine's drawing functions. The logic runs in Update (every frame)
-- and in a task; Render draws the frame. The game itself starts from _main.lua.

demo = {
    frames = 0,      -- frames updated so far
    angle = 0,       -- rotation of the star, in degrees
    pulse = 0,       -- 0..1, driven by the task
    stars = {},      -- specks of light {x, y, size} in 0..1 screen units
    blink = nil,     -- toggled by the task
    nextReport = 10, -- game time of the next report on the console
    nextBeep = 3,    -- game time of the beacon's next beep
}

print(format("Driftmoor demo: %s", "starting"))

dofile("data\\lua_scripts\\graphics_demo.lua")
dofile("data\\lua_scripts\\location_demo.lua")
dofile("data\\lua_scripts\\quest_demo.lua")
dofile("data\\lua_scripts\\menu_demo.lua")

-- Specks of light floating in the hall (the 4.0 random with a range gives integers).
for i = 1, 40 do
    tinsert(demo.stars, { x = random(1, 1000) / 1000, y = random(500, 1000) / 1000, size = random(1, 3) })
end

if LoadCamera then
    demo.camera = LoadCamera("data\\cameras\\demo.cam")
end

-- Music and sound effects (made by tools/make_demo_sounds); without a sound device they are silent.
PlayMusic("data\\music\\demo_theme.ogg", -1, 70)

-- The task: pulses the star and blinks the beacon, yielding once per frame.
function PulseTask()
    local step = 0.05
    while 1 do
        demo.pulse = demo.pulse + step
        if demo.pulse >= 1 or demo.pulse <= 0 then
            step = -step
        end
        Clamp(demo.pulse, 0, 1)
        if mod(demo.frames, 20) == 0 then
            demo.blink = not demo.blink
        end
        NextTask()
    end
end
CreateTask("PulseTask")

function Update()
    Inc(demo.frames)
    LocDemoUpdate()
    if LocDemoShowsHall() then
        GfxUpdate()
    end
    demo.angle = demo.angle + 60 * actFrameTime
    Wrap(demo.angle, 360)
    -- A report every 10 seconds of game time (currentTime is the engine's clock of the game).
    if currentTime >= demo.nextReport then
        print(format("Driftmoor demo: %d frames, %d fps", demo.frames, GetFPS()))
        demo.nextReport = demo.nextReport + 10
        PlaySound("demo_chime.wav", 0, 60)
    end
    if currentTime >= demo.nextBeep then
        PlaySound("demo_blink.wav", 0, 40)
        demo.nextBeep = demo.nextBeep + 3
    end
end

-- A point of the HUD (pixels, y upwards from the bottom edge).
local function P(x, y)
    return { x = x, y = y, z = 0 }
end

local function DrawStar(cx, cy, r, angle, colour)
    local inner = r * 0.45
    local centre = P(cx, cy)
    for k = 0, 4 do
        local a0 = angle + k * 72
        local a1 = a0 + 36
        local a2 = a0 + 72
        local tip = P(cx + r * cos(a0), cy + r * sin(a0))
        local left = P(cx + inner * cos(a1 - 72), cy + inner * sin(a1 - 72))
        local right = P(cx + inner * cos(a1), cy + inner * sin(a1))
        DrawTriangle(centre, tip, right, colour)
        DrawTriangle(centre, left, tip, colour)
    end
end

function Render()
    local w, h = ScreenWidth(), ScreenHeight()
    if LocDemoShowsHall() then
        GfxRender3D()
    else
        LocDemoRenderWeather()
    end
    HUDBegin()

    -- Specks of light.
    -- (tinsert keeps the count in the field n, so the table loop skips what is not a speck.)
    for _, s in demo.stars do
        if type(s) == "table" then
            DrawRectangle(P(s.x * w, s.y * h), s.size, s.size, RGBA(1, 1, 0.9, 1))
        end
    end

    -- A rotating star in the corner, half transparent, pulsing with the task.
    SetBlending("sa 1-sa")
    DrawStar(w * 0.88, h * 0.82, h / 14 + demo.pulse * h / 40, demo.angle, RGBA(1, 0.85, 0.4, 0.8))
    SetBlending("1 0")

    -- A blinking beacon.
    if demo.blink then
        DrawRectangle(P(w * 0.1, h * 0.3), 12, 12, RGBA(1, 0.2, 0.2, 1))
    end

    if LocDemoShowsHall() then
        GfxRenderHud(demo.frames)
    else
        LocDemoRenderHud()
    end
    HUDEnd()
end
