// End to end: a generated location with one record of each terrain-effect class in the real game
// program, headless. Each drawing effect shows its own solid colour in its own part of the
// screen; a wrong-case record is skipped; the effects level hides the decorative ones and shows
// them again; scripts create effects by exact type string only; switching the particle emitter
// off empties its part of the screen within the particles' life and on fills it again; and the
// location saves one record per effect and saves the same again after a reload.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "GameRunner.h"
#include "LocationProjection.h"
#include "TestUtil.h"
#include "tools/location/LocationGenerator.h"
#include "tools/terrain_effects/TerrainEffectGenerator.h"

namespace {

namespace fs = std::filesystem;
using e2e::Picture;
using e2e::RunGame;
using e2e::RunResult;

constexpr int kWidth = 320, kHeight = 240;
const Vector3 kEye(0.0f, 300.0f, 300.0f);
const Vector3 kView(0.0f, -1.0f, -1.0f);

struct Placed {
    const char* type;
    std::uint8_t colour[3];
    float x, z, height; // the record's place
    Vector3 scale;
    Vector3 look; // where its colour shows: this far from the place
    bool gated;   // hidden at the lowest effects level
    bool draws;   // draws anything outside the editor
    const char* extra;
};

// Four columns, three rows, 100 units apart; the camera looks at the middle from above and in front.
const Placed kEffects[] = {
    {"TE_FOG", {40, 220, 220}, -150.0f, -100.0f, 4.0f, {0.5f, 1.0f, 0.5f}, {0.0f, 0.0f, -12.0f}, true, true, ""},
    {"TE_ANIM", {230, 40, 40}, -50.0f, -100.0f, 20.0f, {1.0f, 1.0f, 1.0f}, {}, true, true, ""},
    {"TE_PARTICLE", {0, 220, 0}, 50.0f, -100.0f, 5.0f, {1.0f, 1.0f, 1.0f}, {}, true, true, ""},
    {"TE_WEAPONFIRE", {120, 40, 230}, 150.0f, -100.0f, 2.0f, {1.0f, 1.0f, 1.0f}, {}, false, true, "1.5 12.345 0"},
    {"TE_SHOCKWAVE", {230, 230, 40}, -150.0f, 0.0f, 2.0f, {1.0f, 1.0f, 1.0f}, {}, false, true, ""},
    {"TE_PLANT", {230, 40, 230}, -50.0f, 0.0f, 0.0f, {1.0f, 1.0f, 1.0f}, {0.0f, 20.0f, 0.0f}, true, true, ""},
    {"TE_MDL_ANIM", {240, 140, 20}, 50.0f, 0.0f, 0.0f, {15.0f, 15.0f, 15.0f}, {0.0f, 15.0f, 0.0f}, false, true, ""},
    // 30 long toward the default light (0.9, -1, 0.9): looked at 60 % up.
    {"SHAFT", {0, 0, 255}, 150.0f, 0.0f, 0.0f, {20.0f, 20.0f, 3.0f}, {-10.0f, 11.1f, -10.0f}, true, true, ""},
    {"TORCH", {20, 140, 240}, -150.0f, 100.0f, 0.0f, {80.0f, 80.0f, 80.0f}, {0.0f, 56.0f, 0.0f}, false, true, ""},
    {"WATERFALL", {140, 230, 40}, -50.0f, 100.0f, 0.0f, {15.0f, 15.0f, 15.0f}, {0.0f, 15.0f, 0.0f}, false, true, ""},
    {"TE_WAVEGEN", {100, 100, 100}, 50.0f, 100.0f, 0.0f, {1.0f, 1.0f, 1.0f}, {}, false, false, "12"},
    {"TE_MOVINGOBJECT", {100, 100, 100}, 150.0f, 100.0f, 0.0f, {1.0f, 1.0f, 1.0f}, {}, false, false, ""},
};

std::string TexturePath(const char* type) { return std::string("data\\fx\\te\\") + type; }
std::string DefinitionPath(const char* type) { return TexturePath(type) + ".def"; }

LocationDescription Scene()
{
    LocationDescription d;
    d.path = "data\\locations\\te\\te.trn";
    d.width = 16;
    d.height = 16;
    d.name = "te";
    d.bkgColor[0] = d.bkgColor[1] = d.bkgColor[2] = 0;
    GeneratedTexture ground;
    ground.name = "data\\locations\\te\\ground";
    ground.colour[0] = ground.colour[1] = ground.colour[2] = 50;
    d.textures.push_back(ground);
    for (const Placed& p : kEffects) {
        GeneratedEffect e;
        e.type = p.type;
        e.definition = DefinitionPath(p.type);
        e.extra = p.extra;
        e.x = p.x, e.z = p.z, e.height = p.height;
        e.scale = p.scale;
        e.name = std::string("te_") + p.type;
        d.effects.push_back(e);
    }
    GeneratedEffect wrongCase = d.effects[0];
    wrongCase.type = "te_fog";
    wrongCase.name = "wrong_case";
    wrongCase.x = 0.0f;
    wrongCase.z = 0.0f;
    d.effects.push_back(wrongCase);
    d.camera = std::make_pair(kEye, kView);
    return d;
}

int Channel(std::uint32_t c, int i) { return static_cast<int>((c >> (16 - 8 * i)) & 255u); }

// The pixel keeps the order of the colour's clearly different channels.
bool Shows(std::uint32_t pixel, const std::uint8_t colour[3])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (colour[i] >= colour[j] + 60 && Channel(pixel, i) <= Channel(pixel, j) + 15) return false;
    return true;
}

class TerrainEffectsGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy(fs::path(ENGINE_SOURCE_DIR) / "data", dir.path() / "data", fs::copy_options::recursive);
        std::string error;
        for (const Placed& p : kEffects)
            ASSERT_TRUE(WriteEffectDefinition(
                {DefinitionPath(p.type), p.type, StandardDefinitionRows(p.type, TexturePath(p.type))}, dir.str(),
                TexturePath(p.type), p.colour, &error))
                << error;
        ASSERT_TRUE(WriteGeneratedLocation(Scene(), dir.str(), &error)) << error;
    }
    std::string File(const char* rel) const { return testutil::ReadFile(dir / rel); }
    Picture Shot(const char* name) const
    {
        Picture p;
        EXPECT_TRUE(e2e::DecodeTga(File((std::string(name) + ".tga").c_str()), &p)) << name;
        return p;
    }
    static std::uint32_t At(const Picture& p, const Placed& e)
    {
        int x = 0, y = 0;
        e2e::ProjectThroughCamera(kEye, kView, kWidth, kHeight, Vector3(e.x, e.height, e.z) + e.look, &x, &y);
        return p.At(x, y);
    }
    testutil::TempDir dir;
};

TEST_F(TerrainEffectsGame, EachClassShowsItsColourObeysTheLevelAndSavesBack)
{
    testutil::WriteFile(dir / "test_main.lua", R"(checks = {}
local function check(name, ok)
    if not ok then tinsert(checks, name) end
end

TerrainLoad("data\\locations\\te\\te.trn")
check("loaded", TerrainLoaded() == 1)
TerrainSave("data\\locations\\copy\\one.trn")
TerrainLoad("data\\locations\\copy\\one.trn")
TerrainSave("data\\locations\\copy\\two.trn")
TerrainLoad("data\\locations\\te\\te.trn")
TerrainEnableEditor(0)

frames = 0
function Render()
    frames = frames + 1
end
local function wait(seconds)
    local f, t = frames, currentTime
    while frames < f + 4 or currentTime < t + seconds do NextTask() end
end
local function shot(name)
    ScreenShot(name)
    local f = frames
    while frames < f + 2 do NextTask() end
end
function Driver()
    FxType(4)
    check("level 4", FxType() == 4)
    wait(0.5)
    for i = 1, 8 do
        shot("te_all_" .. i)
        wait(0.25)
    end
    FxType(1)
    check("level 1", FxType() == 1)
    wait(0.3)
    shot("te_low_1")
    wait(0.3)
    shot("te_low_2")
    FxType(4)
    wait(0.3)
    shot("te_again")
    check("emitter on", EnableParticle("te_TE_PARTICLE", nil) == 1)
    EnableTEObj("te_TE_PARTICLE", nil, 0)
    check("emitter off", EnableParticle("te_TE_PARTICLE", nil) == nil)
    wait(2.0)
    shot("te_emitter_off")
    EnableTEObj("te_TE_PARTICLE", nil, 1)
    wait(1.0)
    shot("te_emitter_on")
    local id = CreateTerrainEffect("TE_FOG", "data\\fx\\te\\TE_FOG.def")
    check("created", id ~= nil and TrnObjName(id) == nil)
    check("wrong case", CreateTerrainEffect("te_fog", "data\\fx\\te\\TE_FOG.def") == nil)
    check("moving", CreateTerrainEffect("TE_MOVINGOBJECT", "data\\fx\\te\\TE_MOVINGOBJECT.def") ~= nil)
    check("no file", CreateTerrainEffect("TORCH", "data\\fx\\te\\missing\".def") == nil)
    if getn(checks) > 0 then
        for i = 1, getn(checks) do print("check failed: " .. checks[i]) end
    end
    Exit()
end
CreateTask("Driver")
)");
    const RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"});
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(fs::exists(dir / "script_error.log")) << File("script_error.log");
    EXPECT_EQ(r.log.find("check failed"), std::string::npos) << r.log;

    // One record per effect that a location file can hold (the moving base keeps no definition and
    // the wrong-case record is no effect), the same after a reload.
    const std::string one = File("data/locations/copy/one.trn");
    const std::string two = File("data/locations/copy/two.trn");
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(one, two);
    for (const Placed& p : kEffects) {
        const std::string head = std::string("(obj ") + p.type + " (init \"" + DefinitionPath(p.type) + "\"";
        std::size_t count = 0;
        for (std::size_t at = one.find(head); at != std::string::npos; at = one.find(head, at + 1)) ++count;
        EXPECT_EQ(count, std::strcmp(p.type, "TE_MOVINGOBJECT") == 0 ? 0u : 1u) << p.type << "\n" << one;
    }
    EXPECT_NE(one.find("(obj TE_WAVEGEN (init \"data\\fx\\te\\TE_WAVEGEN.def\" 12)"), std::string::npos) << one;
    EXPECT_NE(one.find("(obj TE_WEAPONFIRE (init \"data\\fx\\te\\TE_WEAPONFIRE.def\" 1.50 12.35 0.00)"),
              std::string::npos)
        << one;
    EXPECT_EQ(one.find("te_fog"), std::string::npos) << "the wrong-case record was skipped";
    EXPECT_EQ(one.find("wrong_case"), std::string::npos);

    // The shaft pulses between dark and bright: it shows in some of the shots a quarter second
    // apart; the others in every one.
    std::vector<Picture> all, low;
    for (int i = 1; i <= 8; ++i) all.push_back(Shot(("te_all_" + std::to_string(i)).c_str()));
    for (int i = 1; i <= 2; ++i) low.push_back(Shot(("te_low_" + std::to_string(i)).c_str()));
    const Picture again = Shot("te_again"), off = Shot("te_emitter_off"), on = Shot("te_emitter_on");
    for (const Placed& p : kEffects) {
        if (!p.draws) continue;
        const bool pulses = std::strcmp(p.type, "SHAFT") == 0;
        int shown = 0;
        for (const Picture& shot : all) shown += Shows(At(shot, p), p.colour) ? 1 : 0;
        if (pulses) {
            EXPECT_GT(shown, 0) << p.type << std::hex << " " << At(all[0], p);
        } else {
            EXPECT_EQ(shown, 8) << p.type << std::hex << " " << At(all[0], p);
        }
        for (const Picture& shot : low) {
            EXPECT_EQ(Shows(At(shot, p), p.colour), !p.gated) << p.type << std::hex << " " << At(shot, p);
        }
        if (!pulses) {
            EXPECT_TRUE(Shows(At(again, p), p.colour)) << p.type << std::hex << " " << At(again, p);
        }
    }
    const Placed& emitter = kEffects[2];
    EXPECT_FALSE(Shows(At(off, emitter), emitter.colour)) << std::hex << At(off, emitter);
    EXPECT_TRUE(Shows(At(on, emitter), emitter.colour)) << std::hex << At(on, emitter);
}

} // namespace

namespace {

// The demo location places mist over its pond, a torch by the crates, plants on the meadow and a
// waterfall at the hill, all of the engine's own generated definitions: they load and save back.
class TerrainEffectsDemo : public e2e::GameDirectory {};

TEST_F(TerrainEffectsDemo, TheDemoLocationHoldsItsEffects)
{
    Script("test_main.lua", R"(TerrainLoad("data\\locations\\demo\\demo.trn")
TerrainSave("data\\locations\\copy\\demo.trn")
Exit()
)");
    const RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"});
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(r.log.find("no image"), std::string::npos) << r.log;
    const std::string saved = testutil::ReadFile(dir / "data/locations/copy/demo.trn");
    const std::pair<const char*, std::size_t> expected[] = {
        {"(obj TE_FOG (init \"data\\locations\\demo\\mist.fog\")", 1},
        {"(obj TORCH (init \"data\\locations\\demo\\torch.def\")", 1},
        {"(obj TE_PLANT (init \"data\\locations\\demo\\fern.def\")", 3},
        {"(obj WATERFALL (init \"data\\locations\\demo\\fall.def\")", 1},
    };
    for (const auto& [head, n] : expected) {
        std::size_t count = 0;
        for (std::size_t at = saved.find(head); at != std::string::npos; at = saved.find(head, at + 1)) ++count;
        EXPECT_EQ(count, n) << head << "\n" << saved;
    }
}

} // namespace
