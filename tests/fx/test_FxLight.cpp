// Light effects: their keywords, registration with the location's light manager while they run,
// the flash of an effect let go, flicker, copies, and a range that reaches nothing.
#include <cmath>

#include "FxKindTestUtil.h"
#include "FxTestUtil.h"
#include "fx/FxFactory.h"
#include "fx/FxHandle.h"
#include "fx/FxLight.h"
#include "fx/FxList.h"

namespace {

using fxkind::Effect;
using fxkind::LitLocation;
using fxkind::WriteEffect;

// Follows a light effect from its file to the location's light manager and out again. A light
// registers its record when it starts at a location that has a manager, and leaves on Stop, on
// deletion or while the detail level hides it. The tests look the record up in the manager by the
// address of the light's own record and count what is registered. The location has to outlive the
// lights, so it is declared before them. The detail mask is a global, so the test that changes it
// sets it before each start.
class FxLightTest : public fxtest::FxTest {};

// Null means the name made no light. A light file that is missing still gives a light with the
// default values, while a malformed one throws out of MakeFx.
std::unique_ptr<FxLight> LoadLight(const std::string& file)
{
    std::unique_ptr<Fx> fx = MakeFx(file);
    auto* light = dynamic_cast<FxLight*>(fx.get());
    if (!light) return nullptr;
    fx.release();
    return std::unique_ptr<FxLight>(light);
}

TEST_F(FxLightTest, KeywordsSetTheLightAndAMissingFileKeepsTheDefaults)
{
    struct Case {
        std::vector<fxgen::EffectEntry> entries;
        // Packed with alpha on top, which stays FF whatever the file says. Channels are cut and
        // not rounded: 0.5 * 255 = 127.5 gives 7F. A fourth value, such as the 0.2 in the third
        // case, changes nothing.
        std::uint32_t colour;
        // Keywords are matched with their case, so "Range" with a capital leaves the range at 120
        // where "range" sets it to 40.
        float range, a0, a1, a2;
        bool blink;
    };
    // clang-format off
    const Case cases[] = {
        {{},                                                    0xFFFFEE99u, 120, 0, 1, 0.85f, false},
        {{{"color", {"1", "0", "0"}, {}}},                      0xFFFF0000u, 120, 0, 1, 0.85f, false},
        {{{"color", {"0", "0.5", "1", "0.2"}, {}}},             0xFF007FFFu, 120, 0, 1, 0.85f, false},
        {{{"range", {"40"}, {}}, {"blink", {"1"}, {}}},         0xFFFFEE99u, 40,  0, 1, 0.85f, true},
        {{{"attenuation0", {"0.5"}, {}}, {"attenuation1", {"2"}, {}}, {"attenuation2", {"0.25"}, {}}},
                                                                0xFFFFEE99u, 120, 0.5f, 2, 0.25f, false},
        {{{"Range", {"40"}, {}}, {"blink", {"0"}, {}}},         0xFFFFEE99u, 120, 0, 1, 0.85f, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        auto d = Effect("l", "fxlight");
        // Replaces all the entries of the description, so the first case writes a file with no
        // keywords and shows the defaults.
        d.entries = c.entries;
        auto light = LoadLight(WriteEffect(d));
        ASSERT_NE(light, nullptr);
        SCOPED_TRACE(fxgen::EffectFileText(d));
        EXPECT_EQ(light->Light().colour, c.colour);
        EXPECT_FLOAT_EQ(light->Light().range, c.range);
        EXPECT_FLOAT_EQ(light->Light().attenuation0, c.a0);
        EXPECT_FLOAT_EQ(light->Light().attenuation1, c.a1);
        EXPECT_FLOAT_EQ(light->Light().attenuation2, c.a2);
        EXPECT_EQ(light->blink, c.blink);
    }
    auto missing = LoadLight("nothing.fxlight");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->Light().colour, 0xFFFFEE99u);
    EXPECT_FLOAT_EQ(missing->Light().range, 120.0f);

    // Only absence is forgiven: a file that is there but cannot be parsed stops the making of the
    // light.
    WriteEffect(Effect("bad", "fxlight").Raw("(range)"));
    EXPECT_THROW(MakeFx("bad.fxlight"), Exception) << "a keyword without its value is the Parcon error";
}

TEST_F(FxLightTest, ALetGoLightFlashesUntilTheNextPassAndAHeldOneShinesUntilStopped)
{
    LitLocation place;
    FxList list(&place.location);
    WriteEffect(Effect("red", "fxlight").Key("color", {"1", "0", "0"}).Key("range", {"10"}));

    Fx* flash = list.Create("red.fxlight");
    ASSERT_NE(flash, nullptr);
    // Taken before the pass that deletes the light. Afterwards the raw pointer dangles, and the
    // handle is the way to ask whether the light still lives.
    const FxHandle flashHandle = list.HandleOf(flash);
    flash->Start(Vector3(1, 2, 3), Vector3(0, 0, 1), &place.location);
    EXPECT_TRUE(flash->IsRunning());
    ASSERT_EQ(place.lights.Count(), 1);
    EXPECT_EQ(place.lights.Find(&dynamic_cast<FxLight*>(flash)->Light().Record())->colour, 0xFFFF0000u);
    // A light's update answers false even while it shines, so with auto-remove left on the first
    // pass deletes it. That is what makes it a flash.
    list.Update();
    EXPECT_EQ(flashHandle.Get(), nullptr);
    EXPECT_EQ(place.lights.Count(), 0) << "a deleted light never stays registered";

    auto* held = dynamic_cast<FxLight*>(list.Create("red.fxlight"));
    ASSERT_NE(held, nullptr);
    // Must come before the first pass, or the light would go the way of the flash above.
    held->SetAutoRemove(false);
    held->Start(Vector3(), Vector3(), &place.location);
    for (int i = 0; i < 3; ++i) list.Update();
    EXPECT_TRUE(held->IsRunning());
    // No pass runs between the move and the check, so SetPosition itself has to bring the
    // registered record up to date.
    held->SetPosition(Vector3(5, 0, 0));
    ASSERT_EQ(place.lights.Count(), 1);
    EXPECT_EQ(place.lights.Find(&held->Light().Record())->position, Vector3(5, 0, 0));
    EXPECT_TRUE(held->Stop());
    EXPECT_FALSE(held->IsRunning());
    EXPECT_EQ(place.lights.Count(), 0);
    EXPECT_TRUE(held->Stop()) << "a second stop removes nothing";

    // A location without a light manager: never registered, never lit.
    Location dark;
    // The same light is started again after its stop. With no manager to register with, it does
    // not count as running.
    held->Start(Vector3(), Vector3(), &dark);
    EXPECT_FALSE(held->IsRunning());
}

TEST_F(FxLightTest, ACopyIsNotLitUntilStartedAndRangeZeroStaysFinite)
{
    LitLocation place;
    WriteEffect(Effect("zero", "fxlight").Key("range", {"0"}));
    auto light = LoadLight("zero.fxlight");
    ASSERT_NE(light, nullptr);
    light->Start(Vector3(), Vector3(), &place.location);
    const LightRecord* record = place.lights.Find(&light->Light().Record());
    ASSERT_NE(record, nullptr);
    // Dividing by a range of 0 would leave infinities or NaN in the record, so every attenuation
    // value is tested.
    for (float a : record->attenuation) EXPECT_TRUE(std::isfinite(a));

    // The original is running and registered when it is copied. The copy must not take over that
    // registration, so the count stays at 1 until the copy is started.
    std::unique_ptr<WorldObject> made = light->Clone();
    auto* copy = dynamic_cast<FxLight*>(made.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->IsRunning());
    EXPECT_EQ(place.lights.Count(), 1);
    copy->Start(Vector3(1, 0, 0), Vector3(), &place.location);
    EXPECT_EQ(place.lights.Count(), 2);
    // The copy is registered under its own record, so deleting it removes one light and leaves the
    // original's in place.
    made.reset();
    EXPECT_EQ(place.lights.Count(), 1);
}

TEST_F(FxLightTest, ABlinkingLightIsOnInAboutHalfOfTheFrames)
{
    LitLocation place;
    WriteEffect(Effect("blink", "fxlight").Key("blink", {"1"}));
    auto light = LoadLight("blink.fxlight");
    ASSERT_NE(light, nullptr);
    light->Start(Vector3(), Vector3(), &place.location);
    int on = 0;
    const int frames = 2000;
    for (int i = 0; i < frames; ++i) {
        // False is the normal answer of a running light. With no list here to act on it, the light
        // simply goes on.
        EXPECT_FALSE(light->UpdateEffect());
        const LightRecord* record = place.lights.Find(&light->Light().Record());
        ASSERT_NE(record, nullptr) << "the record stays registered while off";
        // Off is a flag on the record and not a removal, so the lookup above must succeed in dark
        // frames too.
        if (!(record->flags & kLightDisabled)) ++on;
    }
    // The limits are 800 and 1200 of 2000 frames. If every frame were an even, independent chance,
    // the spread would be about 22 frames, so a chance failure is very unlikely.
    EXPECT_GT(on, frames * 4 / 10);
    EXPECT_LT(on, frames * 6 / 10);
}

// The detail levels that hide detail effects (1 and 2) take a running light out of the light
// manager without ending it; raising the level brings it back. A held light, a light inside a
// group and an object's static light (whose update the hidden pass skips) all follow.
TEST_F(FxLightTest, TheDetailLevelWithdrawsARunningLightAndRaisingItBringsItBack)
{
    LitLocation place;
    FxList list(&place.location);
    WriteEffect(Effect("red", "fxlight").Key("color", {"1", "0", "0"}).Key("range", {"10"}));
    WriteEffect(Effect("lamps", "fxgroup").Key("lifeTime", {"100"}).Key("Fx", {"red.fxlight"}));
    struct Case {
        const char* file;
        bool isStatic;
    };
    const Case cases[] = {{"red.fxlight", false}, {"lamps.fxgroup", false}, {"red.fxlight", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << (c.isStatic ? " static" : ""));
        // The previous case leaves the mask at 23, so each case starts again from full detail.
        effectsDetailMask = 31;
        Fx* fx = list.Create(c.file);
        ASSERT_NE(fx, nullptr);
        const FxHandle h = list.HandleOf(fx);
        // Without this the lone light would be deleted by the first pass and could not be
        // withdrawn and brought back.
        fx->SetAutoRemove(false);
        fx->staticEffect = c.isStatic;
        fx->Start(Vector3(1, 2, 3), Vector3(), &place.location);
        list.Update();
        EXPECT_EQ(place.lights.Count(), 1);
        // Both hiding levels are tried in turn without raising the mask between them, so the
        // second pass also covers a light that is already withdrawn.
        for (std::uint32_t mask : {0u, 1u}) {
            effectsDetailMask = mask;
            list.Update();
            EXPECT_EQ(place.lights.Count(), 0) << "mask " << mask;
            EXPECT_TRUE(fx->IsRunning()) << "withdrawn, not ended: its holder keeps it";
        }
        fx->SetPosition(Vector3(4, 5, 6));
        EXPECT_EQ(place.lights.Count(), 0) << "a move while withdrawn registers nothing";
        // Level 3, the lower of the two that show detail effects, is already enough to bring the
        // light back.
        effectsDetailMask = 23;
        list.Update();
        ASSERT_EQ(place.lights.Count(), 1);
        // Auto-remove is off, so the kill is what lets the next pass delete the effect and leave
        // list and manager empty for the next case.
        fx->Kill(true);
        list.Update();
        EXPECT_EQ(h.Get(), nullptr);
        EXPECT_EQ(place.lights.Count(), 0);
    }

    // Started while the level hides detail effects: running, registered only once raised.
    effectsDetailMask = 1;
    auto light = LoadLight("red.fxlight");
    ASSERT_NE(light, nullptr);
    light->Start(Vector3(7, 0, 0), Vector3(), &place.location);
    EXPECT_TRUE(light->IsRunning());
    EXPECT_EQ(place.lights.Count(), 0);
    effectsDetailMask = 31;
    // Raising the mask does nothing by itself; the next update notices it and registers the light,
    // at the place given to Start while it was hidden.
    light->UpdateEffect();
    ASSERT_EQ(place.lights.Count(), 1);
    EXPECT_EQ(place.lights.Find(&light->Light().Record())->position, Vector3(7, 0, 0));
    EXPECT_EQ(place.lights.Find(&light->Light().Record())->colour, 0xFFFF0000u);
}

} // namespace
