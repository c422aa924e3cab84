// Walking paths: choosing the next point, editing the point list, the "walkingPath" block and
// its damaged forms, and the arrow placement.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "FatalUtil.h"
#include "core/math/Random.h"
#include "core/text/Parcon.h"
#include "location/WalkingPath.h"

namespace {

std::unique_ptr<WalkingPath> PathOf(int count)
{
    auto path = std::make_unique<WalkingPath>();
    for (int i = 0; i < count; ++i)
        path->InsertNewPoint(Vector3(10.0f * static_cast<float>(i), 0.0f, 0.0f), Vector3(0, 0, -1), -1);
    return path;
}

// Reads the block text "(walkingPath ...)" into the path.
void ReadBlock(WalkingPath& path, const std::string& text)
{
    Parcon parcon;
    parcon.ParseMemory(text.data(), text.size(), "block");
    const ParconNode* block = parcon.Root()->At(1);
    ASSERT_NE(block, nullptr);
    path.Read(ParconCursor(block, 0));
}

std::string BlockOf(const WalkingPath& path)
{
    std::string text = "(walkingPath\n";
    path.Write(text, 3);
    return text + ")\n";
}

TEST(WalkingPath, NextPointChoosesInOrderOrAtRandom)
{
    struct Case {
        int count;
        bool random;
        int prev;
        std::set<int> allowed;
    };
    const Case cases[] = {
        {1, false, -1, {0}},     {1, true, 0, {0}},         // one point, in both orders
        {3, false, 2, {0}},      {3, false, 0, {1}},        // in order, wrapping past the last
        {3, true, 1, {0, 2}},                               // at random: never the previous one
        {3, true, 7, {0, 1, 2}}, {3, false, -1, {0, 1, 2}}, // no valid previous point: any
    };
    for (const Case& c : cases) {
        std::set<int> seen;
        for (int round = 0; round < 60; ++round) {
            auto pathOwned = PathOf(c.count);
            WalkingPath& path = *pathOwned;
            path.randomPoints = c.random;
            path.prevPoint = c.prev;
            WalkingPoint* p = path.NextPoint();
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p, path.GetPoint(path.actPoint));
            EXPECT_EQ(path.NextPoint(), p); // the target stays until it is reached
            seen.insert(path.actPoint);
        }
        EXPECT_EQ(seen, c.allowed) << c.count << " " << c.random << " " << c.prev;
    }

    auto loopOwned = PathOf(3);
    WalkingPath& loop = *loopOwned;
    loop.randomPoints = false;
    loop.prevPoint = 0;
    std::string order;
    for (int i = 0; i < 6; ++i) {
        loop.NextPoint();
        order += std::to_string(loop.actPoint);
        loop.ReachPoint();
        EXPECT_EQ(loop.actPoint, -1);
    }
    EXPECT_EQ(order, "120120");

    WalkingPath empty;
    EXPECT_EQ(empty.NextPoint(), nullptr);
}

TEST(WalkingPath, EditingThePointListKeepsTheTarget)
{
    auto pathOwned = PathOf(4);
    WalkingPath& path = *pathOwned;
    path.actPoint = 2;
    const WalkingPoint* target = path.GetPoint(2);
    EXPECT_EQ(path.DeletePoint(1), 1); // the point before the target: same point, index lowered
    EXPECT_EQ(path.GetPoint(1), target);
    EXPECT_EQ(path.DeletePoint(5), 1); // outside: nothing
    EXPECT_EQ(path.DeletePoint(-1), 1);
    EXPECT_EQ(path.PointCount(), 3);
    EXPECT_EQ(path.DeletePoint(1), -1); // the target itself
    EXPECT_EQ(path.GetPoint(3), nullptr);
    EXPECT_EQ(path.GetPoint(-1), nullptr);

    EXPECT_EQ(path.InsertNewPoint(Vector3(1, 2, 3), Vector3(1, 0, 0), 0), 0);
    EXPECT_EQ(path.InsertNewPoint(Vector3(), Vector3(), 99), 3);
    EXPECT_EQ(path.InsertPointCopy(nullptr, 0), -1);
    path.GetPoint(0)->SetAnim("wave");
    EXPECT_EQ(path.InsertPointCopy(path.GetPoint(0), 1), 1);
    EXPECT_EQ(path.GetPoint(1)->anim, std::optional<std::string>("wave"));
    EXPECT_EQ(path.GetPoint(1)->pos, Vector3(1, 2, 3));
    EXPECT_EQ(path.PointCount(), 5);

    path.randomPoints = false;
    path.actPoint = 4;
    path.prevPoint = 3;
    std::unique_ptr<WalkingPath> clone = path.Clone();
    EXPECT_EQ(clone->PointCount(), 5);
    EXPECT_EQ(clone->actPoint, 4);
    EXPECT_FALSE(clone->randomPoints);
    EXPECT_EQ(clone->ai, nullptr);
    EXPECT_NE(clone->GetPoint(0), path.GetPoint(0)); // deep copy
    path.Clear();
    EXPECT_EQ(path.PointCount(), 0);
    EXPECT_FALSE(path.randomPoints);
    EXPECT_EQ(clone->GetPoint(0)->anim, std::optional<std::string>("wave"));
}

// An animation name the block text cannot hold as a string (a lone bracket, an include name, line
// ends, a trailing backslash) is written as much as can be read back: the block always reads again
// and writes the same text.
TEST(WalkingPath, AnimationNamesTheTextCannotHoldStillReadBack)
{
    const struct {
        const char* name;
        std::optional<std::string> back;
    } cases[] = {
        {")", std::nullopt},
        {"(", std::nullopt},
        {"<inc>", std::nullopt},
        {"\n]\n", std::nullopt},
        {"a b\\", "a b"},
        {"a\nb c", "ab c"},
        {"#x", "#x"},
        {"say \"hi\"", "say \"hi\""},
    };
    for (const auto& c : cases) {
        auto path = PathOf(1);
        path->GetPoint(0)->SetAnim(c.name);
        const std::string text = BlockOf(*path);
        WalkingPath back;
        ASSERT_NO_THROW(ReadBlock(back, text)) << text;
        ASSERT_EQ(back.PointCount(), 1) << text;
        EXPECT_EQ(back.GetPoint(0)->anim, c.back) << text;
        EXPECT_EQ(BlockOf(back), text);
    }
}

// A number too large for a float would be written as "inf", which reads as 0: it is passed over.
TEST(WalkingPath, NumbersBeyondAFloatKeepTheValueBefore)
{
    const std::string huge(40, '9');
    WalkingPath path;
    ReadBlock(path, "(walkingPath (point (pos 1 2 3) (pos " + huge + " 0 0) (dir 0 0 1) (dir 0 -" + huge +
                        " 0) (waitMin 4) (waitMin " + huge + ") (waitMax -" + huge + ")))");
    ASSERT_EQ(path.PointCount(), 1);
    const WalkingPoint& p = *path.GetPoint(0);
    EXPECT_EQ(p.pos, Vector3(1, 2, 3));
    EXPECT_EQ(p.dir, Vector3(0, 0, 1));
    EXPECT_FLOAT_EQ(p.waitMin, 4.0f);
    EXPECT_FLOAT_EQ(p.waitMax, WalkingPoint().waitMax);
    const std::string text = BlockOf(path);
    WalkingPath back;
    ReadBlock(back, text);
    EXPECT_EQ(BlockOf(back), text);
}

TEST(WalkingPath, BlockReadsBackWhatWasWritten)
{
    auto pathOwned = PathOf(2);
    WalkingPath& path = *pathOwned;
    WalkingPoint* p = path.GetPoint(1);
    p->dir = Vector3(0.5f, 0.0f, -0.25f);
    p->setDir = true;
    p->SetAnim("look around \"left\"");
    p->waitMin = 3.0f;
    p->waitMax = 2.0f; // stored as read, even above waitMin
    path.GetPoint(0)->SetAnim("idle2");
    path.randomPoints = false;
    path.actPoint = 1;
    path.prevPoint = 0;
    const std::string text = BlockOf(path);
    EXPECT_NE(text.find("   (point\n    (pos 0.000 0.000 0.000)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    (anim idle2)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("   (randomPoints 0)\n   (actPoint 1 0)\n"), std::string::npos) << text;

    WalkingPath back;
    ReadBlock(back, text);
    ASSERT_EQ(back.PointCount(), 2);
    EXPECT_EQ(back.GetPoint(1)->anim, std::optional<std::string>("look around \"left\""));
    EXPECT_EQ(back.GetPoint(0)->anim, std::optional<std::string>("idle2"));
    EXPECT_TRUE(back.GetPoint(1)->setDir);
    EXPECT_FLOAT_EQ(back.GetPoint(1)->dir.x, 0.5f);
    EXPECT_FLOAT_EQ(back.GetPoint(1)->waitMin, 3.0f);
    EXPECT_FLOAT_EQ(back.GetPoint(1)->waitMax, 2.0f);
    EXPECT_FALSE(back.randomPoints);
    EXPECT_EQ(back.actPoint, 1);
    EXPECT_EQ(back.prevPoint, 0);
    EXPECT_EQ(BlockOf(back), text);

    // A path with randomPoints set writes no line for it, and reading keeps the value it had.
    auto randomOwned = PathOf(1);
    WalkingPath& random = *randomOwned;
    EXPECT_EQ(BlockOf(random).find("randomPoints"), std::string::npos);
    WalkingPath keeps;
    keeps.randomPoints = false;
    ReadBlock(keeps, BlockOf(random));
    EXPECT_FALSE(keeps.randomPoints);
    EXPECT_EQ(keeps.PointCount(), 1);
}

TEST(WalkingPath, DamagedBlocks)
{
    // Indexes that name no point are taken as none; unknown and unnamed entries are skipped.
    WalkingPath path;
    ReadBlock(path, "(walkingPath (point (pos 1 2 3) (colour red)) [x] leaf (actPoint 5 9))");
    ASSERT_EQ(path.PointCount(), 1);
    EXPECT_EQ(path.actPoint, -1);
    EXPECT_EQ(path.GetPoint(0)->pos, Vector3(1, 2, 3));
    EXPECT_EQ(path.NextPoint(), path.GetPoint(0));
    ReadBlock(path, "(walkingPath (actPoint -7 -3))");
    EXPECT_EQ(path.PointCount(), 0);
    EXPECT_EQ(path.actPoint, -1);
    EXPECT_EQ(path.NextPoint(), nullptr);

    // A missing value raises the parser's error.
    for (const char* text : {"(walkingPath (point (pos 1 2)))", "(walkingPath (actPoint 1))",
                             "(walkingPath (point (anim)))", "(walkingPath (randomPoints))"}) {
        WalkingPath p;
        EXPECT_NE(testutil::FatalMessage([&] { ReadBlock(p, text); }), "") << text;
    }
}

TEST(WalkingPath, ArrowLiesAlongItsDirection)
{
    struct Case {
        Vector3 dir;
        Vector3 forward; // where the arrow's local z goes
    };
    const Case cases[] = {
        {Vector3(0, 0, -1), Vector3(0, 0, -1)},
        {Vector3(3, 0, 0), Vector3(1, 0, 0)},
        {Vector3(0, 0, 0), Vector3(0, 0, -1)}, // no direction: along -z
        {Vector3(0, 5, 0), Vector3(0, 1, 0)},  // straight up: still a finite turn
    };
    for (const Case& c : cases) {
        WalkingPoint p;
        p.pos = Vector3(10, 20, 30);
        p.dir = c.dir;
        const Matrix43 m = p.ArrowTransform(2.0f);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) ASSERT_TRUE(std::isfinite(m.R[r][k]));
        EXPECT_EQ(m.t, p.pos);
        // The mesh's -y axis (its z after the quarter turn about x) ends along dir.
        const Vector3 tip = m.ApplyRotation(Vector3(0, -1, 0));
        EXPECT_NEAR(tip.Length(), 2.0f, 1e-4f);
        EXPECT_NEAR(Vector3::Dot(tip * 0.5f, c.forward), 1.0f, 1e-4f) << c.dir.x << c.dir.y << c.dir.z;
    }
}

TEST(WalkingPath, DestroyedPathEndsItsEditing)
{
    auto path = std::make_unique<WalkingPath>();
    path->holding = true;
    SetEditedWalkingPath(path.get());
    EXPECT_EQ(EditedWalkingPath(), path.get());
    EXPECT_FALSE(path->holding);
    path.reset();
    EXPECT_EQ(EditedWalkingPath(), nullptr);

    auto aOwned = PathOf(2), bOwned = PathOf(2);
    WalkingPath& a = *aOwned;
    WalkingPath& b = *bOwned;
    a.actPoint = 1;
    SetEditedWalkingPath(&a);
    SetEditedWalkingPath(&b); // the editing of a ends: its moving point is let go
    EXPECT_EQ(a.actPoint, -1);
    SetEditedWalkingPath(nullptr);
}

} // namespace
