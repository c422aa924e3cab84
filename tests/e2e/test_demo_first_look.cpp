// End to end: what a new player of the demo sees, in the real game (the shell's own main script)
// under a virtual X server with real clicks and keys, read back from the game's screenshots and,
// for the intro movie, from the window itself. The intro is centred in a small window and whole;
// an item's tooltip stands beside the pointer on a backdrop, tall enough to read, also for an
// equipped item and for the blade a new hero fights with; an enemy's life bar shows in a fight
// without Alt, its name by the pointer; the chest and the mine look like a chest and a trap. While
// the shell's windows are open the game's keys do nothing. Saves tell themselves apart, the
// automatic one by its place, and a save's picture is the game, not the menu. The pond cannot be
// walked into, the pointer tells ground the hero cannot reach (also where another character
// stands) from the meadow he can walk, and the ground never ends in the sky, whichever way the
// camera is turned; nor does the hero leave the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DemoHud.h"
#include "DemoSteps.h"
#include "GameRunner.h"
#include "LocationProjection.h"
#include "RealInput.h"
#include "TestUtil.h"
#include "WindowGrab.h"

// A named namespace: the test files of this folder are compiled together.
namespace demofirstlook {

namespace fs = std::filesystem;
using e2e::CountIn;
using e2e::Picture;

// Points of the 320 x 240 window, the game's 640 x 480 layout at half size (y down from the top).
// The main menu's buttons, the load list's BACK button and its first row. The inventory's
// weapon hand (32 x 64 at (216, 104) of the window at (328, 8)).
constexpr int kMenuX = 160, kNewGameY = 92, kLoadGameY = 113, kSaveGameY = 134;
constexpr int kBackX = 258, kBackY = 194;
constexpr int kWeaponHandX = (328 + 216 + 16) / 2, kWeaponHandY = (480 - 208 + 104 - 32) / 2;
// The tooltip's backdrop (0.05, 0.06, 0.11 of full colour) and the colours of the meadow's and
// the ruins' skies.
constexpr std::uint32_t kTooltipColour = 0x0d0f1c;
constexpr std::uint32_t kSkies[] = {0x8cafd2, 0x787896};

class FirstLook : public e2e::RealInputGame {
protected:
    std::string Play(const std::string& driver, const std::vector<e2e::InputPhase>& phases,
                     const std::vector<std::string>& args = {"-luamain", "test_main.lua"})
    {
        Script("test_main.lua", demosteps::ShellGame(std::string(demosteps::kShotScript) + kLookScript + driver));
        const e2e::RunResult r = e2e::RunGameWithInput(display, dir.path(), args, phases);
        demosteps::ExpectCleanRun(r, dir.path());
        log = r.log;
        return testutil::ReadFile(dir / "result.txt");
    }
    e2e::InputPhase Key(const std::string& key) const { return demohud::Key(display, key); }
    e2e::InputPhase Aimed() const { return e2e::AimedClick(display, dir.path()); }
    e2e::InputPhase At(int x, int y) const { return e2e::ClickAt(display, x, y); }
    e2e::InputPhase PointAt(int x, int y) const { return e2e::PointerAt(display, x, y); }
    Picture Load(const std::string& name) const { return e2e::LoadShot(dir.path(), name); }

    // Shot(name) takes a screenshot and waits until it is written (demosteps::kShotScript);
    // Look(name, p) writes the camera and the world point p into "<name>.txt" first, for Projected.
    // PointAtSpots(k, spots) rests the pointer on each spot ({name, point}) in turn, by the phases
    // k, k + 1, ... (AimedPointer), and looks at it with the pointer there.
    static constexpr const char* kLookScript = R"LUA(
function Look(name, p)
    local e, d = CameraPos(), CameraDir()
    writeto(name .. ".txt")
    write(e.x .. " " .. e.y .. " " .. e.z .. " " .. d.x .. " " .. d.y .. " " .. d.z .. " " .. p.x .. " " .. p.y .. " " .. p.z .. "\n")
    writeto()
    Shot(name)
end
function PointAtSpots(k, spots)
    for _, spot in spots do
        AimAtPoint(spot[2])
        Input(k, function() return 1 end)
        k = k + 1
        WaitDrawn(5)
        Look(spot[1], spot[2])
    end
end
)LUA";

    // Where the world point of Look(name, p), raised by `above`, lies in the 320 x 240 window.
    bool Projected(const std::string& name, int* x, int* y, float above = 0.0f) const
    {
        std::istringstream in(testutil::ReadFile(dir / (name + ".txt")));
        Vector3 eye, view, point;
        in >> eye.x >> eye.y >> eye.z >> view.x >> view.y >> view.z >> point.x >> point.y >> point.z;
        if (!in) return false;
        e2e::ProjectThroughCamera(eye, view, 320, 240, point + Vector3(0.0f, above, 0.0f), x, y);
        return true;
    }

    // The pointer's marks: the red bar of "stop", the green of "go", the gold of "select" (an
    // item to take, someone to talk to).
    enum class Mark { kStop, kGo, kSelect };
    // In the shot of each spot (Look(name, p) with the pointer resting on p), the pointer's mark
    // beside the arrow is the one the spot names, in its colour; none of the others shows.
    void ExpectPointerMarks(std::initializer_list<std::pair<const char*, Mark>> spots) const;

    std::string log;
};

int Channel(std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xff); }
bool Black(std::uint32_t c) { return Channel(c, 16) + Channel(c, 8) + Channel(c, 0) < 24; }

// The pointer's mark beside the arrow whose tip is at (x, y) (the pointer's picture at half size):
// its pixels of the red of "stop", of the green of "go" and of the gold of "select", never the
// meadow's grass (0x4A943E, darker in shade).
struct PointerMark {
    int reds = 0, greens = 0, golds = 0;
};
PointerMark PointerMarkAt(const Picture& p, int x, int y)
{
    const auto red = [](std::uint32_t c) { return Channel(c, 16) > 150 && Channel(c, 8) < 90 && Channel(c, 0) < 90; };
    const auto green = [](std::uint32_t c) { return Channel(c, 8) > 120 && Channel(c, 16) < 55 && Channel(c, 0) < 90; };
    const auto gold = [](std::uint32_t c) {
        return Channel(c, 16) > 200 && Channel(c, 8) > 150 && Channel(c, 0) < 100;
    };
    return {CountIn(p, x + 8, y + 1, x + 16, y + 9, red), CountIn(p, x + 8, y + 1, x + 16, y + 9, green),
            CountIn(p, x + 8, y + 1, x + 16, y + 9, gold)};
}

void FirstLook::ExpectPointerMarks(std::initializer_list<std::pair<const char*, Mark>> spots) const
{
    for (const auto& [name, want] : spots) {
        int x = 0, y = 0;
        ASSERT_TRUE(Projected(name, &x, &y)) << name;
        ASSERT_TRUE(x >= 0 && x < 300 && y >= 0 && y < 230) << name << " off the window at " << x << " " << y;
        const PointerMark mark = PointerMarkAt(Load(name), x, y);
        const std::pair<Mark, int> counts[] = {
            {Mark::kStop, mark.reds}, {Mark::kGo, mark.greens}, {Mark::kSelect, mark.golds}};
        for (const auto& [kind, count] : counts) {
            if (kind == want)
                EXPECT_GT(count, 5) << name << " at " << x << " " << y;
            else
                EXPECT_EQ(count, 0) << name << " at " << x << " " << y;
        }
    }
}

TEST_F(FirstLook, TheIntroMovieIsCentredInTheWindowAndWhole)
{
    // A click on NEW GAME plays the intro (320 x 160, the shape of its 640 x 320 band): in the
    // 320 x 240 window it fills the width, centred between black bands above and below, wherever
    // the window stands on the screen. The window's own pixels are read while it plays.
    Picture movie;
    const std::string result =
        Play(R"LUA(
function Driver()
    WaitDrawn(2)
    Rec("in game " .. A(Input(1, function() return shell.inGame end, 3000)))
    Finish()
end
)LUA",
             {[this, &movie](const std::string& window) {
                 EXPECT_TRUE(display.LeftClick(window, kMenuX, kNewGameY));
                 std::string why;
                 for (int i = 0; i < 300; ++i) {
                     Picture p;
                     // The movie plays when the window is black at its top
                     // (the menu is gone) and lit in its middle.
                     const auto lit = [](std::uint32_t c) { return !Black(c); };
                     if (e2e::GrabWindow(display, window, &p, &why) && p.width == 320 && p.height == 240 &&
                         CountIn(p, 0, 0, 320, 20, lit) == 0 && CountIn(p, 150, 110, 170, 130, lit) > 300) {
                         movie = p;
                         break;
                     }
                     std::this_thread::sleep_for(std::chrono::milliseconds(50));
                 }
                 EXPECT_EQ(movie.width, 320) << why;
             }});
    EXPECT_EQ(result, "in game 1;") << log;
    ASSERT_EQ(movie.width, 320);
    const auto lit = [](std::uint32_t c) { return !Black(c); };
    EXPECT_EQ(CountIn(movie, 0, 0, 320, 38, lit), 0) << "black above the movie";
    EXPECT_EQ(CountIn(movie, 0, 202, 320, 240, lit), 0) << "black below the movie";
    // The movie's sky reaches both sides of the window.
    EXPECT_GT(CountIn(movie, 0, 50, 6, 150, lit), 6 * 100 * 9 / 10) << "the movie's left edge";
    EXPECT_GT(CountIn(movie, 314, 50, 320, 150, lit), 6 * 100 * 9 / 10) << "the movie's right edge";
}

TEST_F(FirstLook, WhileTheShellsWindowsAreOpenTheGamesKeysDoNothing)
{
    // In a game, Esc opens the menu and LOAD GAME its list of saves: the keys of the HUD (i, c,
    // h, q, m) and F5 open nothing and save nothing while they are open. BACK and Esc return to
    // the game, where "i" opens the inventory again.
    const std::string result = Play(R"LUA(
function Anything()
    return HeroGUIVis("inv") or HeroGUIVis("char") or HeroGUIVis("hiTech") or GUIVisible("tasks") == 1 or
           GUIVisible("world_map") == 1 or getn(GetFilesList(GetSaveDir() .. "*.sav")) > 0
end
function Driver()
    NewGame()
    Rec("menu " .. A(Input(1, function() return shell.menuOpen end, 400)))
    Rec("list " .. A(Input(2, function() return GUIVisible("load_menu") == 1 end, 400)))
    for k = 3, 8 do
        Input(k, function() return 1 end)
        WaitDrawn(10)
    end
    Rec("opened " .. A(Anything()))
    Rec("back " .. A(Input(9, function() return GUIVisible("main_menu") == 1 end, 400)))
    Rec("keys " .. A(Input(10, function() return not shell.menuOpen end, 400)))
    Rec("game " .. A(Input(11, function() return HeroGUIVis("inv") end, 400)))
    Finish()
end
)LUA",
                                    {Key("Escape"), At(kMenuX, kLoadGameY), Key("i"), Key("c"), Key("h"), Key("q"),
                                     Key("m"), Key("F5"), At(kBackX, kBackY), Key("Escape"), Key("i")});
    EXPECT_EQ(result, "menu 1;list 1;opened nil;back 1;keys 1;game 1;") << log;
}

TEST_F(FirstLook, SavesTellThemselvesApartAndASavesPictureIsTheGame)
{
    // Two quick saves (F5) in one breath and a save from the menu's SAVE GAME, then the gate to
    // the ruins and the save the game makes by itself on arrival: the list of saves shows four
    // titles, each its own, the automatic one with its place. The picture of the save made from
    // the menu shows the game without the menu over it.
    const std::string result = Play(R"LUA(
function Saved() return shell.message == "GAME SAVED" end
function Driver()
    NewGame()
    shell.message = nil
    Rec("quick " .. A(Input(1, Saved, 400)))
    shell.message = nil
    Rec("quick " .. A(Input(2, Saved, 400)))
    Rec("menu " .. A(Input(3, function() return shell.menuOpen end, 400)))
    shell.message = nil
    Rec("menu save " .. A(Input(4, Saved, 400)))
    Walk(-20, -140, 280, -100, 350, -100)
    WaitFor(function() return TrnName() == "ruins" and getn(GetFilesList(GetSaveDir() .. "auto_save.sav")) > 0 end, 3000)
    ShellOpenMenu()
    ShellOpenLoad()
    for i = 1, 4 do
        local save = shell.saves[i] or { file = "none", text = "" }
        local _, _, file = strfind(save.file, "([^\\]+)$")
        writeto("title_" .. i .. ".txt") write(file .. "\n" .. save.text .. "\n") writeto()
    end
    Finish()
end
)LUA",
                                    {Key("F5"), Key("F5"), Key("Escape"), At(kMenuX, kSaveGameY)});
    EXPECT_EQ(result, "quick 1;quick 1;menu 1;menu save 1;") << log;
    std::set<std::string> titles;
    std::string menuSave;
    for (int i = 1; i <= 4; ++i) {
        std::istringstream in(testutil::ReadFile(dir / ("title_" + std::to_string(i) + ".txt")));
        std::string file, title;
        std::getline(in, file);
        std::getline(in, title);
        SCOPED_TRACE(file + ": " + title);
        ASSERT_FALSE(title.empty());
        titles.insert(title);
        if (file == "auto_save.sav") {
            EXPECT_EQ(title.rfind("AUTO SAVE RUINS ", 0), 0u);
        } else if (title.rfind("QUICK SAVE ", 0) != 0) {
            EXPECT_EQ(title.rfind("MEADOW ", 0), 0u);
            menuSave = file.substr(0, file.size() - 4);
        }
    }
    EXPECT_EQ(titles.size(), 4u) << "no two saves read alike";
    ASSERT_FALSE(menuSave.empty());
    // The menu's window and buttons (data\gui\menu_shell.guigen) are nowhere in the picture.
    Picture picture;
    ASSERT_TRUE(e2e::DecodeTga(
        testutil::ReadFile(dir / "share" / "kesh" / "save" / "user_0" / (menuSave + "_image.tga")), &picture));
    const auto menu = [](std::uint32_t c) {
        return e2e::NearColour(c, 0x181e34, 4) || e2e::NearColour(c, 0x3e4e78, 4) || e2e::NearColour(c, 0x6e3a3a, 4);
    };
    EXPECT_LT(CountIn(picture, 0, 0, picture.width, picture.height, menu), picture.width * picture.height / 200);
}

TEST_F(FirstLook, AnItemsTooltipStandsByThePointerOnABackdropAlsoForAnEquippedItemAndTheHerosBlade)
{
    // A new hero fights with his own blade, no item: with the inventory open, the weapon hand
    // shows the blade's picture and the pointer on it tells the blade's tooltip. The saber bought
    // goes into the hero's weapon hand. With the inventory open and the pointer on it, its
    // tooltip stands below and beside the pointer on its dark backdrop, the name and the damage in
    // letters of at least four rows of pixels in this small window (the game's font shown at a
    // quarter of a 1024 x 768 screen's size).
    const std::string result = Play(R"LUA(
function Driver()
    NewGame()
    Input(1, function() return HeroGUIVis("inv") end, 300)
    Input(2, function() return 1 end)
    WaitDrawn(5)
    Shot("blade")
    Input(3, function() return not HeroGUIVis("inv") end, 300)
    local k = DemoTalkToTrader(4)
    k = DemoBuyFromTrader(k, "saber")
    Rec("bought " .. A(demo.bought))
    Input(k, function() return not HeroGUIVis("inv") end, 300)
    Input(k + 1, function() return HeroGUIVis("inv") end, 300)
    Input(k + 2, function() return 1 end)
    WaitDrawn(5)
    Shot("tooltip")
    Finish()
end
)LUA",
                                    demosteps::Concat({{Key("i"), PointAt(kWeaponHandX, kWeaponHandY), Key("i")},
                                                       demosteps::TalkToTraderInput(display, dir.path()),
                                                       demosteps::BuyFromTraderInput(display, 0, 0),
                                                       {Key("i"), Key("i"), PointAt(kWeaponHandX, kWeaponHandY)}}));
    EXPECT_EQ(result, "bought 1;") << log;
    for (const char* shot : {"blade", "tooltip"}) {
        SCOPED_TRACE(shot);
        const Picture p = Load(shot);
        // The backdrop: right of and below the pointer's tip, within a few pixels of it (the
        // window is placed left of the pointer where the screen ends on the right).
        const auto backdrop = [](std::uint32_t c) { return e2e::NearColour(c, kTooltipColour, 6); };
        const int right =
            CountIn(p, kWeaponHandX + 4, kWeaponHandY + 8, kWeaponHandX + 60, kWeaponHandY + 30, backdrop);
        const int left = CountIn(p, kWeaponHandX - 60, kWeaponHandY + 8, kWeaponHandX - 2, kWeaponHandY + 30, backdrop);
        EXPECT_GT(std::max(right, left), 200) << "the backdrop by the pointer";
        // The letters: light rows of pixels inside the backdrop's rows.
        int rows = 0;
        for (int y = kWeaponHandY + 6; y < kWeaponHandY + 40; ++y) {
            int light = 0;
            for (int x = kWeaponHandX - 70; x < kWeaponHandX + 70; ++x)
                if (x >= 0 && x < p.width && y < p.height && Channel(p.At(x, y), 16) > 150 &&
                    Channel(p.At(x, y), 8) > 150)
                    ++light;
            rows += light > 2 ? 1 : 0;
        }
        EXPECT_GE(rows, 8) << "two lines of letters, each at least four rows high";
    }
}

TEST_F(FirstLook, AnEnemysLifeBarShowsInAFightAndItsNameByThePointer)
{
    // A click on the raider a few steps from the hero starts the fight: the hero goes for him.
    // With the pointer moved to a corner and no key held, the raider's life bar shows over him
    // while the hero is on his way (the picture is taken before the first blow).
    // The hero stopped, the pointer on the raider names him in the tooltip beside it. The
    // characters' minds are off, so that the raider stays where he was put.
    const std::string result = Play(R"LUA(
function Driver()
    NewGame()
    local hero = TraceActor()
    Walk(-100, 100)
    Cheat("ai off")
    local h = go(hero, "pos")
    go("raider", "placePos", {x = h.x + 40, y = h.y, z = h.z - 220})
    DemoAtRest("raider")
    Aim("raider")
    local function Going()
        local p = go(%hero, "pos")
        return (p.x - %h.x) * (p.x - %h.x) + (p.z - %h.z) * (p.z - %h.z) > 100
    end
    Rec("fight " .. A(Input(1, Going, 900)))
    Input(2, function() return 1 end)
    WaitDrawn(1)
    Look("fight", go("raider", "boxMiddle", 0.85))
    Rec("alive " .. A(go("raider", "isAlive")))
    go(hero, "stop")
    DemoAimMiddle("raider")
    Input(3, function() return 1 end)
    WaitDrawn(5)
    Look("named", go("raider", "boxMiddle", 0.5))
    Finish()
end
)LUA",
                                    {Aimed(), PointAt(4, 236), e2e::AimedPointer(display, dir.path())});
    EXPECT_EQ(result, "fight 1;alive 1;") << log;
    int x = 0, y = 0;
    ASSERT_TRUE(Projected("fight", &x, &y));
    // The bar's filled part (0xEEDD99, shaded by the bar's picture) around its anchor.
    const auto bar = [](std::uint32_t c) {
        return Channel(c, 16) > 170 && Channel(c, 8) > 150 && Channel(c, 16) > Channel(c, 0) + 40;
    };
    EXPECT_GT(CountIn(Load("fight"), x - 10, y - 5, x + 10, y + 4, bar), 4) << "the bar over the raider";
    ASSERT_TRUE(Projected("named", &x, &y));
    const auto backdrop = [](std::uint32_t c) { return e2e::NearColour(c, kTooltipColour, 6); };
    EXPECT_GT(CountIn(Load("named"), x - 60, y, x + 60, y + 40, backdrop), 100) << "the tooltip by the pointer";
}

TEST_F(FirstLook, TheChestAndTheMineHaveTheShapesOfAChestAndATrap)
{
    // The strongbox: a brown box under a darker lid with a brass handle; the snare: a flat iron
    // plate with a red trigger. Their colours show where they stand.
    const std::string result = Play(R"LUA(
function Driver()
    NewGame()
    Cheat("ai off")
    local hero = TraceActor()
    local box = go("strongbox", "pos")
    go(hero, "placePos", {x = box.x + 80, y = 0, z = box.z - 60})
    RestingCamera()
    Look("chest", go("strongbox", "boxMiddle", 0.5))
    local mine = go("snare", "pos")
    go(hero, "placePos", {x = mine.x + 120, y = 0, z = mine.z + 100})
    RestingCamera()
    Look("mine", go("snare", "boxMiddle", 0.5))
    Finish()
end
)LUA",
                                    {});
    EXPECT_EQ(result, "") << log;
    int x = 0, y = 0;
    ASSERT_TRUE(Projected("chest", &x, &y));
    const auto brass = [](std::uint32_t c) { return e2e::NearColour(c, 0xd6b248, 40); };
    const auto lid = [](std::uint32_t c) { return e2e::NearColour(c, 0x603c1e, 30); };
    const Picture chest = Load("chest");
    EXPECT_GT(CountIn(chest, x - 20, y - 20, x + 20, y + 20, brass), 0) << "the chest's handle";
    EXPECT_GT(CountIn(chest, x - 20, y - 20, x + 20, y + 20, lid), 10) << "the chest's lid";
    ASSERT_TRUE(Projected("mine", &x, &y));
    const auto trigger = [](std::uint32_t c) { return e2e::NearColour(c, 0xcc2824, 50); };
    EXPECT_GT(CountIn(Load("mine"), x - 20, y - 20, x + 20, y + 20, trigger), 0) << "the mine's trigger";
}

TEST_F(FirstLook, ThePondCannotBeWalkedInto)
{
    // From the pond's east shore a click on the middle of its water walks the hero to its bank at
    // most: he never stands in the water (the pond's cells lie west of x -100, between z 150 and
    // 400). Sent into it by a walk order, he stays out too.
    const std::string result = Play(R"LUA(
function InWater(p, x0, z0, x1, z1) return p.x > x0 and p.x < x1 and p.z > z0 and p.z < z1 end
function Driver()
    NewGame()
    local hero = TraceActor()
    Walk(-60, 0, -40, 270)
    AimAtPoint({x = -225, y = -50, z = 275})
    Input(1, function() return 1 end)
    WaitDrawn(10)
    WaitFor(function() return not go(%hero, "isMoving") end, 600)
    Rec("clicked in pond " .. A(InWater(go(hero, "pos"), -350, 150, -100, 400)))
    -- Sent into the water by the script's own order, he stays out too.
    go(hero, "walk", {x = -225, y = 0, z = 275})
    WaitDrawn(10)
    WaitFor(function() return not go(%hero, "isMoving") end, 600)
    Rec("sent in pond " .. A(InWater(go(hero, "pos"), -350, 150, -100, 400)))
    Finish()
end
)LUA",
                                    {Aimed()});
    EXPECT_EQ(result, "clicked in pond nil;sent in pond nil;") << log;
}

TEST_F(FirstLook, ThePointerShowsStopOverABankTheHeroCannotClimbAndGoOverTheMeadow)
{
    // The bank that closes the meadow in to the south is grass like the meadow, too steep to
    // climb. With the camera turned by twelve wheel notches to face it from the hero's side, the
    // pointer on the bank shows the red mark of "stop", on the meadow before it the green one of
    // "go"; each mark stands right of the arrow's tip (the pointer's picture at half size).
    const std::string result = Play(R"LUA(
function Facing() local d = CameraDir() local n = sqrt(d.x * d.x + d.z * d.z) return {x = d.x / n, z = d.z / n} end
function Turned(from) local d = Facing() return d.x * from.x + d.z * from.z < 0.985 end
function Driver()
    NewGame()
    Cheat("ai off")
    Walk(-100, 0, 0, 250)
    for i = 1, 12 do
        RestingCamera()
        local before = Facing()
        Rec("turned " .. A(Input(i, function() return Turned(%before) end, 300)))
    end
    Rec("facing south " .. A(Facing().z > 0.8))
    PointAtSpots(13, {{"bank", {x = 0, y = 75, z = 460}}, {"meadow", {x = 60, y = 0, z = 320}}})
    Finish()
end
)LUA",
                                    [this] {
                                        std::vector<e2e::InputPhase> phases;
                                        for (int i = 0; i < 12; ++i)
                                            phases.push_back(e2e::WheelAt(display, 160, 150, 5));
                                        phases.push_back(e2e::AimedPointer(display, dir.path()));
                                        phases.push_back(e2e::AimedPointer(display, dir.path()));
                                        return phases;
                                    }());
    std::string turns;
    for (int i = 0; i < 12; ++i) turns += "turned 1;";
    EXPECT_EQ(result, turns + "facing south 1;") << log;
    ExpectPointerMarks({{"bank", Mark::kStop}, {"meadow", Mark::kGo}});
}

TEST_F(FirstLook, ThePointerShowsStopOverGroundAnotherCharacterStandsOnThatTheHeroCannotReach)
{
    // A copy of the trader stands on the high ground west of the meadow, which no one can climb
    // onto. It makes none of that ground walk area: the log tells of no walk area built again,
    // and with the camera looking west over the meadow's rim, the pointer beside him shows the
    // red mark of "stop", over the meadow the green one of "go".
    const fs::path dyn = dir / "data/locations/meadow/meadow.dyn";
    testutil::WriteFile(dyn, testutil::ReadFile(dyn) + "(obj \"data\\actors\\world\\trader.npc\"\n (id 40)\n"
                                                       " (pos -750.000 150.000 0.000)\n)\n");
    const std::string result = Play(R"LUA(
function Driver()
    NewGame()
    Cheat("ai off")
    Walk(-100, 0, -380, 0)
    -- Looking west, less steeply than the camera's own pitch: the high ground shows.
    CameraDir({x = -1, y = -0.36, z = 0})
    PointAtSpots(1, {{"high_ground", {x = -750, y = 150, z = 60}}, {"meadow", {x = -250, y = 0, z = 60}}})
    Finish()
end
)LUA",
                                    {e2e::AimedPointer(display, dir.path()), e2e::AimedPointer(display, dir.path())});
    EXPECT_EQ(result, "") << log;
    EXPECT_EQ(log.find("built again"), std::string::npos) << log;
    ExpectPointerMarks({{"high_ground", Mark::kStop}, {"meadow", Mark::kGo}});
}

TEST_F(FirstLook, ThePointerShowsTheGoldMarkALittleBesideASmallItemOnTheGround)
{
    // The raider's dagger lies four steps from the hero: with the pointer resting a little beside
    // it (10 to its side, at half its height) the pointer shows the gold mark of an item to take;
    // two steps further on, the green one of "go".
    const std::string result = Play(R"LUA(
function Driver()
    NewGame()
    Cheat("ai off")
    Walk(-100, 0)
    local p = go(TraceActor(), "pos")
    local dagger = CreateObject("data\\items\\world\\dagger.weapon")
    go(dagger, "placePos", {x = p.x + 150, y = p.y, z = p.z - 220})
    DemoAtRest(dagger)
    RestingCamera()
    local at = go(dagger, "boxMiddle", 0.5)
    PointAtSpots(1, {{"beside_dagger", {x = at.x + 10, y = at.y, z = at.z}}, {"past_dagger", {x = at.x + 100, y = 0, z = at.z}}})
    Finish()
end
)LUA",
                                    {e2e::AimedPointer(display, dir.path()), e2e::AimedPointer(display, dir.path())});
    EXPECT_EQ(result, "") << log;
    ExpectPointerMarks({{"beside_dagger", Mark::kSelect}, {"past_dagger", Mark::kGo}});
}

TEST_F(FirstLook, TheHeroStaysInViewWhicheverWayTheCameraTurnsAndOnEachArrival)
{
    // The camera is turned a whole round by the mouse wheel where the hero starts and again by
    // the trader, a notch at a time; then the hero goes to the ruins and comes back, twice. In
    // every shot his blue tunic shows where his chest is (a tree between him and the camera
    // fades) and no rock of the meadow's banks covers his legs (the camera sees him over the
    // bank it stands above when he arrives on the gate).
    const std::string result = Play(R"LUA(
function Facing() local d = CameraDir() local n = sqrt(d.x * d.x + d.z * d.z) return {x = d.x / n, z = d.z / n} end
function Turned(from) local d = Facing() return d.x * from.x + d.z * from.z < 0.985 end
-- The shot of the hero once the camera rests and what stands in its way has faded.
function Seen(name)
    RestingCamera()
    WaitDrawn(15)
    Look(name, go(TraceActor(), "pos"))
end
function Round(place, k)
    for i = 0, 23 do
        Seen(place .. "_" .. i)
        local before = Facing()
        Rec(place .. " turned " .. A(Input(k, function() return Turned(%before) end, 300)))
        k = k + 1
    end
    return k
end
function Arrived(name) return TrnName() == name and not world.arriving and not world.departing end
function Driver()
    NewGame()
    Cheat("ai off")
    local k = Round("start", 1)
    Walk(-200, -60)
    k = Round("trader", k)
    for trip = 1, 2 do
        Walk(-20, -140, 200, -100, 350, -100)
        WaitFor(function() return Arrived("ruins") end, 3000)
        local g = world.gates[TrnName()]
        Walk(g.x + 60, g.z + 120, g.x, g.z)
        WaitFor(function() return Arrived("meadow") end, 3000)
        Seen("arrival_" .. trip)
    end
    Finish()
end
)LUA",
                                    std::vector<e2e::InputPhase>(48, e2e::WheelAt(display, 160, 150, 5)));
    std::string turns;
    for (const char* place : {"start", "trader"})
        for (int i = 0; i < 24; ++i) turns += std::string(place) + " turned 1;";
    EXPECT_EQ(result, turns) << log;
    // The tunic, lit or in shade, also through a faded tree; the banks' rock.
    const auto tunic = [](std::uint32_t c) {
        return Channel(c, 16) < 80 && Channel(c, 0) > Channel(c, 16) + 40 && Channel(c, 0) > Channel(c, 8) + 10;
    };
    const auto rock = [](std::uint32_t c) {
        return Channel(c, 16) > 100 && Channel(c, 16) < 160 && Channel(c, 16) > Channel(c, 8) + 8 &&
               Channel(c, 8) > Channel(c, 0) + 8;
    };
    std::vector<std::string> shots{"arrival_1", "arrival_2"};
    for (const char* place : {"start", "trader"})
        for (int i = 0; i < 24; ++i) shots.push_back(std::string(place) + "_" + std::to_string(i));
    for (const std::string& name : shots) {
        int chestX = 0, chestY = 0, kneeX = 0, kneeY = 0;
        ASSERT_TRUE(Projected(name, &chestX, &chestY, 40.0f) && Projected(name, &kneeX, &kneeY, 12.0f)) << name;
        const Picture p = Load(name);
        EXPECT_GE(CountIn(p, chestX - 6, chestY - 6, chestX + 7, chestY + 7, tunic), 60) << name << ": his chest";
        EXPECT_EQ(CountIn(p, kneeX - 6, kneeY - 6, kneeX + 7, kneeY + 7, rock), 0) << name << ": his legs";
    }
}

TEST_F(FirstLook, TheGroundNeverEndsInTheSkyWhicheverWayTheCameraTurns)
{
    // At the meadow's gate, in its north-west corner and on its southern edge, then on the ruins'
    // gate and in their south-east corner, the camera is turned round the hero by the mouse
    // wheel, four notches (60 degrees) at a time, each in a frame of its own as a hand turns a
    // wheel: no shot shows the sky's colour below the key bar.
    const std::string result = Play(
        R"LUA(
function Turns(place, first)
    for i = 0, 6 do
        RestingCamera()
        Shot(place .. "_" .. i)
        Input(first + i, function() return 1 end)
        WaitDrawn(3)
    end
    return first + 7
end
function Driver()
    NewGame()
    Cheat("ai off")
    local k = 1
    Walk(-20, -140, 240, -100)
    k = Turns("meadow_gate", k)
    Walk(-100, -100, -300, -300)
    k = Turns("meadow_corner", k)
    Walk(-100, 0, 0, 380)
    k = Turns("meadow_south", k)
    Walk(0, 0, 240, -100, 350, -100)
    WaitFor(function() return TrnName() == "ruins" and not world.arriving end, 3000)
    k = Turns("ruins_gate", k)
    Walk(0, 0, 280, 380)
    k = Turns("ruins_corner", k)
    Finish()
end
)LUA",
        [this] {
            std::vector<e2e::InputPhase> turns;
            for (int i = 0; i < 35; ++i) {
                turns.push_back([this](const std::string& window) {
                    EXPECT_TRUE(display.XdoTool({"mousemove", "--window", window,  "160",   "150",   "click", "4",
                                                 "sleep",     "0.15",     "click", "4",     "sleep", "0.15",  "click",
                                                 "4",         "sleep",    "0.15",  "click", "4",     "sleep", "0.15"}));
                });
            }
            return turns;
        }());
    EXPECT_EQ(result, "") << log;
    for (const char* place : {"meadow_gate", "meadow_corner", "meadow_south", "ruins_gate", "ruins_corner"})
        for (int i = 0; i < 7; ++i) {
            const std::string name = std::string(place) + "_" + std::to_string(i);
            const int sky = CountIn(Load(name), 0, 20, 296, 240, [](std::uint32_t c) {
                return std::any_of(std::begin(kSkies), std::end(kSkies),
                                   [c](std::uint32_t s) { return e2e::NearColour(c, s, 3); });
            });
            EXPECT_LT(sky, 60) << name;
        }
}

} // namespace demofirstlook
