// The camera path: compiling key points into runs, playback at whole seconds, the file and its
// damaged forms, editing and the editor drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "TestUtil.h"
#include "location/CamPath.h"

namespace {

// The direction used by nearly all points here; the fourth component, 0, is part of the stored
// value and is compared as well.
const CamVec4 kForward{0.0f, 0.0f, -1.0f, 0.0f};

// Compares x, y and z and leaves out the fourth component, which in a key position is the run
// marker and not a coordinate.
void ExpectAt(const Vector3& got, const CamVec4& want, float tolerance = 1e-3f)
{
    EXPECT_NEAR(got.x, want[0], tolerance);
    EXPECT_NEAR(got.y, want[1], tolerance);
    EXPECT_NEAR(got.z, want[2], tolerance);
}

// Key positions on a pentagon-like course, one per second; every point added after the last.
void AddCourse(CamPath& path, int count)
{
    // The result of AddPoint is ignored on purpose: it is false for the first four points although
    // they are added. With five points they stand 72 degrees apart, each 10 higher than the one
    // before.
    for (int i = 0; i < count; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(count);
        path.AddPoint(Vector3(100.0f * std::cos(a), 50.0f + 10.0f * static_cast<float>(i), 100.0f * std::sin(a)),
                      kForward);
    }
}

// A file of `count` points; markers gives the run marker of each position.
std::string FileText(double duration, const std::vector<float>& markers)
{
    // The layout is the duration of a segment, the number of points, then two lines for each
    // point: x, y, z and run marker, followed by the four components of the direction.
    std::string text = std::to_string(duration) + "\n" + std::to_string(markers.size()) + "\n";
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const float x = 20.0f * static_cast<float>(i);
        text += std::to_string(x) + " 5 " + std::to_string(x * 0.5f) + " " + std::to_string(markers[i]) + "\n";
        text += "0 0 -1 0\n";
    }
    return text;
}

TEST(CamPath, FourPointsDoNotCompileAndTheFifthClosesALoop)
{
    CamPath path;
    AddCourse(path, 3);
    EXPECT_FALSE(path.AddPoint(Vector3(0, 0, 0), kForward)); // added, but too few to compile
    EXPECT_EQ(path.PointCount(), 4);
    EXPECT_EQ(path.segmentCount, 0);
    // Starting needs a compiled path, so four points are not enough.
    EXPECT_FALSE(path.Start(0.0));
    EXPECT_TRUE(path.AddPoint(Vector3(90, 40, -60), kForward));
    EXPECT_EQ(path.PointCount(), 5);
    // The last point is joined to the first, so five points give five segments, and at one second
    // each the total is 5.
    EXPECT_EQ(path.segmentCount, 5);
    EXPECT_DOUBLE_EQ(path.totalTime, 5.0);
}

TEST(CamPath, PassesItsKeyPointsAtWholeSecondsAndLoops)
{
    CamPath path;
    AddCourse(path, 6);
    ASSERT_TRUE(path.Compile());
    ASSERT_EQ(path.segmentCount, 6);
    // Playback times are absolute: the path starts at 10, so second 10 + k is key point k.
    ASSERT_TRUE(path.Start(10.0));
    for (int k = 0; k <= 6; ++k) {
        Vector3 p;
        ASSERT_TRUE(path.GetPos(10.0 + k, &p));
        // At k = 6 one period of six seconds has passed, and k % 6 leads back to point 0.
        ExpectAt(p, path.positions[static_cast<std::size_t>(k % 6)]);
        CamVec4 d{};
        ASSERT_TRUE(path.GetDir(10.0 + k, &d));
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(d[c], kForward[c], 1e-4f);
    }
    // Between keys the curve stays close to the course: halfway it lies near the chord's middle.
    Vector3 mid;
    ASSERT_TRUE(path.GetPos(10.5, &mid));
    const CamVec4& a = path.positions[0];
    const CamVec4& b = path.positions[1];
    const Vector3 chordMiddle((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2);
    const float chord = Vector3::Distance(Vector3(a[0], a[1], a[2]), Vector3(b[0], b[1], b[2]));
    // The curve may bulge away from the straight line between two keys, but by less than 15
    // percent of their distance.
    EXPECT_LT(Vector3::Distance(mid, chordMiddle), 0.15f * chord);
    // Two whole periods later the path is where it started.
    Vector3 again;
    // This is 10 + 12 + 0.25, two periods of six seconds after 10.25, so both calls must give the
    // same place.
    ASSERT_TRUE(path.GetPos(10.0 + 2 * path.totalTime + 0.25, &again));
    Vector3 first;
    ASSERT_TRUE(path.GetPos(10.25, &first));
    ExpectAt(again, CamVec4{first.x, first.y, first.z, 0.0f});
}

TEST(CamPath, RunMarkerCutsThePathIntoRuns)
{
    CamPath path;
    // The marker on point 2 ends the first run there. That run has the segments 0-1 and 1-2, the
    // second has 3-4, 4-5, 5-6 and 6-0: six segments for seven points, as nothing joins 2 to 3.
    ASSERT_TRUE(path.LoadFromText(FileText(1.0, {0, 0, 1, 0, 0, 0, 0})));
    EXPECT_EQ(path.segmentCount, 6);
    EXPECT_DOUBLE_EQ(path.totalTime, 6.0);
    ASSERT_TRUE(path.Start(0.0));
    Vector3 p;
    // Run one: points 0 to 2 at seconds 0 to 2 (point 2 reached just before the cut).
    path.GetPos(1.0, &p);
    ExpectAt(p, path.positions[1]);
    // At exactly second 2 the second run has begun and the position is point 3, so point 2 is
    // sampled just before, with a wider tolerance.
    path.GetPos(2.0 - 1e-6, &p);
    ExpectAt(p, path.positions[2], 0.05f);
    // Run two: points 3 to 6 from second 2 on, then back to point 0.
    for (int k = 2; k <= 5; ++k) {
        path.GetPos(static_cast<double>(k), &p);
        // Because the cut takes no time, the points after it are reached one second early: second
        // k shows point k + 1.
        ExpectAt(p, path.positions[static_cast<std::size_t>(k + 1)]);
    }
    path.GetPos(6.0, &p);
    ExpectAt(p, path.positions[0]);

    // The editor shows the cut as a blue line from point 2 to point 3.
    std::vector<CamPathDrawVertex> strip;
    path.CollectDrawVertices(strip);
    ASSERT_GE(strip.size(), 2u);
    EXPECT_EQ(strip[0].colour, 0xFF0000FFu);
    ExpectAt(strip[0].position, path.positions[2]);
    ExpectAt(strip[1].position, path.positions[3]);
    EXPECT_TRUE(path.playing); // drawing leaves the playback as it found it
    EXPECT_DOUBLE_EQ(path.startTime, 0.0);
}

TEST(CamPath, OpposedKeyDirectionIsTakenNegated)
{
    CamPath path;
    for (int i = 0; i < 5; ++i) {
        // The third key points exactly against its neighbours. At second 2 the path gives z = -1
        // and not the stored 1, so the direction does not swing round to the opposite side and
        // back.
        const CamVec4 d = i == 2 ? CamVec4{0.0f, 0.0f, 1.0f, 0.0f} : kForward;
        path.AddPoint(Vector3(10.0f * static_cast<float>(i), 0.0f, 0.0f), d);
    }
    ASSERT_TRUE(path.Start(0.0));
    CamVec4 d{};
    ASSERT_TRUE(path.GetDir(2.0, &d));
    EXPECT_NEAR(d[2], -1.0f, 1e-4f);
}

TEST(CamPath, SurvivesSaveAndLoad)
{
    testutil::TempDir dir;
    testutil::ScopedCwd cwd(dir.path());
    CamPath path;
    AddCourse(path, 7);
    // The duration is changed after the points were compiled, so Compile has to run again before
    // the times follow it.
    path.segmentDuration = 2.5;
    ASSERT_TRUE(path.Compile());
    std::string error;
    // The folder is made before Save is called, as the path names a file inside it.
    std::filesystem::create_directory(dir / "paths");
    ASSERT_TRUE(path.Save("paths\\intro.cam", &error)) << error;

    CamPath loaded;
    // The folder is asked for in capitals and with a backslash, so the lookup must ignore case and
    // accept that separator.
    ASSERT_TRUE(loaded.Load("PATHS\\intro.cam", &error)) << error;
    EXPECT_EQ(loaded.PointCount(), 7);
    EXPECT_EQ(loaded.selected, 0);
    EXPECT_DOUBLE_EQ(loaded.totalTime, 7 * 2.5);
    ASSERT_TRUE(path.Start(0.0));
    ASSERT_TRUE(loaded.Start(0.0));
    // The path lasts 7 x 2.5 = 17.5 seconds; running to 20 also compares the stretch after it has
    // started over.
    for (double t = 0.0; t < 20.0; t += 0.7) {
        Vector3 a, b;
        path.GetPos(t, &a);
        loaded.GetPos(t, &b);
        ExpectAt(b, CamVec4{a.x, a.y, a.z, 0.0f});
    }
    EXPECT_EQ(testutil::ReadFile(dir / "paths/intro.cam"), path.SaveText());
}

TEST(CamPath, RefusesBadNamesAndShortPaths)
{
    testutil::TempDir dir;
    testutil::ScopedCwd cwd(dir.path());
    CamPath four;
    AddCourse(four, 4);
    std::string error;
    // A path too short to play is not saved, and the refusal must come before a file is created.
    EXPECT_FALSE(four.Save("four.cam", &error));
    EXPECT_FALSE(std::filesystem::exists(dir / "four.cam"));

    CamPath path;
    AddCourse(path, 5);
    // An empty name, one that climbs out of the directory, an absolute one and one of 300
    // characters. Save and Load must both refuse them, and Save must say why.
    for (const std::string& name :
         {std::string(), std::string("..\\..\\escape.cam"), std::string("/etc/x.cam"), std::string(300, 'a')}) {
        error.clear();
        EXPECT_FALSE(path.Save(name.c_str(), &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
        EXPECT_FALSE(path.Load(name.c_str(), &error)) << name;
    }
    EXPECT_FALSE(path.Load("missing.cam", &error));
    EXPECT_NE(error.find("missing.cam"), std::string::npos);
    // None of the failed loads may have touched the points already there.
    EXPECT_EQ(path.PointCount(), 5);
}

TEST(CamPath, DamagedFilesAreRefusedAndTheOldPathKept)
{
    const std::string good = FileText(1.0, {0, 0, 0, 0, 0});
    // The last line with its line break is nine characters long, so cutting ten removes the whole
    // direction of the fifth point and the break before it.
    const std::string truncated = good.substr(0, good.size() - 10);
    struct Case {
        const char* what;
        std::string text;
    };
    // The count is checked against the numbers really present, eight to a point, so a count of
    // 2147483647 must not lead to an allocation of that size. The value 1e300 is a valid double
    // but does not fit a float.
    const Case cases[] = {
        {"empty", ""},
        {"no count", "1.0\n"},
        {"zero duration", "0\n5\n"},
        {"negative duration", "-2\n0\n"},
        {"nan duration", "nan\n0\n"},
        {"infinite duration", "inf\n0\n"},
        {"count not a number", "1.0\nfive\n"},
        {"count with a fraction", "1.0\n5.5\n"},
        {"count beyond the limit", "1.0\n200000\n"},
        {"count beyond the numbers", "1.0\n2147483647\n1 2 3 0 0 0 -1 0\n"},
        {"truncated", truncated},
        {"bad number", "1\n1\n1 2 x 0 0 0 -1 0\n"},
        {"nan number", "1\n1\n1 2 nan 0 0 0 -1 0\n"},
        {"number beyond float", "1\n1\n1 2 1e300 0 0 0 -1 0\n"},
    };
    for (const Case& c : cases) {
        CamPath path;
        AddCourse(path, 6);
        // The path is playing when the damaged text arrives, so the test can see that a refusal
        // leaves the playback alone as well as the points.
        path.Start(3.0);
        const std::vector<CamVec4> before = path.positions;
        std::string error;
        EXPECT_FALSE(path.LoadFromText(c.text, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(path.positions, before) << c.what;
        EXPECT_TRUE(path.playing) << c.what;
    }
}

TEST(CamPath, FileEdgeCounts)
{
    CamPath path;
    AddCourse(path, 6);
    // A file with no points is valid: it returns true and empties the path, and the selection
    // becomes -1.
    ASSERT_TRUE(path.LoadFromText("2.0\n0\n"));
    EXPECT_EQ(path.PointCount(), 0);
    EXPECT_EQ(path.selected, -1);
    EXPECT_EQ(path.segmentCount, 0);
    EXPECT_DOUBLE_EQ(path.segmentDuration, 2.0);

    // Three points load but cannot compile; the first point's marker is always cleared.
    EXPECT_FALSE(path.LoadFromText(FileText(1.0, {1, 1, 0})));
    EXPECT_EQ(path.PointCount(), 3);
    EXPECT_EQ(path.positions[0][3], 0.0f);
    EXPECT_EQ(path.positions[1][3], 1.0f);
}

TEST(CamPath, SamplingOutsideTheCurveStaysFinite)
{
    CamPath path;
    // A path without points is asked with a null output; the answer is false and nothing is
    // written.
    EXPECT_FALSE(path.GetPos(0.0, nullptr));
    AddCourse(path, 5);
    Vector3 p;
    EXPECT_FALSE(path.GetPos(0.0, &p)); // not playing
    ASSERT_TRUE(path.Start(100.0));
    // Times before the start are held at the first point and are not wrapped backwards.
    ASSERT_TRUE(path.GetPos(-1e9, &p)); // long before the start: the first point
    ExpectAt(p, path.positions[0]);
    EXPECT_FALSE(path.GetPos(std::numeric_limits<double>::quiet_NaN(), &p));
    EXPECT_FALSE(path.GetPos(std::numeric_limits<double>::infinity(), &p));
    // Near 1e12 neighbouring doubles are about 0.0001 apart, so the place within the five-second
    // period is no longer exact. The test therefore asks for finite values and not for a certain
    // point.
    ASSERT_TRUE(path.GetPos(100.0 + 1e12 + 0.5, &p));
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));

    // A direction at the pole of the stereographic image (w = 1) from a file stays finite.
    CamPath pole;
    std::string text = "1\n5\n";
    // Point 3 gets the direction (0, 0, 0, 1). The stereographic projection divides by 1 - w,
    // which is zero there.
    for (int i = 0; i < 5; ++i) text += std::to_string(10 * i) + " 0 0 0\n" + (i == 3 ? "0 0 0 1\n" : "0 0 -1 0\n");
    ASSERT_TRUE(pole.LoadFromText(text));
    ASSERT_TRUE(pole.Start(0.0));
    // Steps of a quarter are exact in binary, so t = 3 hits the key at the pole itself, and the
    // other samples cover the segments around it.
    for (double t = 0.0; t < 5.0; t += 0.25) {
        CamVec4 d{};
        ASSERT_TRUE(pole.GetDir(t, &d));
        for (float c : d) EXPECT_TRUE(std::isfinite(c)) << t;
    }
}

TEST(CamPath, EditingSelectsAndRefusesWhilePlaying)
{
    CamPath path;
    AddCourse(path, 3);
    // Equal distances: the lower index wins.
    path.positions[0] = {0, 0, 10, 0};
    path.positions[2] = {0, 0, -10, 0};
    path.SelectPoint(Vector3(0, 0, 0));
    EXPECT_EQ(path.selected, 0);
    Vector3 pos;
    CamVec4 dir{};
    ASSERT_TRUE(path.GetSelectedPoint(&pos, &dir));
    EXPECT_EQ(pos.z, 10.0f);

    path.positions[0][3] = 1.0f;
    path.ChangePoint(Vector3(1, 2, 3), CamVec4{1, 0, 0, 0});
    // The new position is taken over but the marker in the fourth component stays 1, so moving a
    // point does not remove a cut in the path.
    EXPECT_EQ(path.positions[0], (CamVec4{1, 2, 3, 1}));
    EXPECT_EQ(path.directions[0], (CamVec4{1, 0, 0, 0}));

    path.DelPoint(); // the first of three: the new first point stays selected
    EXPECT_EQ(path.PointCount(), 2);
    EXPECT_EQ(path.selected, 0);
    path.selected = 1;
    // The deleted point was the last one, so the selection steps back to the point before it
    // instead of pointing past the end.
    path.DelPoint();
    EXPECT_EQ(path.selected, 0);
    path.DelPoint();
    EXPECT_EQ(path.PointCount(), 0);
    EXPECT_EQ(path.selected, -1);
    EXPECT_FALSE(path.GetSelectedPoint(&pos, &dir));
    path.SelectPoint(Vector3());
    EXPECT_EQ(path.selected, -1);

    AddCourse(path, 5);
    ASSERT_TRUE(path.Start(0.0));
    // While the path is playing, adding, deleting and changing are all refused, so the compiled
    // curve keeps matching its points.
    EXPECT_FALSE(path.AddPoint(Vector3(), kForward));
    path.DelPoint();
    path.ChangePoint(Vector3(7, 7, 7), kForward);
    EXPECT_EQ(path.PointCount(), 5);
    // No coordinate of the selected point may have become 7; x stands for the whole position.
    EXPECT_NE(path.positions[static_cast<std::size_t>(path.selected)][0], 7.0f);
    path.Stop();
    path.Init();
    EXPECT_EQ(path.PointCount(), 0);
    EXPECT_FALSE(path.playing);
}

} // namespace
