// Particle systems: the text file and its damaged forms, the tracks, emission, motion and death
// of particles, the safety limits, and the quads drawn through the real render device.
#include <cmath>
#include <string>

#include "ParticleTestUtil.h"
#include "TestUtil.h"
#include "core/base/Exception.h"
#include "fx/ParticleSystem.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "tests/location/LocationTestUtil.h"

using particletest::ParticleDrawFixture;
using particletest::StillGenerator;

namespace {

// The four bits from 20 up hold the source blend factor and the four from 16 the destination, both
// numbered as Direct3D numbers them: zero is 1, one is 2, source alpha is 5.
std::uint32_t Source(std::uint32_t flags) { return (flags >> 20) & 0xF; }
std::uint32_t Dest(std::uint32_t flags) { return (flags >> 16) & 0xF; }

// Counts the alive flags over the whole pool instead of trusting liveCount, so tests can hold the
// two against each other. It cannot stop early, since dead slots may lie between live ones.
int CountAlive(const ParticleSystem& s)
{
    int n = 0;
    for (int i = 0; i < ParticleSystem::kPoolSize; ++i) n += s.ParticleAt(i).alive ? 1 : 0;
    return n;
}

TEST(ParticleTrack, InterpolatesBetweenNodesAndHoldsTheEnds)
{
    ParticleTrack track;
    EXPECT_EQ(track.Evaluate(5), Vector3());
    track.AddNode(1000, Vector3(100, 10, 1));
    // Added after the node for 1000 ms, yet it must end up first: AddNode keeps the nodes in time
    // order, which the index checks at the end confirm.
    track.AddNode(0, Vector3(0, 0, 0));
    struct Case {
        int t;
        float x;
    } cases[] = {{-5, 0}, {0, 0}, {250, 25}, {500, 50}, {1000, 100}, {4000, 100}};
    // Between two nodes the value is linear, so 250 ms gives 100 * 250 / 1000 = 25; before the
    // first and after the last time the end values hold.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(track.Evaluate(c.t).x, c.x) << c.t;
    track.AddNode(500, Vector3(7, 0, 0));
    EXPECT_EQ(track.count, 3);
    EXPECT_FLOAT_EQ(track.Evaluate(500).x, 7);
    track.AddNode(500, Vector3(9, 0, 0));
    EXPECT_EQ(track.count, 3) << "the same time replaces its value";
    EXPECT_FLOAT_EQ(track.Evaluate(500).x, 9);
    EXPECT_EQ(track.nodes[0].time, 0);
    EXPECT_EQ(track.nodes[2].time, 1000);
}

TEST(ParticleTrack, ASeventeenthTimeIsAFailedAssertionAndLosesNothing)
{
    ParticleTrack track;
    // Fills the track with values 0 to 15 at 0, 10, ... 150 ms, so a node's value tells which one
    // it is.
    for (int i = 0; i < ParticleTrack::kMaxNodes; ++i) track.AddNode(i * 10, Vector3(static_cast<float>(i), 0, 0));
    track.AddNode(50, Vector3(-1, 0, 0)); // an existing time still replaces
    try {
        track.AddNode(1000, Vector3());
        ADD_FAILURE() << "no assertion";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Code(), kErrorAssert);
        EXPECT_NE(std::string(e.Message()).find("numNodes < maxNodes"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(track.count, ParticleTrack::kMaxNodes);
    EXPECT_FLOAT_EQ(track.Evaluate(50).x, -1);
    // The last node still answers with its own 15, so the refused one neither pushed it out nor
    // overwrote it.
    EXPECT_FLOAT_EQ(track.Evaluate(150).x, 15);
}

TEST(ParticleSystem, ReadsBlendAccelerationSpansAndSections)
{
    struct Case {
        const char* text;
        std::uint32_t source, dest;
        const char* why;
    } cases[] = {
        {"generator\n", 5, 2, "no genblend: additive"},
        {"generator\ngenblend s 302 d 303\n", 5, 6, "source alpha, inverse source alpha"},
        {"generator\ngenblend s 0 d 1\n", 1, 2, "zero, one"},
        {"generator\ngenblend s 308 d 306\n", 11, 9, "saturate, destination colour"},
        {"generator\ngenblend s 999 d 303\n", 5, 6, "an unknown source keeps the default"},
        {"generator\ngenblend s 302 d 30A\n", 5, 2, "an unknown destination keeps the default"},
        {"generator\ngenblend s junk\n", 1, 1, "unparsable codes are 0 (zero)"},
    };
    for (const Case& c : cases) {
        ParticleSystem s;
        s.LoadText(c.text, false);
        EXPECT_EQ(s.materialFlags & 0x80000002u, 0x80000002u) << c.why;
        EXPECT_EQ(Source(s.materialFlags), c.source) << c.why;
        EXPECT_EQ(Dest(s.materialFlags), c.dest) << c.why;
    }

    ParticleSystem s;
    // Flow ends at 2500 ms and angle at 3000, so the emission span is the later, 3000; alpha ends
    // at 0 and colour at 700, so the life span is 700. The comments and the unknown key must leave
    // no trace.
    s.LoadText("# a comment line\n"
               "generator // first\n"
               "genaccel a 1 b 2 c 3\n"
               "flow t 0 f 0 v 5\nflow t 2500 f 0 v 5\nangle t 3000 f 0 lo 0 hi 5\n"
               "alpha t 0 f FF v 200\ncolor t 700 f 0 c 80FF10\nunknown x 1\n"
               "\n"
               "generator\n"
               "radius t 0 f 0 v 1\n"
               "generator\n",
               true);
    // The file's b and c change places: b 2 lands in z and c 3 in y.
    EXPECT_EQ(s.acceleration, Vector3(1, 3, 2));
    EXPECT_TRUE(s.hasAcceleration);
    EXPECT_EQ(s.emissionSpan, 3000);
    EXPECT_EQ(s.lifeSpan, 700);
    EXPECT_EQ(s.colorTrack.Evaluate(0), Vector3(0x80, 0xFF, 0x10));
    // Alpha is stored twice: x is the working value that SetColor scales, y keeps what the file
    // gave.
    EXPECT_EQ(s.alphaTrack.Evaluate(0), Vector3(200, 200, 0));
    ASSERT_EQ(s.ChainLength(), 2) << "a last \"generator\" line starts nothing";
    EXPECT_EQ(s.next->emissionSpan, 1000) << "tracks ending at 0 ms give 1000 ms";
    EXPECT_EQ(s.next->lifeSpan, 1000);
    EXPECT_FALSE(s.next->hasAcceleration);
    EXPECT_EQ(s.next->materialFlags, ParticleSystem::kDefaultMaterialFlags);
    EXPECT_TRUE(s.HasQuadBuffer());
    EXPECT_TRUE(s.next->HasQuadBuffer());
}

TEST(ParticleSystem, KeyLinesBeforeAnyGeneratorBelongToTheFirst)
{
    // Keys without a section line go into the head. The first "generator" line after them opens
    // nothing new, because the head already counts as that generator, so the radius line in the
    // second case joins it; only a second such line starts another.
    struct Case {
        const char* text;
        int generators;
    } cases[] = {
        {"flow t 0 f 0 v 10\ngenaccel a 0 b 0 c 1\n", 1},
        {"flow t 0 f 0 v 10\ngenaccel a 0 b 0 c 1\ngenerator\nradius t 0 f 0 v 2\n", 1},
        {"flow t 0 f 0 v 10\ngenaccel a 0 b 0 c 1\ngenerator\ngenerator\nflow t 0 f 0 v 1\n", 2},
    };
    for (const Case& c : cases) {
        ParticleSystem s;
        s.LoadText(c.text, false);
        EXPECT_EQ(s.ChainLength(), c.generators) << c.text;
        EXPECT_FLOAT_EQ(s.flowTrack.Evaluate(0).x, 10) << c.text;
        EXPECT_EQ(s.acceleration, Vector3(0, 1, 0)) << c.text;
    }
}

TEST(ParticleSystem, AMissingFileIsAClearErrorAndLeavesAnEmptyChain)
{
    testutil::TempDir dir;
    testutil::ScopedCwd cwd(dir.path());
    testutil::WriteFile(dir.path() / "good.par",
                        StillGenerator(10, 1, "FF0000", 255) + StillGenerator(5, 1, "00FF00", 255));
    ParticleSystem s;
    s.Load("good.par", true);
    ASSERT_EQ(s.ChainLength(), 2);
    try {
        s.Load("data\\missing.par", true);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.Message()).find("missing.par"), std::string::npos) << e.Message();
    }
    // The head is the object itself, so an emptied chain still has length 1. It can be updated as
    // before and reports no particles.
    EXPECT_EQ(s.ChainLength(), 1);
    EXPECT_EQ(s.flowTrack.count, 0);
    EXPECT_EQ(s.Update(Vector3(), Vector3(0, 1, 0), Vector3(1, 0, 0), 0.1f), 0);
}

// A track given a seventeenth time, a file in which no generator has a "flow" line (it would
// never emit: an empty file, random bytes) and a file outside the game directory are the file's
// errors (which a script's load or an effect's owner can answer), naming it; the track's own
// assertion is never reached from a file.
TEST(ParticleSystem, DamagedAndOutsideFilesAreTheFilesErrors)
{
    testutil::TempDir dir;
    testutil::ScopedCwd cwd(dir.path());
    testutil::TempDir outside;
    // The flow line keeps the "flow" error out of the way, so the seventeenth radius time, 160 ms,
    // is what gets reported.
    std::string seventeen = "flow t 0 f 0 v 9\n";
    for (int t = 0; t < 17; ++t) seventeen += "radius t " + std::to_string(t * 10) + " f 0 v 1\n";
    testutil::WriteFile(dir.path() / "seventeen.par", seventeen);
    // Sixteen alpha times from 0 to 150 ms fill the track exactly. Alone they lack a flow line,
    // which makes still.par; with a flow line and time 0 repeated they make again.par, which
    // loads.
    std::string full;
    for (int t = 0; t < 16; ++t) full += "alpha t " + std::to_string(t * 10) + " f 0 v 1\n";
    testutil::WriteFile(dir.path() / "again.par", "flow t 0 f 0 v 1\n" + full + "alpha t 0 f 0 v 3\n");
    testutil::WriteFile(dir.path() / "empty.par", "");
    testutil::WriteFile(dir.path() / "random.par", testutil::NoiseBytes(4096));
    testutil::WriteFile(dir.path() / "still.par", full);
    // A valid generator file that exists, so that only its place outside the game directory can
    // make the load fail.
    testutil::WriteFile(outside / "real.par", StillGenerator(10, 1, "FF0000", 255));
    const std::string climbing = "..\\" + outside.path().filename().string() + "\\real.par";
    const struct {
        std::string file;
        std::string message;
    } cases[] = {
        {"seventeen.par", "Particle system \"seventeen.par\": more than 16 times in a \"radius\" track"},
        // No generator that would ever emit: nothing the reader knows, or no "flow" line.
        {"empty.par", "Particle system \"empty.par\" holds no \"flow\" line: it would emit nothing"},
        {"random.par", "Particle system \"random.par\" holds no \"flow\" line"},
        {"still.par", "Particle system \"still.par\" holds no \"flow\" line"},
        {climbing, climbing},
        {(outside / "real.par").string(), (outside / "real.par").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ParticleSystem s;
        try {
            s.Load(c.file, true);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_TRUE(IsFileFault(e)) << e.Code();
            EXPECT_NE(std::string(e.Message()).find(c.message), std::string::npos) << e.Message();
        }
    }
    // A full track still takes a time it holds: the value is replaced.
    ParticleSystem again;
    again.Load("again.par", false);
    EXPECT_EQ(again.alphaTrack.count, 16);
    EXPECT_FLOAT_EQ(again.alphaTrack.Evaluate(0).x, 3.0f);
}

TEST(ParticleSystem, EmitsAtTheFlowRateAlongEachParticlesPath)
{
    // 9.5 per second (not a multiple of the steps, so no emission time falls on a step's end),
    // speed 1 unit per second straight along +y.
    const std::string text = "generator\nflow t 0 f 0 v 9.5\ninitvel t 0 f 0 lo 1 hi 1\nradius t 0 f 0 v 1\n";
    // 9.5 a second is one every 105.3 ms, so emissions fall at 0, 105.3 and 210.5 ms. Updates
    // ending at 50, 100, ... 300 ms have seen 1, 1, 2, 2, 3 and 3 of them: elapsed time decides,
    // not the number of updates.
    ParticleSystem slow;
    slow.LoadText(text, false);
    slow.Start(-1);
    std::vector<int> counts;
    for (int i = 0; i < 6; ++i) {
        slow.Update(Vector3(), Vector3(0, 1, 0), Vector3(1, 0, 0), 0.05f);
        counts.push_back(slow.liveCount);
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 1, 2, 2, 3, 3})) << "one every other update";

    ParticleSystem fast;
    fast.LoadText("generator\nflow t 0 f 0 v 10\ninitvel t 0 f 0 lo 1 hi 1\nradius t 0 f 0 v 1\n", false);
    fast.Start(-1);
    // Update returns the number of live particles it found on entry, so this call gives 0 although
    // it emits three, and the next one gives 3.
    EXPECT_EQ(fast.Update(Vector3(0, 5, 0), Vector3(0, 1, 0), Vector3(1, 0, 0), 0.25f), 0) << "the count before";
    ASSERT_EQ(fast.liveCount, 3);
    // Emitted at 0, 0.1 and 0.2 s: each has flown for the rest of the step.
    const float heights[] = {5.05f, 5.15f, 5.25f};
    for (int i = 0; i < 3; ++i) {
        // Slot 0 holds the oldest particle, which has flown the whole 0.25 s and is highest; the
        // heights are listed youngest first, hence the reversed index.
        EXPECT_NEAR(fast.ParticleAt(i).position.y, heights[2 - i], 1e-4f);
        EXPECT_NEAR(fast.ParticleAt(i).velocity.y, 0.25f, 1e-5f) << "a displacement per update";
    }
    EXPECT_EQ(fast.Update(Vector3(), Vector3(0, 1, 0), Vector3(1, 0, 0), 0.25f), 3);
    // It rises by another 0.25 from 5.25 although the emitter has moved to the origin: the
    // position passed in counts only for new particles.
    EXPECT_NEAR(fast.ParticleAt(0).position.y, 5.5f, 1e-4f);
}

TEST(ParticleSystem, FlowsThatCannotEmitSafelyEmitNothingOrAPoolAtMost)
{
    // Flows that are zero, negative, unparsable, NaN or infinite emit nothing, while a huge finite
    // one is cut at the pool's 500: 10000 a second over 0.1 s would be 1000.
    struct Case {
        const char* flow;
        float dt;
        int live;
    } cases[] = {
        {"0", 0.1f, 0},      {"-5", 0.1f, 0},  {"nan", 0.1f, 0},     {"junk", 0.1f, 0},
        {"1e30", 0.1f, 500}, {"inf", 0.1f, 0}, {"10000", 0.1f, 500}, {"10", 1e6f, 500},
    };
    for (const Case& c : cases) {
        ParticleSystem s;
        s.LoadText(std::string("generator\nflow t 0 f 0 v ") + c.flow + "\nradius t 0 f 0 v 1\n", false);
        // The 1e6 s step is 1e9 ms long. With a span of 2e9 ms, which still fits a 32-bit int, its
        // particles cannot die of age before they are counted.
        s.lifeSpan = 2000000000;
        s.Start(-1);
        s.Update(Vector3(), Vector3(0, 1, 0), Vector3(1, 0, 0), c.dt);
        EXPECT_EQ(s.liveCount, c.live) << c.flow;
        EXPECT_EQ(CountAlive(s), c.live) << c.flow;
        // The emission clock has to catch up with the time even when emissions were dropped;
        // otherwise the next update would try to make up the missing ones.
        EXPECT_EQ(s.emitClock, s.time) << c.flow << ": no backlog is kept";
    }
}

TEST(ParticleSystem, EmissionDirectionsThatGiveNoFrameFallBack)
{
    // A zero direction falls back to straight up. A direction parallel or opposite to the up
    // vector, or one given with a zero up vector, is still followed, brought to length 1.
    struct Case {
        Vector3 direction, up, expected;
    } cases[] = {
        {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)},
        {Vector3(1, 0, 0), Vector3(1, 0, 0), Vector3(1, 0, 0)},
        {Vector3(0, 0, -3), Vector3(0, 0, 1), Vector3(0, 0, -1)},
        {Vector3(0, 2, 0), Vector3(0, 0, 0), Vector3(0, 1, 0)},
    };
    for (const Case& c : cases) {
        ParticleSystem s;
        // Speed 10 over 0.1 s is a displacement of 1 and the cone is 0 degrees wide, so the
        // velocity equals the unit direction used. At 9 a second the second particle is due at 111
        // ms, after the step.
        s.LoadText("flow t 0 f 0 v 9\nangle t 0 f 0 lo 0 hi 0\ninitvel t 0 f 0 lo 10 hi 10\nradius t 0 f 0 v 1\n",
                   false);
        s.Start(-1);
        s.Update(Vector3(), c.direction, c.up, 0.1f);
        ASSERT_EQ(s.liveCount, 1);
        const Vector3 v = s.ParticleAt(0).velocity;
        EXPECT_NEAR(v.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(v.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(v.z, c.expected.z, 1e-5f);
    }
}

TEST(ParticleSystem, RandomDrawsStayInTheirRangeAndConesInTheirAngles)
{
    for (int i = 0; i < 20000; ++i) {
        const float r = RandomBetween(2.0f, 3.0f);
        ASSERT_GE(r, 2.0f);
        ASSERT_LT(r, 3.0f);
    }
    // 999 a second over 0.4 s gives emissions 0 to 399, so 400 particles, fewer than the pool
    // holds, and none is replaced. The alpha time of 5000 ms sets a life span far past the step.
    ParticleSystem s;
    s.LoadText("flow t 0 f 0 v 999\nangle t 0 f 0 lo 10 hi 20\ninitvel t 0 f 0 lo 1 hi 2\nradius t 0 f 0 v 1\n"
               "alpha t 5000 f 0 v 1\n",
               false);
    s.Start(-1);
    s.Update(Vector3(), Vector3(0, 0, 1), Vector3(0, 1, 0), 0.4f);
    ASSERT_EQ(s.liveCount, 400);
    for (int i = 0; i < 400; ++i) {
        // Velocity is a displacement per update; dividing by the step brings back units per
        // second. The cone's axis is +z, so the angle off it comes from v.z over the speed.
        const Vector3 v = s.ParticleAt(i).velocity * (1.0f / 0.4f);
        const float speed = v.Length();
        EXPECT_GE(speed, 0.999f);
        EXPECT_LT(speed, 2.001f);
        const float angle = RadToDeg(std::acos(v.z / speed));
        EXPECT_GE(angle, 9.99f);
        EXPECT_LE(angle, 20.01f);
    }
}

TEST(ParticleSystem, ParticlesDieAtTheirLifeSpanOrWhenTooSmall)
{
    // The particle is emitted at time 0. With a span of 1000 ms it outlasts ten further updates,
    // to 1.1 s, and the eleventh removes it; with 300 ms it outlasts three. A radius of 0.05 is
    // too small, so that one is gone by the first.
    struct Case {
        const char* radius;
        int lifeMs;
        int updatesAlive; // updates after the emitting one that keep the particle
    } cases[] = {{"1", 1000, 10}, {"0.05", 1000, 0}, {"1", 300, 3}};
    for (const Case& c : cases) {
        ParticleSystem s;
        s.LoadText(std::string("flow t 0 f 0 v 9\nradius t 0 f 0 v ") + c.radius + "\nalpha t " +
                       std::to_string(c.lifeMs) + " f 0 v 1\n",
                   false);
        s.Start(-1);
        s.Update(Vector3(), Vector3(0, 1, 0), Vector3(1, 0, 0), 0.1f); // one particle of age 0.1
        // Emission stops here; otherwise new particles would keep the live count above zero.
        s.Enable(false);
        int alive = 0;
        while (s.liveCount > 0 && alive < 100) {
            s.Update(Vector3(), Vector3(0, 1, 0), Vector3(1, 0, 0), 0.1f);
            alive += s.liveCount > 0 ? 1 : 0;
        }
        EXPECT_EQ(alive, c.updatesAlive) << c.radius << " " << c.lifeMs;
        EXPECT_EQ(CountAlive(s), 0);
    }
}

TEST(ParticleSystem, FallingParticlesBounceOrSlideAtTheMinimumLevel)
{
    // Speed 20 over 0.1 s is -2 per update from height 1, so the emitting update already leaves
    // the particle at -1, below the level. The next one takes a bouncing particle to -3 and turns
    // its velocity to 1.3, which is 0.65 of 2, upwards; without bounce it stays at -1 and keeps
    // its -2.
    struct Case {
        bool bounce;
        float heightAfter, speedAfter;
    } cases[] = {{true, -3.0f, 1.3f}, {false, -1.0f, -2.0f}};
    for (const Case& c : cases) {
        ParticleSystem s;
        s.LoadText("flow t 0 f 0 v 9\ninitvel t 0 f 0 lo 20 hi 20\nradius t 0 f 0 v 1\n", false);
        s.bounce = c.bounce;
        s.SetMinLevel(0.0f);
        s.Start(-1);
        s.Update(Vector3(0, 1, 0), Vector3(0, -1, 0), Vector3(1, 0, 0), 0.1f);
        s.Enable(false);
        ASSERT_NEAR(s.ParticleAt(0).position.y, -1.0f, 1e-5f);
        ASSERT_NEAR(s.ParticleAt(0).velocity.y, -2.0f, 1e-5f);
        s.Update(Vector3(), Vector3(0, 1, 0), Vector3(1, 0, 0), 0.1f);
        EXPECT_NEAR(s.ParticleAt(0).position.y, c.heightAfter, 1e-5f) << c.bounce;
        EXPECT_NEAR(s.ParticleAt(0).velocity.y, c.speedAfter, 1e-5f) << c.bounce;
    }
}

TEST(ParticleSystem, AFullPoolReusesTheOldestSlotsAndTranslateReachesThemAll)
{
    ParticleSystem s;
    s.LoadText(StillGenerator(1000, 1, "FFFFFF", 255, 100000), false);
    s.Start(-1);
    // Seven steps of 0.1 s at 1000 a second ask for about 700 particles, so emission passes the
    // end of the 500 slots and starts over on the oldest.
    for (int i = 0; i < 7; ++i) s.Update(Vector3(1, 2, 3), Vector3(0, 1, 0), Vector3(1, 0, 0), 0.1f);
    EXPECT_EQ(s.liveCount, 500);
    EXPECT_EQ(CountAlive(s), 500);
    s.Translate(Vector3(10, 0, 0));
    for (int i = 0; i < ParticleSystem::kPoolSize; ++i) EXPECT_EQ(s.ParticleAt(i).position, Vector3(11, 2, 3)) << i;
}

// A radius that dips below the smallest size for a moment kills the particles whose age falls in
// the dip at an update and spares the ones that step over it, so the pool fills with gaps. Once
// emission wraps round onto a slot still alive, that particle is replaced, not counted twice: the
// live count stays the number of live slots (the walks over the live particles stop at it).
TEST(ParticleSystem, EmissionIntoAPoolWithGapsKeepsTheLiveCountTrue)
{
    ParticleSystem s;
    // The radius falls to 0 between 100 and 120 ms and is back at 1 by 140, so a particle dies if
    // an update meets it near 120 ms. The steps add up to less than the 10 s life span, which
    // rules out death by age.
    s.LoadText("flow t 0 f 0 v 1000\nradius t 0 f 0 v 1\nradius t 100 f 0 v 1\nradius t 120 f 0 v 0\n"
               "radius t 140 f 0 v 1\nalpha t 10000 f 0 v 1\n",
               false);
    s.Start(-1);
    // At 1000 a second, 0.05 s emits 50 and walks the ages towards the dip, 0.5 s asks for a whole
    // pool, 0 lets no time pass, and 3 s asks for six pools at once.
    const float steps[] = {0.05f, 0.05f, 0.05f, 0.5f, 0.0f, 0.05f, 0.05f, 3.0f, 0.05f, 0.05f, 0.05f, 0.05f};
    for (float dt : steps) {
        s.Update(Vector3(1, 2, 3), Vector3(0, 1, 0), Vector3(1, 0, 0), dt);
        ASSERT_EQ(s.liveCount, CountAlive(s)) << "after a step of " << dt;
        ASSERT_GE(s.nextSlot, 0);
        ASSERT_LT(s.nextSlot, ParticleSystem::kPoolSize);
    }
}

TEST(ParticleSystem, ChainSettersColoursClonesAndClear)
{
    ParticleSystem s;
    s.LoadText(StillGenerator(10, 1, "00FF00", 200) + "alpha t 500 f 0 v 100\n" + StillGenerator(10, 1, "0000FF", 255),
               true);
    ASSERT_EQ(s.ChainLength(), 2);
    // Each generator's colour track becomes a single node. The top byte 0x80, 128, scales the
    // alpha in x: 200 * 128 / 255 is about 100.4 and 100 * 128 / 255 about 50.2.
    s.SetColor(0x80FF0000u);
    for (const ParticleSystem* g = &s; g; g = g->next.get()) {
        EXPECT_EQ(g->colorTrack.count, 1);
        EXPECT_EQ(g->colorTrack.Evaluate(0), Vector3(255, 0, 0));
    }
    EXPECT_NEAR(s.alphaTrack.Evaluate(0).x, 200 * 128 / 255.0f, 1e-3f);
    EXPECT_NEAR(s.alphaTrack.Evaluate(500).x, 100 * 128 / 255.0f, 1e-3f);
    EXPECT_FLOAT_EQ(s.alphaTrack.Evaluate(500).y, 100) << "the file's alpha is kept";
    s.SetGravity(-2.0f);
    s.SetKeepOnMinLevel(true);
    s.SetTeLight(true);
    s.speedScale = 3.0f;
    s.Start(-1);
    s.Update(Vector3(), Vector3(0, 1, 0), Vector3(1, 0, 0), 0.5f);
    ASSERT_GT(s.ChainLiveCount(), 0);

    // The copy takes over the recoloured tracks and the settings of both generators, but none of
    // the particles that are alive at this moment.
    std::unique_ptr<ParticleSystem> copy = s.Clone();
    ASSERT_EQ(copy->ChainLength(), 2);
    EXPECT_EQ(copy->ChainLiveCount(), 0);
    EXPECT_EQ(copy->next->gravity, -2.0f);
    EXPECT_TRUE(copy->next->keepOnMinLevel);
    EXPECT_TRUE(copy->telight);
    EXPECT_EQ(copy->speedScale, 3.0f);
    EXPECT_EQ(copy->colorTrack.Evaluate(0), Vector3(255, 0, 0));
    EXPECT_TRUE(copy->next->HasQuadBuffer());

    s.Clear();
    EXPECT_EQ(s.ChainLength(), 1);
    EXPECT_FALSE(s.HasQuadBuffer());
    EXPECT_EQ(s.gravity, 0.0f);
    EXPECT_FALSE(s.keepOnMinLevel);
    EXPECT_TRUE(s.telight) << "telight outlives Clear";
    EXPECT_EQ(s.speedScale, 3.0f);
    EXPECT_EQ(copy->next->flowTrack.count, 1) << "the clone owns its own chain";
}

class ParticleSystemDraw : public ParticleDrawFixture {};

TEST_F(ParticleSystemDraw, AnOverrideColourDrawsEveryParticleExactlyFromEitherSource)
{
    for (bool filled : {false, true}) {
        if (filled) {
            // The second pass begins and clears its own scene, so pixels left by the first cannot
            // pass for its drawing.
            renderDevice->BeginScene();
            renderDevice->Clear(D3DCLEAR_TARGET, 0xff000000u | kGrey, 1.0f, 0);
        }
        ParticleSystem s;
        // 45 a second over 0.1 s puts emissions at 0, 22, 44, 67 and 89 ms, five per generator.
        // The low alpha of 40, the alpha byte 30 and the light tint must all give way to the
        // override colour.
        s.LoadText(StillGenerator(45, 10, "FF0000", 40, 1000, "genblend s 302 d 303\n") +
                       StillGenerator(45, 5, "0000FF", 255),
                   true);
        s.SetTeLight(true);
        s.Start(-1);
        s.Update(Vector3(40, 60, -0.5f), Vector3(0, 1, 0), Vector3(1, 0, 0), 0.1f);
        ASSERT_EQ(s.ChainLiveCount(), 10);
        if (filled) s.FillBuffer();
        EXPECT_EQ(s.quadCount > 0, filled);
        s.Render(0xFF00FF00u, 30);
        const auto img = Finish();
        ASSERT_FALSE(img.empty());
        EXPECT_EQ(Pixel(img, 40, Row(60)), 0x00FF00u) << filled;
        // (32, 52) lies 8 from the centre on both axes, 11.3 in a straight line: outside a circle
        // of radius 10 but inside the square, so the quad is coloured into its corners.
        EXPECT_EQ(Pixel(img, 32, Row(52)), 0x00FF00u) << filled;
        EXPECT_EQ(Pixel(img, 48, Row(68)), 0x00FF00u) << filled;
        EXPECT_EQ(Pixel(img, 40, Row(75)), kGrey) << filled;
        EXPECT_EQ(Pixel(img, 55, Row(60)), kGrey) << filled;
        EXPECT_EQ(Pixel(img, 120, Row(60)), kGrey) << filled;
    }
}

TEST_F(ParticleSystemDraw, TracksColourAlphaAndBlendOfEachGenerator)
{
    ParticleSystem s;
    // Left: additive red (the default blend); right: half-transparent blue over the grey.
    s.LoadText(StillGenerator(9, 8, "FF0000", 255) +
                   StillGenerator(9, 8, "0000FF", 128, 1000, "genblend s 302 d 303\n"),
               true);
    s.Start(-1);
    s.Update(Vector3(40, 60, -0.5f), Vector3(0, 1, 0), Vector3(1, 0, 0), 0.1f);
    ASSERT_EQ(s.ChainLiveCount(), 2);
    // Both particles start at x 40; moving the second generator's alone to 120 keeps the two
    // blends apart, with untouched grey at 80.
    s.next->Translate(Vector3(80, 0, 0));
    renderStateWord = kStateDefault;
    s.Render(0, 255);
    EXPECT_EQ(renderStateWord, s.next->materialFlags) << "the state word follows the last generator";
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    // The red channel, 0x40 + 0xFF, is capped at 0xFF; green and blue gain nothing and keep the
    // background's 0x40.
    EXPECT_EQ(Pixel(img, 40, Row(60)), 0xFF4040u) << "red added to the grey";
    const std::uint32_t blue = Pixel(img, 120, Row(60));
    // Source alpha 128 leaves 127 parts of the grey: blue comes to about 159.9 and red to about
    // 31.9. The margin of 2 allows for rounding in the device.
    EXPECT_NEAR(static_cast<int>(blue & 0xFF), (0x40 * 127 + 0xFF * 128) / 255, 2);
    EXPECT_NEAR(static_cast<int>(blue >> 16), 0x40 * 127 / 255, 2);
    EXPECT_EQ(Pixel(img, 80, Row(60)), kGrey);
}

TEST_F(ParticleSystemDraw, TheAlphaByteScalesTheParticlesAndNothingIsDrawnWithoutThem)
{
    // Left: opacity one half; right: the alpha byte 128; middle: started but never updated.
    const std::string text = "genblend s 302 d 303\n" + StillGenerator(9, 8, "FFFFFF", 255);
    ParticleSystem half, byte, idle;
    for (ParticleSystem* s : {&half, &byte, &idle}) {
        // The text's blend line stands before its "generator" line and so belongs to that first
        // generator; the chain still holds just one.
        s->LoadText(text, true);
        s->Start(-1);
    }
    half.Update(Vector3(40, 60, -0.5f), Vector3(0, 1, 0), Vector3(1, 0, 0), 0.1f);
    byte.Update(Vector3(120, 60, -0.5f), Vector3(0, 1, 0), Vector3(1, 0, 0), 0.1f);
    half.opacity = 0.5f;
    half.Render(0, 255);
    byte.Render(0, 128);
    idle.Render(0xFFFFFFFFu, 255);
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    EXPECT_NEAR(static_cast<int>(Pixel(img, 40, Row(60)) & 0xFF), (0x40 * 128 + 0xFF * 127) / 255, 2);
    EXPECT_NEAR(static_cast<int>(Pixel(img, 120, Row(60)) & 0xFF), (0x40 * 127 + 0xFF * 128) / 255, 2);
    EXPECT_EQ(Pixel(img, 80, Row(60)), kGrey);
}

} // namespace

namespace {

// The active location's light or smoke colour tints the particles that ask for it.
TEST_F(ParticleSystemDraw, TeLightAndSmokeColourTintByTheActiveLocation)
{
    // The location is loaded as the scripts load one, which makes it the active location.
    loctest::GameDir dir;
    const LocationDescription ground = loctest::FlatDescription(2, 2);
    std::string error;
    ASSERT_TRUE(WriteGeneratedLocation(ground, ".", &error)) << error;
    Location* place = GetLocationHost().CreateNewLocation(ground.path.c_str(), 0, 0);
    ASSERT_NE(place, nullptr);
    SetView();
    // White particles under a pure green light and pure blue smoke: the pixel shows directly which
    // of the two colours was applied.
    place->environment.lightR = 0.0f, place->environment.lightG = 1.0f, place->environment.lightB = 0.0f;
    place->environment.smokeR = 0.0f, place->environment.smokeG = 0.0f, place->environment.smokeB = 1.0f;
    struct Case {
        bool telight, smoke;
        int x;
    } cases[] = {{false, false, 30}, {true, false, 80}, {true, true, 130}};
    for (const Case& c : cases) {
        ParticleSystem s;
        s.LoadText("genblend s 302 d 303\n" + StillGenerator(9, 8, "FFFFFF", 255), true);
        s.SetTeLight(c.telight);
        s.SetUseSmokeColor(c.smoke);
        s.Start(-1);
        s.Update(Vector3(static_cast<float>(c.x), 60, -0.5f), Vector3(0, 1, 0), Vector3(1, 0, 0), 0.1f);
        s.Render(0, 255);
    }
    // Freed only after the last Render, because the tint is taken from the active location.
    GetLocationHost().FreeAll();
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(Pixel(img, 30, Row(60)), 0xFFFFFFu) << "no tint asked for";
    EXPECT_EQ(Pixel(img, 80, Row(60)), 0x00FF00u) << "the light colour";
    EXPECT_EQ(Pixel(img, 130, Row(60)), 0x0000FFu) << "the smoke colour before the light";
}

} // namespace
