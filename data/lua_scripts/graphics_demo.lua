-- The graphics part of the demo: a pre-rendered hall with depth, a crystal that passes behind
-- its pillars, a spinning spark drawn from a sprite, and text in the demo's own bitmap font.

gfx = {
    time = 0,
    chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:!?-' ",
}

gfx.font = CreateFont("data\\bitmap\\demo_font.tga", gfx.chars)
gfx.spark = CreateSprite("data\\bitmap\\spark_0,data\\bitmap\\spark_1,data\\bitmap\\spark_2,data\\bitmap\\spark_3")
ReloadAllTextures()

function GfxUpdate()
    -- The engine sets up its background after the main script has run: load the hall then.
    if not gfx.loaded then
        BkgLoad("data\\bkg\\demo.txt")
        -- The whole picture fills the screen.
        BkgSetViewport(0, 0, BkgBitmapWidth(), BkgBitmapHeight())
        gfx.loaded = 1
    end
    gfx.time = gfx.time + actFrameTime
end

-- World point.
local function W(x, y, z)
    return { x = x, y = y, z = z }
end

-- In the 3D view: the crystal swings from side to side behind the pillars' front faces, the
-- spark spins above it. Both hide where the hall is nearer.
function GfxRender3D()
    local x = 190 * sin(gfx.time * 40)
    SetRenderState("zw1 zf1 cm0")
    SetBlending("1 0")
    SprSetCurrentFrame()
    local top, left, right, bottom = W(x, 140, -120), W(x - 28, 85, -120), W(x + 28, 85, -120), W(x, 30, -120)
    DrawTriangle(top, left, right, RGBA(0.45, 0.9, 1, 1))
    DrawTriangle(bottom, right, left, RGBA(0.1, 0.45, 0.75, 1))

    SetBlending("sa 1-sa")
    SprSetCurrentFrame(gfx.spark, mod(floor(gfx.time * 12), SprNumFrames(gfx.spark)))
    DrawBillboard(W(x, 165, -120), 40, 40, 0, RGBA(1, 1, 1, 1))
    SprSetCurrentFrame()
    SetBlending("1 0")
    SetRenderState("cm1")
end

-- On the HUD (pixels, y upwards from the bottom edge): the title and a frame counter.
function GfxRenderHud(frames)
    local h = ScreenHeight()
    SetBlending("sa 1-sa")
    DrawText(gfx.font, { x = 12, y = h - 28, z = 0 }, 1, 1, RGBA(1, 0.9, 0.6, 1), "Driftmoor - a hall with depth")
    DrawText(gfx.font, { x = 12, y = 12, z = 0 }, 1, 1, RGBA(0.8, 0.9, 1, 1), "Frame ", frames)
    SprSetCurrentFrame()
    SetBlending("1 0")
end
