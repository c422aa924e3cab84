// End to end: developer objects made by a script in the real game program, headless. A first run
// makes one of every kind with CreateDevObj, places each and gives it settings of its own, and
// saves the location; a second run loads the saved location, lists what it finds through the
// script functions and saves it again. Every object must be in the first save, listed by the
// second run, and saved again at the same place with the same settings.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "GameRunner.h"
#include "TestUtil.h"
#include "scene/MdlMesh.h"
#include "tools/location/LocationGenerator.h"

namespace {

namespace fs = std::filesystem;
using e2e::RunGame;
using e2e::RunResult;

// A developer model's entry of a saved location: its class, place, scale and the lines of its
// "devObj" block other than the id (which the location hands out anew on every load).
struct DevEntry {
    std::string className;
    std::string position;
    std::string scale;
    std::string keys;
};

std::string Trim(const std::string& s)
{
    const std::size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a);
}

// The value text of a property line " (key value)".
std::string ValueOf(const std::string& line, const char* key)
{
    const std::string t = Trim(line);
    const std::string head = std::string("(") + key + " ";
    if (t.rfind(head, 0) != 0 || t.back() != ')') return {};
    return t.substr(head.size(), t.size() - head.size() - 1);
}

// The developer models of a saved ".trn" text by name.
std::map<std::string, DevEntry> DevEntries(const std::string& text)
{
    std::map<std::string, DevEntry> out;
    std::istringstream in(text);
    std::string line, name;
    DevEntry entry;
    bool inEntry = false, inBlock = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back(); // location files end lines with CR LF
        if (line.rfind("(obj DEV_MODEL", 0) == 0) {
            inEntry = true;
            inBlock = false;
            name.clear();
            entry = DevEntry();
        } else if (!inEntry) {
            continue;
        } else if (line == ")") {
            out[name] = entry;
            inEntry = false;
        } else if (line.rfind(" (devObj ", 0) == 0) {
            entry.className = line.substr(9);
            inBlock = true;
        } else if (inBlock && line == " )") {
            inBlock = false;
        } else if (inBlock) {
            if (ValueOf(line, "id").empty()) entry.keys += Trim(line) + "\n";
        } else if (const std::string v = ValueOf(line, "_name"); !v.empty()) {
            name = v.size() >= 2 && v.front() == '"' ? v.substr(1, v.size() - 2) : v;
        } else if (const std::string p = ValueOf(line, "pos"); !p.empty()) {
            entry.position = p;
        } else if (const std::string s = ValueOf(line, "scale"); !s.empty()) {
            entry.scale = s;
        }
    }
    return out;
}

class DeveloperObjects : public e2e::GameDirectory {
protected:
    void SetUp() override
    {
        GameDirectory::SetUp();
        LocationDescription d;
        d.path = "data\\locations\\dev\\dev.trn";
        d.width = 8;
        d.height = 8;
        d.name = "dev";
        GeneratedTexture grass;
        grass.name = "data\\locations\\dev\\grass";
        d.textures.push_back(grass);
        std::string error;
        ASSERT_TRUE(WriteGeneratedLocation(d, dir.str(), &error)) << error;
        // The marker the objects show, and the files of the kinds that read one.
        testutil::WriteFile(dir / "data/dev/marker.mdl",
                            WriteMdl2({MakeBoxSubMesh("marker", Vector3(-1, 0, -1), Vector3(1, 2, 1))}));
        const std::uint8_t orange[3] = {240, 140, 20};
        testutil::WriteFile(dir / "data/dev/marker.tga", MakeSolidTga(4, 4, orange));
        testutil::WriteFile(dir / "data/dev/zone.act", "(objects ACTOR) (dist 40)\n");
        testutil::WriteFile(dir / "data/dev/gate.def", "(active 1)\n");
        testutil::WriteFile(dir / "data/dev/lever.def", "(onClick \"OnLever\")\n");
    }
    std::string File(const char* rel) const { return testutil::ReadFile(dir / rel); }
    void ExpectClean(const RunResult& r) const
    {
        ASSERT_FALSE(r.timedOut) << r.log;
        EXPECT_EQ(r.status, 0) << r.log;
        EXPECT_FALSE(fs::exists(dir / "script_error.log")) << File("script_error.log");
        EXPECT_EQ(r.log.find("check failed"), std::string::npos) << r.log;
    }
};

// The first run: one object of each kind, placed and set, then saved.
constexpr const char* kMake = R"(checks = {}
local function check(name, ok)
    if not ok then tinsert(checks, name) end
end
TerrainLoad("data\\locations\\dev\\dev.trn")
check("loaded", TerrainLoaded() == 1)
local model = "data\\dev\\marker.mdl"
check("point", CreateDevObj("point3D", model) == 1)
check("sound", CreateDevObj("sound_point", model, 6, "data\\sounds\\demo_chime.wav", "STOPED") == 1)
check("fx", CreateDevObj("fx_point", model, 12, "data\\fx\\smoke.fx") == 1)
check("light", CreateDevObj("light_point", model) == 1)
check("area", CreateDevObj("area", model, 12, model, "data\\dev\\zone.act") == 1)
check("teleport", CreateDevObj("teleport", model, 12, "data\\dev\\gate.def") == 1)
check("mouse action", CreateDevObj("mouse_action", model, 12, "data\\dev\\lever.def") == 1)
check("path cleaner", CreateDevObj("path_cleaner", model) == 1)
check("unknown kind", CreateDevObj("tree", model) == nil)

-- The point is the location's first developer object.
SetDevObjName(1, "spawn")
local places = {spawn = {-150, 5, -150}, sound_1 = {-100, 0, -150}, fx_1 = {-50, 2, -150},
                light_1 = {0, 40, -150}, zone_1 = {-150, 0, 0}, tel_gate_1 = {50, 0, 50},
                box_lever_1 = {100, 0, 100}, c_1 = {150, 0, 150}}
local placed = 0
for id = 1, 40 do
    local name = TrnObjName(id)
    local p = name and places[name]
    if p then
        ObjectPos(id, {x = p[1], y = p[2], z = p[3]})
        placed = placed + 1
    end
end
check("placed", placed == 8)
for id = 1, 20 do
    if DevSoundPointVolume(id) then DevSoundPointVolume(id, 0.25) DevSoundPointReach(id, 300) end
    if DevLightPointRange(id) then DevLightPointColor(id, 10, 20, 30) DevLightPointRange(id, 99) end
    if DevFxPointEnabled(id) then DevFxPointEnabled(id, 0) end
end
TeleportDest("tel_gate_1", nil, "north")
TeleportQuick("tel_gate_1", nil, 1)
TerrainSave("data\\locations\\dev\\made.trn")
for i = 1, getn(checks) do print("check failed: " .. checks[i]) end
Exit()
)";

// The second run: the saved location loaded, its developer objects listed, saved again.
constexpr const char* kList = R"(TerrainLoad("data\\locations\\dev\\made.trn")
writeto("listed.txt")
for id = 1, 40 do
    local name = TrnObjName(id)
    if name then write("model ", name, "\n") end
end
for id = 1, 20 do
    local volume = DevSoundPointVolume(id)
    if volume then write("sound ", volume, " ", DevSoundPointReach(id), "\n") end
    local range = DevLightPointRange(id)
    if range then
        local r, g, b = DevLightPointColor(id)
        write("light ", r, " ", g, " ", b, " ", range, "\n")
    end
end
write("teleport ", TeleportDest("tel_gate_") or "-", " ", TeleportQuick("tel_gate_") or "-", " ",
      TeleportActive("tel_gate_") or "-", "\n")
write("area ", (ObjectsInArea("zone_1") and "watching") or "-", "\n")
writeto()
TerrainSave("data\\locations\\dev\\again.trn")
Exit()
)";

TEST_F(DeveloperObjects, EveryKindMadeByAScriptIsSavedAndReadBackInItsPlace)
{
    Script("make.lua", kMake);
    ExpectClean(RunGame(dir.path(), {"-luamain", "make.lua"}));
    const std::map<std::string, DevEntry> made = DevEntries(File("data/locations/dev/made.trn"));

    // In the first save: every kind, with the AREA's first corner, where the script put it.
    const struct {
        const char* name;
        const char* className;
        const char* position; // null: not placed by the script
    } expected[] = {
        {"spawn", "POINT", "-150.000 5.000 -150.000"},
        {"sound_1", "SOUND_POINT", "-100.000 0.000 -150.000"},
        {"fx_1", "FX_POINT", "-50.000 2.000 -150.000"},
        {"light_1", "LIGHT_POINT", "0.000 40.000 -150.000"},
        {"zone_1", "AREA", "-150.000 0.000 0.000"},
        {"zone_1_0", "AREA_POINT", "-150.000 0.000 50.000"}, // moved with its area
        {"tel_gate_1", "TELEPORT", "50.000 0.000 50.000"},
        {"box_lever_1", "MOUSE_ACTION", "100.000 0.000 100.000"},
        {"c_1", "PATH_CLEANER", "150.000 0.000 150.000"},
    };
    EXPECT_EQ(made.size(), std::size(expected));
    for (const auto& e : expected) {
        ASSERT_EQ(made.count(e.name), 1u) << e.name << " was not saved";
        const DevEntry& d = made.at(e.name);
        EXPECT_EQ(d.className, e.className) << e.name;
        EXPECT_EQ(d.position, e.position) << e.name;
    }
    EXPECT_EQ(made.at("sound_1").scale, "6.000 6.000 6.000");
    EXPECT_EQ(made.at("spawn").scale, "12.000 12.000 12.000");
    EXPECT_NE(made.at("sound_1").keys.find("(soundFileName \"data\\sounds\\demo_chime.wav\")"), std::string::npos)
        << made.at("sound_1").keys;
    EXPECT_NE(made.at("sound_1").keys.find("(volume 0.250)"), std::string::npos) << made.at("sound_1").keys;
    EXPECT_NE(made.at("light_1").keys.find("(color 10 20 30)"), std::string::npos) << made.at("light_1").keys;
    EXPECT_NE(made.at("fx_1").keys.find("(enabled 0)"), std::string::npos) << made.at("fx_1").keys;
    EXPECT_NE(made.at("zone_1").keys.find("(actionFileName \"data\\dev\\zone.act\")"), std::string::npos);
    EXPECT_NE(made.at("tel_gate_1").keys.find("(destName \"north\")"), std::string::npos);
    EXPECT_NE(made.at("box_lever_1").keys.find("(fileName \"data\\dev\\lever.def\")"), std::string::npos);

    // The second run lists each of them and saves them again unchanged. A teleport read from a
    // file takes the bare name of its definition file.
    Script("list.lua", kList);
    ExpectClean(RunGame(dir.path(), {"-luamain", "list.lua"}));
    const std::string listed = File("listed.txt");
    for (const char* name :
         {"spawn", "sound_1", "fx_1", "light_1", "zone_1", "zone_1_0", "tel_gate_", "box_lever_1", "c_1"})
        EXPECT_NE(listed.find(std::string("model ") + name + "\n"), std::string::npos) << name << " in\n" << listed;
    for (const char* line : {"sound 0.25 300\n", "light 10 20 30 99\n", "teleport north 1 1\n", "area watching\n"})
        EXPECT_NE(listed.find(line), std::string::npos) << line << " in\n" << listed;

    std::map<std::string, DevEntry> again = DevEntries(File("data/locations/dev/again.trn"));
    ASSERT_EQ(again.count("tel_gate_"), 1u);
    again["tel_gate_1"] = again["tel_gate_"];
    again.erase("tel_gate_");
    ASSERT_EQ(again.size(), made.size());
    for (const auto& [name, d] : made) {
        ASSERT_EQ(again.count(name), 1u) << name << " was not read back";
        const DevEntry& a = again.at(name);
        EXPECT_EQ(a.className, d.className) << name;
        EXPECT_EQ(a.position, d.position) << name;
        EXPECT_EQ(a.scale, d.scale) << name;
        EXPECT_EQ(a.keys, d.keys) << name;
    }
}

} // namespace
