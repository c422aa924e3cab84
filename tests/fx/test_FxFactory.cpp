// The effect factory: kinds by file extension (whole, ignoring case), names that make nothing,
// and a required file that is missing.
#include <gtest/gtest.h>

#include "FatalUtil.h"
#include "FxTestUtil.h"
#include "core/engine/Console.h"
#include "fx/FxFactory.h"
#include "fx/FxList.h"

namespace {

class FxFactoryTest : public fxtest::FxTest {};

TEST_F(FxFactoryTest, TheExtensionPicksTheKindWholeAndIgnoringCase)
{
    Write("a.fxtest", "(life 2)\n");
    Write("b.FXTEST", "(life 2)\n");
    Write("c.fxtestEx", "(life 2)\n");
    Write("d.fxtestex", "(life 2)\n");
    Write("e.fx", "(life 2)\n");
    Write("f", "(life 2)\n");
    Write("dir.fxtest/g", "(life 2)\n");
    Write("h.fxtestExtra", "(life 2)\n");
    struct Case {
        const char* name;
        const char* kind; // null: nothing is made
    };
    // clang-format off
    const Case cases[] = {
        {"a.fxtest",      "fxtest"},
        {"b.FXTEST",      "fxtest"},
        {"c.fxtestEx",    "fxtestEx"},   // never the shorter "fxtest"
        {"d.fxtestex",    "fxtestEx"},
        {"e.fx",          nullptr},      // a prefix of a kind is no kind
        {"f",             nullptr},      // no dot
        {"dir.fxtest\\g", nullptr},      // the dot of a directory
        {"h.fxtestExtra", nullptr},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Fx> fx = MakeFx(c.name);
        if (!c.kind) {
            EXPECT_EQ(fx, nullptr);
            continue;
        }
        ASSERT_NE(fx, nullptr);
        auto* test = fxtest::AsTest(fx.get());
        ASSERT_NE(test, nullptr);
        EXPECT_EQ(test->kindName, c.kind);
        EXPECT_EQ(test->fileName, c.name);
        EXPECT_FLOAT_EQ(test->life, 2.0f) << "loaded from its file";
        EXPECT_EQ(test->id, 0);
        EXPECT_TRUE(test->familyBits & WorldObject::kFamilyEffect);
    }
    EXPECT_EQ(fxtest::Count().loads, 4) << "names of no kind are not opened";
}

TEST_F(FxFactoryTest, ARegisteredKindCanBeReplacedAndTakenOut)
{
    Write("a.fxtest", "(life 2)\n");
    RegisterFxKind("FXTEST", &fxtest::MakeTestFxEx); // the same kind, another maker
    EXPECT_EQ(fxtest::AsTest(MakeFx("a.fxtest").get())->kindName, "fxtestEx");
    EXPECT_TRUE(UnregisterFxKind("fxtest"));
    EXPECT_FALSE(UnregisterFxKind("fxtest"));
    EXPECT_EQ(MakeFx("a.fxtest"), nullptr);
}

// The factory stops with the file's error; the list, which data and objects fill in play, makes
// nothing of it instead and says so on the console.
TEST_F(FxFactoryTest, AMissingRequiredFileStopsWithItsNameAndLeavesTheListAsItWas)
{
    FxList list;
    Write("a.fxtest", "(life 2)\n");
    ASSERT_NE(list.Create("a.fxtest"), nullptr);
    const std::string message = testutil::FatalMessage([&] { MakeFx("missing.fxtest"); });
    EXPECT_NE(message.find("missing.fxtest"), std::string::npos) << message;
    console.Init(64, 16384);
    EXPECT_EQ(list.Create("missing.fxtest"), nullptr);
    ASSERT_GT(console.Output().Count(), 0);
    const std::string line = console.Output().Get(console.Output().Count() - 1);
    console.Free();
    EXPECT_EQ(line, "Effect missing.fxtest not made: " + message);
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(fxtest::Count().destroyed, 2) << "the half-built effects were freed";
    EXPECT_EQ(list.Create("nothing.fx"), nullptr);
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.NextId(), 2) << "no id was spent on what was not made";
}

} // namespace
