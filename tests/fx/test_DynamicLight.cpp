// Dynamic lights: their keywords and light blocks, the record they build, and their one
// registration with a location's light manager through moves, copies, switching and detaching.
#include <gtest/gtest.h>

#include <cmath>

#include <string>

#include "FatalUtil.h"
#include "core/text/Parcon.h"
#include "fx/DynamicLight.h"
#include "graphics/LightManager.h"
#include "scene/SceneLocation.h"

namespace {

// A place with a light manager of its own (or none).
class LitPlace final : public SceneLocation {
public:
    // The manager belongs to the place, so a light still attached to it has to be detached or
    // destroyed first. A null answer stands for a location without lights.
    LightManager* Lights() override { return hasLights ? &lights : nullptr; }
    LightManager lights;
    bool hasLights = true;
};

// The first top-level list of the text.
class OneList {
public:
    explicit OneList(const std::string& text) { parcon_.ParseMemory(text.data(), text.size(), "light.txt"); }
    // Entry 0 of a parsed node is not one of its lists, so the first list is entry 1. The cursor
    // is made from a node of parcon_, which is why the tests keep the OneList in a named variable
    // while they read.
    ParconCursor Cursor() const { return ParconCursor(parcon_.Root()->At(1)); }

private:
    Parcon parcon_;
};

TEST(DynamicLight, KeywordsSetTheirValuesAndOthersAreLeft)
{
    // One keyword with the complete state expected after it. Each row sets one field at most, so
    // the unchanged columns also pin the defaults: colour 0xFFFFEE99, range 120 and attenuations
    // 0, 1 and 0.85.
    struct Case {
        const char* text;
        bool taken;
        // Three or more numbers are fractions of 255, rounded down: 0.5 gives 127.5 and so 0x7F.
        // One or two values are read as hexadecimal digits including the alpha, so FF0000 has
        // alpha 0, and text that is not hexadecimal gives 0.
        std::uint32_t colour;
        float range, a0, a1, a2;
    };
    // clang-format off
    const Case cases[] = {
        {"(color 1 0 0)",           true,  0xFFFF0000u, 120, 0, 1, 0.85f},
        {"(color 0 0.5 1 0.2)",     true,  0xFF007FFFu, 120, 0, 1, 0.85f}, // alpha stays opaque
        {"(color FF0000)",          true,  0x00FF0000u, 120, 0, 1, 0.85f},
        {"(color \"80ff8800\" 7)",  true,  0x80FF8800u, 120, 0, 1, 0.85f}, // two values: hexadecimal
        {"(color zz)",              true,  0x00000000u, 120, 0, 1, 0.85f},
        {"(range 40)",              true,  0xFFFFEE99u, 40,  0, 1, 0.85f},
        {"(attenuation0 0.5)",      true,  0xFFFFEE99u, 120, 0.5f, 1, 0.85f},
        {"(attenuation1 2)",        true,  0xFFFFEE99u, 120, 0, 2, 0.85f},
        {"(attenuation2 0.25)",     true,  0xFFFFEE99u, 120, 0, 1, 0.25f},
        {"(Range 40)",              false, 0xFFFFEE99u, 120, 0, 1, 0.85f},
        {"(colour 1 0 0)",          false, 0xFFFFEE99u, 120, 0, 1, 0.85f},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new light for each row, so no value of an earlier keyword can pass for a default.
        DynamicLight light;
        OneList list(c.text);
        // The result says whether the keyword was taken. Names match by exact case, so "Range" is
        // left to the caller and changes nothing.
        EXPECT_EQ(light.ReadKeyword(list.Cursor()), c.taken);
        EXPECT_EQ(light.colour, c.colour);
        EXPECT_FLOAT_EQ(light.range, c.range);
        EXPECT_FLOAT_EQ(light.attenuation0, c.a0);
        EXPECT_FLOAT_EQ(light.attenuation1, c.a1);
        EXPECT_FLOAT_EQ(light.attenuation2, c.a2);
    }
}

TEST(DynamicLight, ABlockReadsItsListsAndAMissingValueChangesNothing)
{
    DynamicLight light;
    // The bare word and the unknown list stand between known keywords, so the range and the last
    // attenuation arrive only if the reader steps over both.
    OneList block("(light (color 0 1 0) loose (range 60) (other 1) (attenuation2 0.5))");
    EXPECT_TRUE(light.ReadBlock(block.Cursor()));
    EXPECT_EQ(light.colour, 0xFF00FF00u);
    EXPECT_FLOAT_EQ(light.range, 60.0f);
    EXPECT_FLOAT_EQ(light.attenuation2, 0.5f);
    for (const char* text : {"(range)", "(color)"}) {
        OneList cut(text);
        // The fatal error is caught and its text returned, so an empty message means that the
        // keyword without a value was accepted.
        const std::string message = testutil::FatalMessage([&] { light.ReadKeyword(cut.Cursor()); });
        EXPECT_FALSE(message.empty()) << text;
    }
    // The same light is used as above, so these are the values the block set. A keyword that fails
    // must not have stored anything before it noticed the missing value.
    EXPECT_FLOAT_EQ(light.range, 60.0f);
    EXPECT_EQ(light.colour, 0xFF00FF00u);
}

TEST(DynamicLight, AnAttachedLightHasOneRecordThatFollowsIt)
{
    LitPlace place;
    DynamicLight light;
    light.colour = 0xFFFF8000u;
    light.range = 46.0f;
    light.Attach(&place, Vector3(1.0f, 2.0f, 3.0f));
    ASSERT_EQ(place.lights.Count(), 1);
    // The manager finds an entry by the address of this record. The reference is used through all
    // the moves and switches below, so the record has to stay in place while the light lives.
    const D3DLIGHT7& record = light.Record();
    EXPECT_FLOAT_EQ(record.dcvDiffuse.r, 1.0f);
    EXPECT_NEAR(record.dcvDiffuse.g, 128.0f / 255.0f, 1e-6f);
    // The ambient part is 0.7 of the diffuse part: green 0x80 is 128 / 255, about 0.502, which
    // leaves about 0.351.
    EXPECT_NEAR(record.dcvAmbient.g, 0.7f * 128.0f / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(record.dvRange, 46.0f);
    // The factors are scaled by 2.3 / range, here 2.3 / 46 = 0.05. The linear one is 1 * 0.05 and
    // the quadratic one 0.85 * 0.05 * 0.05 = 0.002125.
    EXPECT_FLOAT_EQ(record.dvAttenuation1, 1.0f * 2.3f / 46.0f);
    EXPECT_FLOAT_EQ(record.dvAttenuation2, 0.85f * (2.3f / 46.0f) * (2.3f / 46.0f));
    EXPECT_NE(place.lights.Find(&record)->flags & kLightDynamic, 0u);

    // Two moves in a row show that a move updates the existing entry. Adding one instead would
    // raise the count to 3.
    light.SetPosition(Vector3(4.0f, 5.0f, 6.0f));
    light.SetPosition(Vector3(7.0f, 8.0f, 9.0f));
    ASSERT_EQ(place.lights.Count(), 1);
    EXPECT_EQ(place.lights.Find(&record)->position, Vector3(7.0f, 8.0f, 9.0f));

    light.Disable();
    // A disabled light keeps its entry and only gains a flag, so Enable has nothing to register
    // again.
    EXPECT_NE(place.lights.Find(&record)->flags & kLightDisabled, 0u);
    light.Enable();
    EXPECT_EQ(place.lights.Find(&record)->flags & kLightDisabled, 0u);

    LitPlace other;
    // The light is still attached to the first place here, so Attach itself has to take the old
    // entry out before it adds the new one.
    light.Attach(&other, Vector3());
    EXPECT_EQ(place.lights.Count(), 0) << "moving to another location leaves nothing behind";
    EXPECT_EQ(other.lights.Count(), 1);
    light.Detach();
    EXPECT_EQ(other.lights.Count(), 0);
    EXPECT_EQ(light.GetLocation(), nullptr);
    light.Detach(); // unattached: nothing
}

TEST(DynamicLight, ARangeTooSmallToFallOffReachesNothingWithFiniteFactors)
{
    // Tiny ranges made the falloff factors overflow; times an attenuation of 0 they were NaN.
    for (float range : {1e-39f, 1e-20f, 1e-7f}) {
        SCOPED_TRACE(range);
        LitPlace place;
        DynamicLight light;
        // 2.3 / 1e-39 is already beyond the largest float. For 1e-20 the quotient 2.3e20 still
        // fits but its square does not, and 1e-7 stays finite yet counts as too small as well.
        light.range = range;
        // Zero attenuations are the hard case, because infinity times 0 is NaN, which would spread
        // into every sum it enters.
        light.attenuation1 = 0.0f;
        light.attenuation2 = 0.0f;
        light.Attach(&place, Vector3());
        const LightRecord* record = place.lights.Find(&light.Record());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(light.Record().dvRange, 0.0f) << "reaches nothing";
        // The factors are held twice, in the device record and in the manager's entry, and both
        // copies have to be finite.
        for (float f : {light.Record().dvAttenuation1, light.Record().dvAttenuation2, record->attenuation[1],
                        record->attenuation[2]})
            EXPECT_TRUE(std::isfinite(f)) << f;
        EXPECT_FLOAT_EQ(light.range, range) << "the light keeps the value it read";
    }
    LitPlace place;
    DynamicLight small;
    // 2.3 / 1e-5 is 2.3e5 and its square about 5.3e10, well within a float. The limit therefore
    // lies between 1e-7 and 1e-5.
    small.range = 1e-5f;
    small.Attach(&place, Vector3());
    EXPECT_FLOAT_EQ(small.Record().dvRange, 1e-5f) << "a small but usable range stays";
}

TEST(DynamicLight, CopiesAreUnattachedAndDestroyedLightsLeaveTheManager)
{
    LitPlace place;
    {
        // Both lights live in this inner block, so they are destroyed while the place and its
        // manager still exist.
        DynamicLight light;
        light.range = 30.0f;
        light.Attach(&place, Vector3(1.0f, 0.0f, 0.0f));
        DynamicLight copy;
        // CopyFrom takes the values and the position but not the registration, since an entry
        // belongs to the address of one light's own record.
        copy.CopyFrom(light);
        EXPECT_EQ(copy.GetLocation(), nullptr);
        EXPECT_EQ(copy.GetPosition(), Vector3(1.0f, 0.0f, 0.0f));
        EXPECT_FLOAT_EQ(copy.range, 30.0f);
        EXPECT_EQ(place.lights.Count(), 1);
        EXPECT_NE(place.lights.Find(&light.Record()), nullptr) << "the original stays registered";
        copy.Attach(&place, Vector3(2.0f, 0.0f, 0.0f));
        EXPECT_EQ(place.lights.Count(), 2);
    }
    EXPECT_EQ(place.lights.Count(), 0) << "no record is left pointing at a destroyed light";

    LitPlace dark;
    dark.hasLights = false;
    // Declared after the dark place and therefore destroyed before it, because the light is still
    // attached when the test ends.
    DynamicLight light;
    light.Attach(&dark, Vector3(3.0f, 0.0f, 0.0f));
    light.SetPosition(Vector3(4.0f, 0.0f, 0.0f));
    light.Disable();
    EXPECT_EQ(light.GetPosition(), Vector3(4.0f, 0.0f, 0.0f)) << "without a manager only the values change";
}

} // namespace
