// Animation events read from description lists: keys before the time, kinds and their payload
// arguments with their defaults, effect files held in the effect cache while an event names
// them, and keywords outside the table dropped.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/engine/EffectsPort.h"
#include "core/text/Parcon.h"
#include "models/AnimEvent.h"

namespace {

// Counts the references the events hold on effect files; "missing.fx" does not load.
class CountingEffects : public EffectsPort {
public:
    // Installs itself as the effects port, so each test declares it before reading any event.
    // Locals are destroyed in reverse order, so it is still installed when the events that follow
    // it are freed.
    CountingEffects() { ports::SetEffectsPort(this); }
    ~CountingEffects() override { ports::SetEffectsPort(nullptr); }
    bool AcquireEffect(const char* file) override
    {
        // A refused file is not counted, so it gets no entry in the map.
        if (std::string(file) == "missing.fx") return false;
        ++references[file];
        return true;
    }
    // Nothing clamps the count: one release too many would leave it at -1 and fail a comparison
    // with 0.
    void ReleaseEffect(const char* file) override { --references[file]; }
    std::map<std::string, int> references;
};

// Parses one description list and builds its event. The parser is destroyed on return, so the
// tests look at the event after the parsed tree is gone. The 7 is an arbitrary animation number
// that the table test expects back in the event.
std::unique_ptr<AnimEvent> Read(const std::string& text)
{
    Parcon parser;
    parser.ParseMemory(text.data(), text.size(), "events");
    return ReadAnimEvent(*parser.Root()->At(1), 7);
}

TEST(AnimEvent, ReadsKeysTimesAndKinds)
{
    CountingEffects effects;
    struct Case {
        const char* text;
        int kind;
        // The expected key before packing. A key keeps four characters, so "longkey" must equal
        // the packed "long".
        const char* key;
        float time;
    };
    // clang-format off
    const Case cases[] = {
        {"(step 0.5)", kAnimEventStep, "", 0.5f},
        {"(step left 0.25 3)", kAnimEventStep, "left", 0.25f},
        {"(step longkey 1)", kAnimEventStep, "long", 1.0f},
        {"(step -1 2)", kAnimEventStep, "-1", 2.0f},     // a minus sign is not a number: a key
        {"(die)", kAnimEventDie, "die", 0.0f},           // only the keyword: its own key, time 0
        {"(shaft_begin 0.1)", kAnimEventShaftBegin, "", 0.1f},
        {"(shaft_end 0.1)", kAnimEventShaftEnd, "", 0.1f},
        {"(missile_hide 0.1)", kAnimEventMissileHide, "", 0.1f},
        {"(missile_weapon 0.1)", kAnimEventMissileWeapon, "", 0.1f},
        {"(missile_hand 0.1)", kAnimEventMissileHand, "", 0.1f},
        {"(attack 0.3)", kAnimEventAttack, "", 0.3f},
        {"(rotate 0.3 2)", kAnimEventRotate, "", 0.3f},
        {"(sound 0.4 \"a.wav\")", kAnimEventSound, "", 0.4f},
        {"(fx 0.6 \"spark.fx\" hand)", kAnimEventFx, "", 0.6f},
        {"(water 0.7 \"splash.fx\" foot)", kAnimEventWater, "", 0.7f},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto event = Read(c.text);
        // A null event must stop the test here, because the lines below dereference it.
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->kind, c.kind);
        EXPECT_EQ(event->key, PackCode(c.key));
        EXPECT_FLOAT_EQ(event->time, c.time);
        EXPECT_EQ(event->animation, 7);
    }
    EXPECT_EQ(Read("(dance 0.5)"), nullptr);
}

TEST(AnimEvent, PayloadsTakeTheirArgumentsOrDefaults)
{
    CountingEffects effects;
    // The cast to a reference throws when the payload has another type, so each of these lines
    // checks the type as well as the value. The temporary event lives until the end of the full
    // expression, long enough for the value to be read.
    EXPECT_EQ(dynamic_cast<AnimEventStep&>(*Read("(step 0.5)")->payload).value, -1);
    EXPECT_EQ(dynamic_cast<AnimEventStep&>(*Read("(step left 0.5 4)")->payload).value, 4);
    EXPECT_FLOAT_EQ(dynamic_cast<AnimEventAttack&>(*Read("(attack 0.5)")->payload).value, 1.0f);
    EXPECT_FLOAT_EQ(dynamic_cast<AnimEventRotate&>(*Read("(rotate 0.5 0.25)")->payload).value, 0.25f);

    // The event is held in a variable because the payload reference below points into it.
    const auto plain = Read("(sound 0.5 \"a.wav\")");
    const auto& sound = dynamic_cast<AnimEventText&>(*plain->payload);
    EXPECT_EQ(sound.text, "a.wav");
    EXPECT_EQ(sound.priority, 0);
    EXPECT_FLOAT_EQ(sound.gain, 1.0f);
    // After the file name come the priority, then the gain: 3 and 0.5 here, against 0 and 1.0 when
    // left out.
    const auto full = Read("(sound 0.5 \"b.wav\" 3 0.5)");
    EXPECT_EQ(dynamic_cast<AnimEventText&>(*full->payload).priority, 3);
    EXPECT_FLOAT_EQ(dynamic_cast<AnimEventText&>(*full->payload).gain, 0.5f);

    // The argument after the file is either a bone or a height: "hand" gives a bone and height 0,
    // while 2.5 gives a height and no bone.
    const auto onBone = Read("(fx 0.5 \"spark.fx\" hand)");
    const auto& bone = dynamic_cast<AnimEventFxValue&>(*onBone->payload);
    EXPECT_TRUE(bone.HasFile());
    EXPECT_EQ(bone.Bone(), "hand");
    EXPECT_FLOAT_EQ(bone.Height(), 0.0f);
    const auto raised = Read("(fx 0.5 \"spark.fx\" 2.5)");
    EXPECT_FALSE(dynamic_cast<AnimEventFxValue&>(*raised->payload).HasBone());
    EXPECT_FLOAT_EQ(dynamic_cast<AnimEventFxValue&>(*raised->payload).Height(), 2.5f);
    // A negative height is not a number to the reader: it names a bone.
    EXPECT_EQ(dynamic_cast<AnimEventFxValue&>(*Read("(fx 0.5 \"spark.fx\" -2)")->payload).Bone(), "-2");
}

TEST(AnimEvent, EffectEventsHoldOneReferenceWhileTheyLive)
{
    CountingEffects effects;
    {
        // The inner scope frees the events while the counter is still there to be read. The two
        // kinds name the same file, so its count reaches 2.
        const auto a = Read("(fx 0.5 \"spark.fx\")");
        const auto b = Read("(water 0.5 \"spark.fx\" foot)");
        EXPECT_EQ(effects.references["spark.fx"], 2);
        const auto missing = Read("(fx 0.5 \"missing.fx\")");
        // A file that fails to load does not drop the event: it stays without a file, and spawning
        // it returns 0.
        ASSERT_NE(missing, nullptr);
        EXPECT_FALSE(dynamic_cast<AnimEventFxValue&>(*missing->payload).HasFile());
        EXPECT_EQ(dynamic_cast<AnimEventFxValue&>(*missing->payload).Spawn(Vector3(), Vector3(0, 0, 1)), 0u);
    }
    // Both events are gone by now, and each gave back its one reference: 2 down to 0.
    EXPECT_EQ(effects.references["spark.fx"], 0);
}

} // namespace
