// End to end: every kind of request that changes the game, asked from every moment the engine's
// work gives the scripts, alone and followed by a second request, in the real game program on the
// demo's world. The kinds: a new game, a load, an end, TerrainLoad, TerrainReLoad,
// CreateNewLocation, TrnMngrFree, a travel, a save, removing the hero and removing the caller. The
// moments: the scripts' own turn (a task), a busy hook (the trader's mouse click, fired by go()), a
// hook a load runs (the gate's onUpdateActive while its location is restored), a hook a travel's
// arrival runs (the arrival gate's onOut), and a hook run while the queue runs a batch (the same
// gate hook, in a load asked together with a travel that waits behind it). The game that results
// is the last one asked, with its hero and camera; a save holds the game as it was when asked
// (after the requests asked before it) and loads back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SeamsScene.h"
#include "TestUtil.h"

namespace requesttable {

// Where a game is and whose hero it has, as kGames' Where() says it, and the location left loaded
// with a hero of its own that its camera still follows (a location loaded beside it does not
// carry the hero).
struct Place {
    std::string location; // "meadow", "ruins" or "nil" (no location)
    std::string life;     // "fresh", "hurt", "saved" or "none"
    std::string keptIn = std::string();
    std::string keptLife = std::string();
    std::string Text() const { return "in " + location + " hero " + life; }
};

const Place kNoGame{"nil", "none"};

// A moment: the game the requests are asked in, once the work that runs the hook is over (the
// game the case's own setup asked for), the location the second request's travel leads to (the
// other one than where the game is when it is asked), and whether there is a hero to remove when
// the hook runs (a location being restored has none yet).
struct Moment {
    const char* name;
    Place base;
    std::string travelTo;
    bool heroWhenAsked;
};

const Moment kMoments[] = {
    {"turn", {"meadow", "hurt"}, "ruins", true},
    {"busy", {"meadow", "hurt"}, "ruins", true},
    {"load", {"meadow", "saved"}, "ruins", false},
    {"arrival", {"ruins", "hurt"}, "meadow", true},
    // The load asked with the travel behind it: the hook runs in the meadow the load restores, and
    // what it asks comes after the travel to the ruins.
    {"batch", {"ruins", "saved"}, "ruins", false},
};

const char* const kKinds[] = {"start",       "load",   "end",  "TerrainLoad", "TerrainReLoad", "CreateNewLocation",
                              "TrnMngrFree", "travel", "save", "hero",        "caller"};

// A travel: to a location the game is not in, carrying its hero. Its camera follows the hero only
// where the location follows none of its own; a location read from its file brings its own (the
// meadow's hero, none in the ruins).
Place Travelled(const Place& from, const std::string& to)
{
    if (from.location == to) return from;
    if (from.keptIn == to) return Place{to, from.keptLife};
    if (from.location == "nil") return Place{to, to == "meadow" ? "fresh" : "none"};
    return Place{to, from.life};
}

// The game one request of the kind gives, asked in the game given.
Place After(const std::string& kind, const Place& game, const Moment& moment)
{
    // A location loaded beside the one played keeps that one, with its hero.
    if (kind == "TerrainLoad" || kind == "CreateNewLocation") return Place{"meadow", "fresh", game.location, game.life};
    if (kind == "start" || kind == "TerrainReLoad") return Place{"meadow", "fresh"};
    if (kind == "load") return Place{"meadow", "saved"};
    if (kind == "end" || kind == "TrnMngrFree") return kNoGame;
    if (kind == "travel") return Travelled(game, moment.travelTo);
    if (kind == "hero") return moment.heroWhenAsked ? Place{game.location, "none"} : game;
    return game; // a save, the caller removed
}

struct Case {
    std::string name;
    std::vector<std::string> kinds;
    std::string answers; // what the load or the save answered
    Place result;
    std::string back; // the game the save loads back as (a save only)
    // What the case records.
    std::string Line(const Moment& moment) const
    {
        return std::string(moment.name) + " " + name + ": " + answers + result.Text() +
               (back.empty() ? "" : " back " + back);
    }
};

// The cases of a moment, with the second request (a travel) or without.
std::vector<Case> Cases(const Moment& moment, bool second)
{
    std::vector<Case> cases;
    for (const std::string kind : kKinds) {
        Case c;
        c.kinds = {kind};
        if (second) c.kinds.push_back("travel");
        c.name = kind + (second ? " travel" : "");
        c.result = After(kind, moment.base, moment);
        if (second) c.result = Travelled(c.result, moment.travelTo);
        if (kind == "load" || kind == "save") c.answers = kind + " 1 ";
        if (kind == "save") c.back = moment.base.Text();
        cases.push_back(c);
    }
    return cases;
}

// The cases as a Lua table: {name =, kinds = {...}, expect =, back =}.
std::string LuaCases(const Moment& moment, bool second)
{
    std::string lua = "moment = \"" + std::string(moment.name) + "\"\ncases = {\n";
    for (const Case& c : Cases(moment, second)) {
        lua += "    {name = \"" + c.name + "\", kinds = {";
        for (const std::string& kind : c.kinds) lua += "\"" + kind + "\", ";
        lua += "}, expect = \"" + c.result.Text() + "\"";
        if (!c.back.empty()) lua += ", back = \"" + c.back + "\"";
        lua += "},\n";
    }
    return lua + "}\n";
}

// The gate hook the load and batch moments arm, defined before the game's first location is in.
const std::string kEarly = "function GateHook() if onGate then local f = onGate onGate = nil f() end end\n";

// The requests, the moments and the walk over the cases.
const std::string kTable = R"LUA(
TABLE = "table.sav"
function Ask(kind)
    if kind == "start" then StartGame(MEADOW)
    elseif kind == "load" then answers = answers .. "load " .. S(LoadGame(TABLE)) .. " "
    elseif kind == "end" then EndGame(1)
    elseif kind == "TerrainLoad" then TerrainLoad(MEADOW)
    elseif kind == "TerrainReLoad" then TerrainReLoad(MEADOW)
    elseif kind == "CreateNewLocation" then CreateNewLocation(MEADOW)
    elseif kind == "TrnMngrFree" then TrnMngrFree()
    elseif kind == "travel" then _Teleport(Other(TrnName()), "nowhere")
    elseif kind == "save" then answers = answers .. "save " .. S(SaveGame("asked", saveName)) .. " "
    elseif kind == "hero" then if Hero() then RemoveObject(Hero()) end
    elseif kind == "caller" then removeCaller()
    end
end
-- What a case asks in its moment: its request, then the second one (asked counts them, also when
-- the first removed its caller).
function AskAll()
    while asked < getn(asking) do
        asked = asked + 1
        Ask(asking[asked])
    end
end
function Asker() AskAll() EndTask() end
function GateModel()
    for id = 1, 256 do
        local name = TrnObjName(id)
        if name and strsub(name, 1, 8) == "tel_gate" then return id end
    end
end
function RemoveGate() RemoveModel(GateModel()) end
function AskBatch() onGate = AskAll LoadGame(TABLE) _Teleport(RUINS, "nowhere") end
-- Each moment arms what makes the engine call the scripts there and sets it off.
moments = {
    -- A task of its own asks; its caller is the task, and what it has not asked when it is
    -- removed the driver asks.
    turn = function(kinds)
        asking = kinds
        removeCaller = function() RemoveTask() end
        CreateTask("Asker")
        Until(function() return not FindTask("Asker") end, 300)
        AskAll()
    end,
    busy = function(kinds)
        asking = kinds
        removeCaller = function() RemoveObject(Actor("trader")) end
        go(Actor("trader"), "evOnMouseClick", "AskAll")
        go(Actor("trader"), "onMouseClick")
    end,
    load = function(kinds)
        asking = kinds
        removeCaller = RemoveGate
        onGate = AskAll
        LoadGame(TABLE)
    end,
    arrival = function(kinds)
        asking = kinds
        local original = WorldGateOut
        WorldGateOut = function(model, actor)
            %original(model, actor)
            WorldGateOut = %original
            removeCaller = function() RemoveModel(%model) end
            AskAll()
        end
        Depart()
    end,
    batch = function(kinds)
        asking = kinds
        removeCaller = RemoveGate
        go(Actor("trader"), "evOnMouseClick", "AskBatch")
        go(Actor("trader"), "onMouseClick")
    end,
}
function Driver()
    Frames(3)
    saved = Hurt(40)
    SaveGame("table", TABLE)
    for i = 1, getn(cases) do
        local c = cases[i]
        NewGame()
        Until(function() return Life() == "fresh" end, 300)
        Frames(2)
        hurt = Hurt(100)
        answers, asked = "", 0
        saveName = "asked" .. i .. ".sav"
        moments[moment](c.kinds)
        Until(function() return asked == getn(%c.kinds) and Where() == %c.expect end, 900)
        -- Nothing asked comes later and changes it.
        Frames(5)
        local line = moment .. " " .. c.name .. ": " .. answers .. Where()
        if c.back then
            Until(function() return Saved(saveName) end, 300)
            LoadGame(saveName)
            Until(function() return Where() == %c.back end, 300)
            line = line .. " back " .. Where()
        end
        onGate = nil
        Rec(line)
    end
    Finish()
end
CreateTask("Driver")
)LUA";

} // namespace requesttable

using seamsgame::SeamsGame;

class RequestTable : public SeamsGame {
protected:
    // Every kind of request asked in the moment; what each case recorded against what it should.
    void Walk(const char* moment, bool second)
    {
        testutil::WriteFile(dir / "data/objects/world/gate.def",
                            testutil::ReadFile(dir / "data/objects/world/gate.def") +
                                "(onUpdateActive \"GateHook\")\n");
        const requesttable::Moment* found = nullptr;
        for (const requesttable::Moment& m : requesttable::kMoments)
            if (std::string(m.name) == moment) found = &m;
        ASSERT_NE(found, nullptr);
        const std::string result = Play(
            seamsgame::kGames + requesttable::LuaCases(*found, second) + requesttable::kTable, requesttable::kEarly);
        std::string expected;
        for (const requesttable::Case& c : requesttable::Cases(*found, second)) expected += c.Line(*found) + ";";
        EXPECT_EQ(result, expected);
    }
};

TEST_F(RequestTable, AskedInTheScriptsTurn) { Walk("turn", false); }
TEST_F(RequestTable, AskedInTheScriptsTurnAndFollowed) { Walk("turn", true); }
TEST_F(RequestTable, AskedInABusyHook) { Walk("busy", false); }
TEST_F(RequestTable, AskedInABusyHookAndFollowed) { Walk("busy", true); }
TEST_F(RequestTable, AskedInAHookALoadRuns) { Walk("load", false); }
TEST_F(RequestTable, AskedInAHookALoadRunsAndFollowed) { Walk("load", true); }
TEST_F(RequestTable, AskedInATravelsArrivalHook) { Walk("arrival", false); }
TEST_F(RequestTable, AskedInATravelsArrivalHookAndFollowed) { Walk("arrival", true); }
TEST_F(RequestTable, AskedWhileTheQueueRunsABatch) { Walk("batch", false); }
TEST_F(RequestTable, AskedWhileTheQueueRunsABatchAndFollowed) { Walk("batch", true); }
