// End to end: which objects cast ground shadows, chosen by the script function ShadowsType, in
// the real game program, headless. A hero, a chest and a plain Object3D of the same model stand
// side by side on flat ground under the location's slanted sun; a screenshot is taken with each
// shadow type. A ground shadow darkens the ground once (the stencil pass), to 0x4F / 255 less of
// its colour: such pixels are counted where each object's shadow can fall. Type 0 shows none,
// type 1 the hero's alone, type 3 the hero's and the chest's (everything that can be destroyed),
// type 4 all three.
#include <gtest/gtest.h>

#include <string>

#include "ArmScene.h"
#include "GameRunner.h"
#include "LocationProjection.h"
#include "TestUtil.h"
#include "tools/actors/ActorGenerator.h"
#include "tools/actors/TrapGenerator.h"

// A named namespace: the test files of this folder are compiled together.
namespace shadowstypegame {

using e2e::Picture;

constexpr int kWidth = 320, kHeight = 240;
const Vector3 kEye(0.0f, 300.0f, 300.0f);
const Vector3 kView(0.0f, -1.0f, -1.0f);
constexpr const char* kModel = "data\\models\\fighter\\fighter.mdf";

// Where the three stand (the script places them there).
struct Stand {
    const char* name;
    Vector3 place;
};
const Stand kStands[] = {
    {"hero", Vector3(-150.0f, 0.0f, -150.0f)},
    {"chest", Vector3(0.0f, 0.0f, -150.0f)},
    {"post", Vector3(150.0f, 0.0f, -150.0f)},
};

// The main script; it runs after the fixture's frame counter (frames, WaitFrames).
const char* const kScript = R"(TerrainLoad("data\\locations\\sh\\sh.trn")
hero = CreateObject("data\\actors\\hero.hero")
chest = CreateObject("data\\objects\\box.chest")
post = CreateObject("data\\objects\\post.Object3D")
Place(hero, {x = -150, y = 0, z = -150})
Place(chest, {x = 0, y = 0, z = -150})
Place(post, {x = 150, y = 0, z = -150})

function Driver()
    local made = hero and chest and post
    if not made then print("check failed: objects made") end
    for t = 0, 4 do
        if ShadowsType(t) ~= t then print("check failed: type " .. t) end
        WaitFrames(6)
        ScreenShot("type" .. t)
        WaitFrames(2)
    end
    Exit()
end
CreateTask("Driver")
)";

// A pixel of shadowed ground: the ground's colour darkened once by the shadow colour's alpha.
bool IsShadowedGround(std::uint32_t pixel, std::uint32_t ground)
{
    constexpr float kKept = 1.0f - 0x4F / 255.0f;
    for (int i = 0; i < 3; ++i)
        if (std::abs(e2e::ArmChannel(pixel, i) - static_cast<int>(e2e::ArmChannel(ground, i) * kKept)) > 6)
            return false;
    return true;
}

// The pixels of shadowed ground on the screen rectangle around the ground where a stand's shadow
// can fall (the sun comes from -x, -z: shadows fall toward +x and +z, at most 63 units for the
// model's 70).
int ShadowPixels(const Picture& p, const Vector3& place, std::uint32_t ground)
{
    int x0 = kWidth, y0 = kHeight, x1 = 0, y1 = 0;
    for (float dx : {-30.0f, 90.0f})
        for (float dz : {-30.0f, 90.0f}) {
            int x = 0, y = 0;
            e2e::ProjectThroughCamera(kEye, kView, kWidth, kHeight, Vector3(place.x + dx, 0.0f, place.z + dz), &x, &y);
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    int n = 0;
    for (int y = std::max(y0, 0); y <= std::min(y1, kHeight - 1); ++y)
        for (int x = std::max(x0, 0); x <= std::min(x1, kWidth - 1); ++x) n += IsShadowedGround(p.At(x, y), ground);
    return n;
}

class ShadowsTypeGame : public e2e::GameDirectory {
protected:
    void SetUp() override
    {
        GameDirectory::SetUp();
        std::string error;
        ASSERT_TRUE(WriteGeneratedLocation(e2e::ArmLocation("sh", kEye, kView), dir.str(), &error)) << error;
        GeneratedModel model = FighterModel("fighter", 1.0f);
        model.objectPath = "data\\objects\\post.Object3D";
        ASSERT_TRUE(WriteGeneratedModel(model, dir.str(), kModel, &error)) << error;
        ASSERT_TRUE(WriteActorDefinition({"data\\actors\\hero.hero", kModel, HeroRows(20, 0)}, dir.str(), &error))
            << error;
        for (const char* name : {"chest_full", "chest_empty"})
            testutil::WriteFile(dir / "data/fx" / (std::string(name) + ".fxlight"), "(color 1 1 1)\n(range 10)\n");
        ASSERT_TRUE(
            WriteTrapDefinition({"data\\objects\\box.chest", kModel, StandardChestRows(0, "")}, dir.str(), &error))
            << error;
    }
};

} // namespace shadowstypegame

using shadowstypegame::ShadowsTypeGame;

TEST_F(ShadowsTypeGame, EachTypeShadowsItsClassesOnly)
{
    const e2e::RunResult r = RunCleanScript(kFrameCounterScript + std::string(shadowstypegame::kScript));

    // Which of hero, chest and post cast a shadow with each type.
    struct Case {
        int type;
        bool casts[3];
    };
    const Case cases[] = {
        {0, {false, false, false}}, {1, {true, false, false}},
        {2, {true, false, false}}, // actors: the hero is the only one here
        {3, {true, true, false}},   {4, {true, true, true}},
    };
    for (const Case& c : cases) {
        e2e::Picture p;
        ASSERT_TRUE(e2e::DecodeTga(testutil::ReadFile(dir / ("type" + std::to_string(c.type) + ".tga")), &p))
            << c.type << "\n"
            << r.log;
        ASSERT_EQ(p.width, shadowstypegame::kWidth);
        // The ground far from the three, in front of the camera.
        int gx = 0, gy = 0;
        e2e::ProjectThroughCamera(shadowstypegame::kEye, shadowstypegame::kView, shadowstypegame::kWidth,
                                  shadowstypegame::kHeight, Vector3(0.0f, 0.0f, 60.0f), &gx, &gy);
        const std::uint32_t ground = p.At(gx, gy);
        for (int i = 0; i < 3; ++i) {
            const shadowstypegame::Stand& stand = shadowstypegame::kStands[i];
            const int n = shadowstypegame::ShadowPixels(p, stand.place, ground);
            if (c.casts[i])
                EXPECT_GT(n, 40) << "type " << c.type << ": " << stand.name << " casts no shadow";
            else
                EXPECT_EQ(n, 0) << "type " << c.type << ": " << stand.name << " casts a shadow";
        }
    }
}
