-- The demo's menu: a window written from data\gui\demo.guigen when the engine is built, opened at
-- start. Its buttons show the hall and close the menu; its labels use the demo's font.

AssignCFont(gfx.font)
AddGUI("data\\gui\\menu\\menu.gui")
GUIVisible("menu", 1)

function DemoMenuHall()
    LocDemoShow("hall")
end

function DemoMenuClose()
    GUIVisible("menu", 0)
end
