// End to end: the game's mouse control in the world with real input under a virtual X server.
// A right click on the ground uses the hero's selected hi-tech item (the mender, which heals him),
// which the hero's state shows once chosen; with "alt" held the items lying about show their name
// labels, and a click on a label takes the item, where the same click without "alt" only walks
// the hero.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "DemoSteps.h"
#include "GameRunner.h"
#include "LocationProjection.h"
#include "RealInput.h"
#include "TestUtil.h"

// A named namespace: the test files of this folder are compiled together.
namespace cursorinput {

namespace fs = std::filesystem;
using e2e::InputPhase;
using e2e::RunResult;

// The hi-tech bar's quick slot on the 320 x 240 window (the bar at (536, 400) of the 640 x 480
// layout, 48 x 48, its slot 8..40 from its top-left corner).
constexpr int kQuickSlotX = (536 + 24) / 2, kQuickSlotY = (480 - 448 + 24) / 2;

// The hi-tech chosen, shown under the med kits in the hero's state (its slot of 32 x 32 at (4,
// 248) from the window's top left, the window at (596, 192) of 40 x 254), and the slot's empty
// well.
constexpr int kChosenX = (596 + 4 + 16) / 2, kChosenY = (480 - 192 - 254 + 248 - 16) / 2;
constexpr std::uint32_t kChosenWell = 0x161e34;

// The item labels of the world's font (glyphs 16 high, at three quarters of their size): a
// label's rows run from 3 to 3 + 15 above the item's screen anchor. A long name's label reaches
// kLabelReach to the right of the anchor, well beyond the item itself (a click there without the
// label finds only the ground).
constexpr int kLabelAboveAnchor = 3 + 15 / 2, kLabelReach = 36;

// The helpers of the scripts: the font the shell assigns (item labels are drawn with it), the
// walk helpers, and where an item's label hangs (AimAtPoint writes the resting camera and a world
// point into "aim.txt" for the phase that clicks there).
const std::string kHelpers = std::string(demosteps::kWalk) + R"LUA(
AssignCFont(CreateFont("data\\bitmap\\demo_font.tga", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:!?-' "))
-- The point an item's label hangs from: 0.85 of the way up its box, as the game takes it.
function LabelAnchor(item) return go(item, "boxMiddle", 0.85) end
)LUA";

class CursorRealInput : public demosteps::RealInputNewGame {
protected:
    CursorRealInput() : RealInputNewGame(kHelpers) {}

    // The window point of the script's target ("aim.txt"), moved by (dx, dy) pixels.
    bool Aimed(int dx, int dy, int* x, int* y) const
    {
        std::istringstream in(testutil::ReadFile(dir / "aim.txt"));
        Vector3 eye, view, point;
        in >> eye.x >> eye.y >> eye.z >> view.x >> view.y >> view.z >> point.x >> point.y >> point.z;
        if (!in) return false;
        e2e::ProjectThroughCamera(eye, view, 320, 240, point, x, y);
        *x += dx;
        *y += dy;
        return true;
    }

    // A click with the button (1 left, 3 right) on the target moved by (dx, dy), with "alt" held
    // around it when asked.
    InputPhase ClickTarget(int button, int dx = 0, int dy = 0, bool alt = false) const
    {
        return [this, button, dx, dy, alt](const std::string& window) {
            int x = 0, y = 0;
            ASSERT_TRUE(Aimed(dx, dy, &x, &y)) << "no aim";
            const std::string b = std::to_string(button);
            std::vector<std::string> args{"mousemove",       "--window", window, std::to_string(x),
                                          std::to_string(y), "sleep",    "0.2"};
            if (alt) args.insert(args.end(), {"keydown", "alt", "sleep", "0.3"});
            args.insert(args.end(), {"mousedown", b, "sleep", "0.1", "mouseup", b});
            if (alt) args.insert(args.end(), {"sleep", "0.2", "keyup", "alt"});
            EXPECT_TRUE(display.XdoTool(args));
        };
    }
    // "alt" held down with the pointer in the window's top left corner, clear of everything; or let
    // go.
    InputPhase Alt(bool down) const
    {
        return [this, down](const std::string& window) {
            EXPECT_TRUE(down ? display.XdoTool({"windowfocus", "--sync", window, "mousemove", "--window", window, "10",
                                                "10", "keydown", "alt"})
                             : display.XdoTool({"keyup", "alt"}));
        };
    }
    // A key pressed with the pointer resting over open ground in the middle of the window.
    InputPhase Key(const std::string& key) const
    {
        return [this, key](const std::string& window) {
            EXPECT_TRUE(display.XdoTool(
                {"windowfocus", "--sync", window, "mousemove", "--window", window, "160", "150", "key", key}));
        };
    }
};

} // namespace cursorinput

using cursorinput::CursorRealInput;

TEST_F(CursorRealInput, ARightClickOnTheGroundUsesTheSelectedMender)
{
    // The hero is hurt; "h" opens the hi-tech bar and a click on its quick slot picks the mender
    // (the bar closes), which the hero's state then shows in its slot for the chosen hi-tech,
    // empty before; a right click on open grass, clear of every window, uses it: his life is
    // full again. Nothing else took the click: no window opened.
    const std::string result =
        Play(std::string(demosteps::kShotScript) + R"LUA(
function Driver()
    WaitDrawn(5)
    local hero = TraceActor()
    local full = go(hero, "actHpMax")
    go(hero, "damage", full / 2)
    WaitDrawn(2)
    Rec("hurt " .. A(go(hero, "hp") < full))
    Shot("none")
    Rec("bar " .. A(Input(1, function() return HeroGUIVis("hiTech") end, 400)))
    Rec("picked " .. A(Input(2, function() return not HeroGUIVis("hiTech") end, 400)))
    WaitDrawn(3)
    Shot("chosen")
    Rec("still hurt " .. A(go(hero, "hp") < full))
    local p = go(hero, "pos")
    AimAtPoint({x = p.x + 120, y = p.y, z = p.z})
    Rec("healed " .. A(Input(3, function() return go(hero, "hp") >= full end, 400)))
    Rec("windows " .. A(HeroGUIVis("inv")) .. " " .. A(HeroGUIVis("hiTech")))
    Finish()
end
CreateTask("Driver")
)LUA",
             {Key("h"), e2e::ClickAt(display, cursorinput::kQuickSlotX, cursorinput::kQuickSlotY), ClickTarget(3)});
    EXPECT_EQ(result, "hurt 1;bar 1;picked 1;still hurt 1;healed 1;windows nil nil;");
    const e2e::Picture none = e2e::LoadShot(dir.path(), "none"), chosen = e2e::LoadShot(dir.path(), "chosen");
    ASSERT_EQ(chosen.width, 320);
    using cursorinput::kChosenX, cursorinput::kChosenY;
    EXPECT_TRUE(e2e::NearColour(none.At(kChosenX, kChosenY), cursorinput::kChosenWell, 6))
        << std::hex << none.At(kChosenX, kChosenY);
    // The mender's picture, no longer the empty well.
    EXPECT_FALSE(e2e::NearColour(chosen.At(kChosenX, kChosenY), cursorinput::kChosenWell, 24))
        << std::hex << chosen.At(kChosenX, kChosenY);
}

TEST_F(CursorRealInput, WithAltHeldAClickOnAnItemsLabelTakesIt)
{
    // A dagger with a long name lies on open grass in the middle of the meadow, east of the hero
    // (near enough that its label's right end stands left of the hero's state at the window's
    // right edge). With "alt" held its name shows over it in letters as tall as the tooltips' (at
    // least ten rows of pixels). A click at its label's right end, well beside the dagger, without
    // "alt" walks the hero there and takes nothing (no label shows); with "alt" held the same spot
    // is the label, and the click sends the hero to pick the dagger up.
    const std::string result =
        Play(std::string(demosteps::kShotScript) + R"LUA(
function Holds() return go(TraceActor(), "isItem", "dagger") end
function Driver()
    WaitDrawn(5)
    local hero = TraceActor()
    Walk(-100, 0)
    local p = go(hero, "pos")
    local dagger = CreateObject("data\\items\\world\\dagger.weapon")
    Place(dagger, {x = p.x + 100, y = p.y, z = p.z})
    -- The world's items have no visible name yet: a label needs one.
    go(dagger, "nameVis", "THE RAIDERS LONG CURVED DAGGER")
    WaitDrawn(5)
    AimAtPoint(LabelAnchor(dagger))
    Input(1, function() return 1 end)
    WaitDrawn(5)
    Shot("names")
    rename("aim.txt", "names_aim.txt")
    Input(2, function() return 1 end)
    WaitDrawn(3)
    AimAtPoint(LabelAnchor(dagger))
    Rec("walked " .. A(Input(3, function() return Dist(go(hero, "pos"), p) > 30 end, 400)))
    -- The hero turns on the spot before he walks: he has stopped once he has not moved for a
    -- second of game time.
    settled = {at = go(hero, "pos"), since = currentTime}
    Until(function()
        local q = go(TraceActor(), "pos")
        if Dist(q, settled.at) > 0.5 then settled = {at = q, since = currentTime} end
        return currentTime > settled.since + 1
    end, 20)
    Rec("taken " .. A(Holds()))
    AimAtPoint(LabelAnchor(dagger))
    Rec("taken with alt " .. A(Input(4, Holds, 600)))
    Finish()
end
CreateTask("Driver")
)LUA",
             {Alt(true), Alt(false), ClickTarget(1, cursorinput::kLabelReach, -cursorinput::kLabelAboveAnchor),
              ClickTarget(1, cursorinput::kLabelReach, -cursorinput::kLabelAboveAnchor, true)});
    EXPECT_EQ(result, "walked 1;taken nil;taken with alt 1;");
    // The name's letters (pale gold over the grass, a row of them at least three pixels) around
    // the label's spot: the rows they fill, as many as the tooltips' letters fill (letters of
    // half the font's size fill seven).
    int x = 0, y = 0;
    ASSERT_TRUE(e2e::AimedPoint(dir.path(), &x, &y, {320, 240}, "names_aim.txt"));
    const e2e::Picture names = e2e::LoadShot(dir.path(), "names");
    ASSERT_EQ(names.width, 320);
    int rows = 0;
    for (int row = y - 24; row < y + 3; ++row)
        rows += e2e::CountIn(names, x - 24, row, x + 18, row + 1,
                             [](std::uint32_t c) {
                                 const int r = c >> 16 & 0xff, g = c >> 8 & 0xff, b = c & 0xff;
                                 return r > 115 && g > 115 && r > b + 20;
                             }) >= 3
                    ? 1
                    : 0;
    EXPECT_GE(rows, 10) << "the name's letters are tall enough to read";
}
