/*
 * Runs LightManager against a RecordingDevice, which keeps the render states, material, lights and
 * enabled indices it is sent. The fixture owns the D3DLIGHT7 records and the manager is handed
 * their addresses. The manager tests call Init first, then add lights. SelectLights chooses those
 * enabled on the device and feeds LightAt, while CollectLocalLights gathers dynamic lights for
 * ShadeColour, so each is called before the query that depends on it. The attenuation tests need
 * neither device nor manager.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "RecordingDevice.h"
#include "graphics/LightManager.h"

namespace {

// Owners keep their light records at fixed addresses while registered.
class LightManagerTest : public ::testing::Test {
protected:
    // The argument is the number of lights the device supports, which caps the manager's limit.
    explicit LightManagerTest(std::uint32_t deviceLights = 8) : device(deviceLights) {}

    D3DLIGHT7* Point(const Vector3& p, float range, std::uint32_t colour = 0xffffffffu)
    {
        // Adding at the end of a deque leaves earlier elements where they are. A vector could move
        // them and break the addresses already registered.
        D3DLIGHT7& l = owned.emplace_back();
        MakePointLight(&l, p, colour, range, 0.0f, 1.0f, 0.75f, 0.4f);
        return &l;
    }
    D3DLIGHT7* Sun(const Vector3& direction)
    {
        D3DLIGHT7& l = owned.emplace_back();
        // Range, ambient and attenuation are all zero, so a sun has to be accepted without the
        // distance checks used for point lights.
        l = D3DLIGHT7{};
        l.dltType = D3DLIGHT_DIRECTIONAL;
        l.dcvDiffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
        l.dvDirection = D3DVECTOR{direction.x, direction.y, direction.z};
        return &l;
    }

    // Members are destroyed in reverse order: the manager goes first, then the records it points
    // to, then the device.
    RecordingDevice device;
    std::deque<D3DLIGHT7> owned;
    LightManager lights;
};

class FourLightDevice : public LightManagerTest {
protected:
    FourLightDevice() : LightManagerTest(4) {}
};

TEST(LightAttenuationTest, FallsFromFullToNothingAtTheRange)
{
    struct Case {
        float distance, expected;
    };
    // The values fit a0 + a1 * t + a2 * t * t with t = 1 - distance / range, held between 0 and 1.
    // At 50 of 100, t is 0.5 and the sum 0.5 + 0.75 * 0.25 = 0.6875; at distance 0 the sum 1.75 is
    // cut to 1.
    for (const Case& c : {Case{0.0f, 1.0f}, Case{100.0f, 0.0f}, Case{100.5f, 0.0f}, Case{50.0f, 0.6875f}}) {
        EXPECT_FLOAT_EQ(LightAttenuation(0.0f, 1.0f, 0.75f, 100.0f, c.distance), c.expected) << c.distance;
    }
    EXPECT_EQ(LightAttenuation(0.0f, 1.0f, 0.75f, 0.0f, 0.0f), 0.0f) << "a light of no range reaches nothing";
    // A negative sum is held at 0, so a light never takes light away.
    EXPECT_EQ(LightAttenuation(-2.0f, 0.0f, 0.0f, 10.0f, 1.0f), 0.0f);
}

TEST(LightAttenuationTest, PointLightFactorsAreScaledByTheRange)
{
    D3DLIGHT7 l;
    MakePointLight(&l, Vector3(1, 2, 3), 0x80ff0000u, 230.0f, 0.5f, 1.0f, 0.75f, 0.4f);
    EXPECT_EQ(l.dltType, static_cast<std::uint32_t>(D3DLIGHT_POINT));
    EXPECT_FLOAT_EQ(l.dcvDiffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(l.dcvDiffuse.g, 0.0f);
    EXPECT_NEAR(l.dcvDiffuse.a, 128.0f / 255.0f, 1e-6);
    // Ambient is the diffuse colour times the last argument: red 1.0 * 0.4.
    EXPECT_FLOAT_EQ(l.dcvAmbient.r, 0.4f);
    EXPECT_FLOAT_EQ(l.dvAttenuation0, 0.5f);
    // At range 230 the linear factor is scaled by 0.01 and the quadratic one by its square,
    // 0.0001. The constant factor stays as given.
    EXPECT_FLOAT_EQ(l.dvAttenuation1, 0.01f);
    EXPECT_FLOAT_EQ(l.dvAttenuation2, 0.75f * 0.0001f);
    EXPECT_FLOAT_EQ(l.dvRange, 230.0f);
}

TEST_F(LightManagerTest, InitTakesTheDeviceLimitAndSetsTheMaterial)
{
    lights.Init();
    EXPECT_EQ(lights.ActiveLimit(), 8);
    EXPECT_EQ(device.states[D3DRENDERSTATE_COLORVERTEX], 1u);
    EXPECT_EQ(device.states[D3DRENDERSTATE_DIFFUSEMATERIALSOURCE], static_cast<std::uint32_t>(D3DMCS_COLOR1));
    EXPECT_EQ(device.states[D3DRENDERSTATE_AMBIENT], 0u);
    EXPECT_FLOAT_EQ(device.material.dcvDiffuse.g, 1.0f);
    EXPECT_FLOAT_EQ(device.material.dcvSpecular.r, 0.0f);

    // Asking for 12 does not lift the limit above the 8 of the device.
    lights.SetMaxLights(12);
    EXPECT_EQ(lights.ActiveLimit(), 8);
    // The first number applies while dynamic lights are on, the second while they are off.
    lights.SetLightLimits(6, 2);
    EXPECT_EQ(lights.ActiveLimit(), 6);
    lights.SetDynamicLights(false);
    EXPECT_EQ(lights.ActiveLimit(), 2);
    lights.SetDynamicLights(true);
    EXPECT_EQ(lights.ActiveLimit(), 6);
}

TEST_F(FourLightDevice, TheNearestLightsWinAndTheSunComesFirst)
{
    lights.Init();
    EXPECT_EQ(lights.ActiveLimit(), 4);
    // Light i stands at x = 10 * (10 - i), so the first added is the farthest. Picking by order of
    // adding would give the wrong lights.
    for (int i = 0; i < 10; ++i) lights.AddLight(Point(Vector3(10.0f * (10 - i), 0, 0), 1000.0f), 0);
    const D3DLIGHT7* sun = Sun(Vector3(0, -1, 0));
    lights.AddLight(sun, kLightDirectional);
    // Eight are wanted but the device allows four: the sun and the three nearest point lights.
    EXPECT_EQ(lights.SelectLights(Vector3(0, 0, 0), 1.0f, 8), 4);
    ASSERT_EQ(lights.ActiveCount(), 4);
    EXPECT_EQ(lights.Active(0)->light, sun);
    EXPECT_FLOAT_EQ(lights.Active(0)->distance, 0.0f);
    // Lights 9, 8, 7 stand at x = 10, 20, 30.
    EXPECT_EQ(lights.Active(1)->index, 9);
    EXPECT_EQ(lights.Active(2)->index, 8);
    EXPECT_EQ(lights.Active(3)->index, 7);
    EXPECT_EQ(device.EnabledLights(), (std::vector<std::uint32_t>{7, 8, 9, 10}));

    // A second selection disables the first one's lights.
    EXPECT_EQ(lights.SelectLights(Vector3(100, 0, 50), 1.0f, 1), 1);
    EXPECT_EQ(device.EnabledLights(), (std::vector<std::uint32_t>{10}));
}

TEST_F(LightManagerTest, LightsThatCannotShineAreNotSelected)
{
    lights.Init();
    const D3DLIGHT7* black = lights.AddLight(Point(Vector3(0, 0, 0), 100.0f, 0xff000000u), 0)->light;
    const D3DLIGHT7* far = Point(Vector3(500, 0, 0), 100.0f);
    lights.AddLight(far, 0);
    const D3DLIGHT7* off = Point(Vector3(1, 0, 0), 100.0f);
    lights.AddLight(off, 0);
    lights.EnableLight(off, false);
    // The black light is in reach but adds nothing, the far one ends 400 units away from the
    // centre, and the third is switched off.
    EXPECT_EQ(lights.SelectLights(Vector3(0, 0, 0), 5.0f, 8), 0);
    lights.EnableLight(off, true);
    EXPECT_EQ(lights.SelectLights(Vector3(0, 0, 0), 5.0f, 8), 1);
    EXPECT_EQ(lights.Active(0)->light, off);
    // The radius of the object counts: the far light's range reaches a big enough sphere.
    EXPECT_EQ(lights.SelectLights(Vector3(0, 0, 0), 400.0f, 8), 2);
    EXPECT_NE(lights.Active(0)->light, black);
}

TEST_F(LightManagerTest, DynamicLightsOffAreNeitherSelectedNorShading)
{
    lights.Init();
    lights.AddLight(Point(Vector3(0, 0, 0), 100.0f, 0xffff0000u), kLightDynamic);
    EXPECT_EQ(lights.SelectLights(Vector3(0, 0, 0), 1.0f, 8), 1);
    EXPECT_EQ(lights.CollectLocalLights(Vector3(0, 0, 0), 1.0f, 3), 1);
    // At the light itself the attenuation is 1, so the black input takes on the full red; the
    // alpha was already at its maximum.
    EXPECT_EQ(lights.ShadeColour(Vector3(0, 0, 0), 0xff000000u), 0xffff0000u);

    lights.SetDynamicLights(false);
    EXPECT_EQ(lights.SelectLights(Vector3(0, 0, 0), 1.0f, 8), 0);
    EXPECT_EQ(lights.CollectLocalLights(Vector3(0, 0, 0), 1.0f, 3), 0);
    EXPECT_EQ(lights.LocalCount(), 0);
    EXPECT_EQ(lights.ShadeColour(Vector3(0, 0, 0), 0xff000000u), 0xff000000u);
}

TEST_F(LightManagerTest, ShadingMovesOnlyDarkerBytesTowardTheLight)
{
    lights.Init();
    const LightRecord* r = lights.AddLight(Point(Vector3(0, 0, 0), 100.0f, 0x80808080u), kLightDynamic);
    ASSERT_EQ(lights.CollectLocalLights(Vector3(0, 0, 0), 0.0f, 3), 1);
    // Halfway to the range the defaults give about 0.6875 (t = 0.5), from the record's factors.
    const float half = LightAttenuation(r->attenuation[0], r->attenuation[1], r->attenuation[2], 100.0f, 50.0f);
    ASSERT_NEAR(half, 0.6875f, 1e-5);
    // About 128 * 0.6875 = 88. It is worked out from the record's own factors because their
    // rounding could push the truncated value to 87.
    const std::uint32_t byte = static_cast<std::uint32_t>(128.0f * half);
    struct Case {
        Vector3 at;
        std::uint32_t in, out;
    };
    // The light was collected around the origin, but the fading follows the point being shaded.
    // Multiplying by 0x01010101 repeats the byte in all four channels, alpha included.
    const Case cases[] = {
        {Vector3(0, 0, 0), 0x00000000u, 0x80808080u},
        {Vector3(0, 0, 0), 0xff90ff90u, 0xff90ff90u}, // brighter bytes stay
        {Vector3(0, 0, 0), 0x10ff10ffu, 0x80ff80ffu},
        {Vector3(50, 0, 0), 0x00000000u, byte * 0x01010101u},
        {Vector3(150, 0, 0), 0x00000000u, 0x00000000u},
    };
    for (const Case& c : cases) EXPECT_EQ(lights.ShadeColour(c.at, c.in), c.out) << std::hex << c.in;
}

TEST_F(LightManagerTest, RemovedLightsFreeTheirIndexAndLeaveEveryList)
{
    lights.Init();
    D3DLIGHT7* a = Point(Vector3(0, 0, 0), 100.0f);
    D3DLIGHT7* b = Point(Vector3(1, 0, 0), 100.0f);
    D3DLIGHT7* c = Point(Vector3(2, 0, 0), 100.0f);
    EXPECT_EQ(lights.AddLight(a, 0)->index, 0);
    EXPECT_EQ(lights.AddLight(b, kLightDynamic)->index, 1);
    EXPECT_EQ(lights.AddLight(c, 0)->index, 2);
    EXPECT_EQ(lights.AddLight(b, 0), nullptr) << "registered twice";

    ASSERT_EQ(lights.SelectLights(Vector3(0, 0, 0), 1.0f, 8), 3);
    // Only b is dynamic, so it is on both the active and the local list when it is removed.
    ASSERT_EQ(lights.CollectLocalLights(Vector3(0, 0, 0), 1.0f, 3), 1);
    lights.RemoveLight(b);
    EXPECT_EQ(lights.Find(b), nullptr);
    // Removing one selected light empties the whole active list, although a and c are still
    // registered. They return with the next SelectLights.
    EXPECT_EQ(lights.ActiveCount(), 0) << "no active record may outlive its light";
    EXPECT_EQ(lights.LocalCount(), 0);
    EXPECT_TRUE(device.EnabledLights().empty());
    // Starting from a value other than zero shows that LightAt writes the output even with no
    // active light.
    Vector3 dir(9, 9, 9);
    lights.LightAt(Vector3(0, 0, 0), &dir);
    EXPECT_EQ(dir, Vector3(0, 0, 0));

    D3DLIGHT7* d = Point(Vector3(3, 0, 0), 100.0f);
    EXPECT_EQ(lights.AddLight(d, 0)->index, 1) << "the lowest free index";
    // Index 1 now belongs to d, so removing b again must go by the address and leave d alone.
    lights.RemoveLight(b); // not registered any more: nothing
    lights.UpdateLight(b); // likewise
    EXPECT_EQ(lights.Count(), 3);
}

TEST_F(LightManagerTest, UpdateRefreshesPositionAndColour)
{
    lights.Init();
    D3DLIGHT7* a = Point(Vector3(0, 0, 0), 100.0f, 0xff102030u);
    lights.AddLight(a, kLightDynamic);
    // The manager keeps its own copy of position and colour, so a change to the owner's record
    // counts only after UpdateLight.
    MakePointLight(a, Vector3(500, 0, 0), 0xff405060u, 100.0f, 0.0f, 1.0f, 0.75f, 0.4f);
    lights.UpdateLight(a);
    EXPECT_EQ(lights.Find(a)->position, Vector3(500, 0, 0));
    EXPECT_EQ(lights.Find(a)->colour, 0xff405060u);
    EXPECT_FLOAT_EQ(device.lights[0].dvPosition.x, 500.0f);
    // The light is now 500 units away with a range of 100, so it no longer reaches the sphere.
    EXPECT_EQ(lights.CollectLocalLights(Vector3(0, 0, 0), 1.0f, 3), 0);
}

TEST_F(LightManagerTest, LightDirectionAlwaysFallsFromAbove)
{
    lights.Init();
    lights.AddLight(Point(Vector3(0, 0, 0), 1000.0f), 0);
    ASSERT_EQ(lights.SelectLights(Vector3(100, 0, 0), 1.0f, 8), 1);
    const Vector3 d = lights.LightAt(Vector3(100, 0, 0), nullptr);
    // (100, -50, 0) normalised: the light counts as 50 units above a point level with it.
    EXPECT_NEAR(d.x, 100.0f / std::sqrt(12500.0f), 1e-5);
    EXPECT_NEAR(d.y, -50.0f / std::sqrt(12500.0f), 1e-5);
    EXPECT_NEAR(d.z, 0.0f, 1e-6);
}

TEST_F(LightManagerTest, LightDirectionBlendsByWeightAndSurvivesWeightlessLights)
{
    lights.Init();
    lights.AddLight(Sun(Vector3(1, 0, 0)), kLightDirectional);
    lights.AddLight(Sun(Vector3(0, 0, 1)), kLightDirectional);
    ASSERT_EQ(lights.SelectLights(Vector3(0, 0, 0), 1.0f, 8), 2);
    const Vector3 mid = lights.LightAt(Vector3(0, 0, 0), nullptr);
    // Two suns of equal weight add up to a direction along (1, 0, 1), whose normalised parts are
    // both the square root of one half.
    EXPECT_NEAR(mid.x, std::sqrt(0.5f), 1e-4);
    EXPECT_NEAR(mid.z, std::sqrt(0.5f), 1e-4);

    // Two point lights whose range just reaches the object's sphere but not its centre weigh 0.
    lights.Clear();
    lights.AddLight(Point(Vector3(120, 0, 0), 100.0f), 0);
    lights.AddLight(Point(Vector3(-120, 0, 0), 100.0f), 0);
    // At 120 units each light is within 100 + 50 and gets selected, but the centre lies beyond its
    // range. The weights add up to 0, and dividing by that sum would give NaN.
    ASSERT_EQ(lights.SelectLights(Vector3(0, 0, 0), 50.0f, 8), 2);
    const Vector3 d = lights.LightAt(Vector3(0, 0, 0), nullptr);
    EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z));
}

} // namespace
