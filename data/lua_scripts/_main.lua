-- Driftmoor engine demo: a small animated scene drawn with the engine's drawing functions.
-- The logic runs in Update (every frame) and in a task; Render draws the frame.

demo = {
    frames = 0,      -- frames updated so far
    angle = 0,       -- rotation of the star, in degrees
    pulse = 0,       -- 0..1, driven by the task
    blink = nil,     -- toggled by the task
    stars = {},      -- background stars {x, y, size} in 0..1 screen units
    nextReport = 10, -- game time of the next report on the console
}

print(format("Driftmoor demo: %s", "starting"))

-- A fixed field of background stars (the 4.0 random with a range gives integers).
for i = 1, 40 do
    tinsert(demo.stars, { x = random(1, 1000) / 1000, y = random(500, 1000) / 1000, size = random(1, 3) })
end

if LoadCamera then
    demo.camera = LoadCamera("data\\cameras\\demo.cam")
end

-- The task: pulses the sun and blinks the beacon, yielding once per frame.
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
    demo.angle = demo.angle + 60 * actFrameTime
    Wrap(demo.angle, 360)
    -- A report every 10 seconds of game time (currentTime is the engine's clock of the game).
    if currentTime >= demo.nextReport then
        print(format("Driftmoor demo: %d frames, %d fps", demo.frames, GetFPS()))
        demo.nextReport = demo.nextReport + 10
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
    HUDBegin()

    -- Sky: bands from dark blue at the top to violet near the horizon.
    local bands = 8
    for i = 0, bands - 1 do
        local t = i / (bands - 1)
        DrawRectangle(P(0, h * i / bands), w, h / bands + 1, RGBA(0.35 - 0.3 * t, 0.2 - 0.12 * t, 0.45 - 0.1 * t, 1))
    end

    -- Stars.
    -- (tinsert keeps the count in the field n, so the table loop skips what is not a star.)
    for _, s in demo.stars do
        if type(s) == "table" then
            DrawRectangle(P(s.x * w, s.y * h), s.size, s.size, RGBA(1, 1, 0.9, 1))
        end
    end

    -- The sun pulses with the task.
    local sunR = h / 10 + demo.pulse * h / 40
    DrawStar(w * 0.8, h * 0.75, sunR, 0, RGBA(1, 0.8, 0.3, 1))

    -- Ground and a road in perspective.
    DrawRectangle(P(0, 0), w, h / 4, RGBA(0.12, 0.3, 0.1, 1))
    DrawTriangle(P(w * 0.65, 0), P(w * 0.5, h / 4), P(w * 0.35, 0), RGBA(0.35, 0.3, 0.25, 1))
    DrawLine(P(0, h / 4), P(w, h / 4), RGBA(0.6, 0.8, 0.5, 1))

    -- The rotating star in the middle, half transparent.
    SetBlending("sa 1-sa")
    DrawStar(w / 2, h / 2, h / 6, demo.angle, RGBA(0.9, 0.9, 1, 0.8))
    SetBlending("1 0")

    -- A blinking beacon.
    if demo.blink then
        DrawRectangle(P(w * 0.1, h * 0.3), 12, 12, RGBA(1, 0.2, 0.2, 1))
    end

    HUDEnd()
end
