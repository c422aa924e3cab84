// The number script functions: 16-bit packing, angles and screen scale factors.
#include "ScriptApiTestUtil.h"

#include <string>

namespace {

using NumberFunctions = scriptapitest::ScriptApiFixture;

TEST_F(NumberFunctions, SixteenBitHalves)
{
    // The high half comes first: 305419896 is 0x12345678, giving 0x1234 = 4660 and 0x5678 = 22136.
    // 70000 is 65536 + 4464, hence 1 and 4464. Going back, 87672 is 65536 + 22136, so its low half
    // is 22136 again.
    const struct {
        const char* code;
        const char* result;
    } cases[] = {
        {"IntToShort(-1)", "65535,65535"},
        {"IntToShort(305419896)", "4660,22136"}, // 0x12345678
        {"IntToShort(4278190080)", "65280,0"},   // 0xFF000000 keeps its bits
        {"IntToShort(70000.9)", "1,4464"},       // truncated
        {"ShortToInt(65535, 65535)", "-1"},
        {"ShortToInt(4660, 87672)", "305419896"}, // only the low 16 bits of lo
        {"ShortToInt(0, 5)", "5"},
    };
    for (const auto& c : cases) {
        // One wrapper serves both functions: IntToShort fills a and b, which are joined by a
        // comma, while ShortToInt leaves b nil and a is printed alone.
        ASSERT_EQ(Run(std::string("local a, b = ") + c.code + " r = b and (a .. ',' .. b) or tostring(a)"), 0)
            << c.code;
        EXPECT_EQ(String("r"), c.result) << c.code;
    }
}

TEST_F(NumberFunctions, AnglesAndDirections)
{
    // The result is the second angle minus the first, brought into a half turn: 350 - 10 = 340
    // becomes -20. An exact half turn flips its sign, so 180 becomes -180 and -180 becomes 180.
    ExpectValues({
        {"AngleDist(10, 350)", "-20"},
        {"AngleDist(350, 10)", "20"},
        {"AngleDist(0, 180)", "-180"},
        {"AngleDist(180, 0)", "180"},
        {"AngleDist(0, 720)", "0"},
        {"AngleDist(-10, 10)", "20"},
        {"AngleDist(5, 5)", "0"},
    });
    // Headings are floats: compared to a thousandth of a degree.
    ASSERT_EQ(Run("function R(a) return math.floor(a * 1000 + 0.5) / 1000 end"), 0);
    ExpectValues({
        {"R(DirToAngle({x = 1, y = 0, z = 0}))", "0"},
        {"R(DirToAngle({x = 0, y = 9, z = 1}))", "90"}, // y is not used
        {"R(DirToAngle({x = 0, y = 0, z = -1}))", "-90"},
        {"R(DirToAngle({x = 1, y = 0, z = 0}, {x = 1, y = 3, z = -1}))", "-90"}, // to - from
    });
    // For a failing call Eval returns the error text, so the message is searched for in its
    // result.
    EXPECT_NE(Eval("AngleDist(1)").find("bad argument #2 to \"AngleDist\""), std::string::npos);
    EXPECT_NE(Eval("DirToAngle('x')").find("bad argument #1 to \"DirToAngle\""), std::string::npos);
    EXPECT_NE(Eval("DirToAngle({x = 1})").find("bad argument #1 to \"DirToAngle\""), std::string::npos);
}

TEST_F(NumberFunctions, ScaleFactorsWithoutADisplayAreZero)
{
    ExpectValues({{"ScaleWidth(2)", "0"}, {"ScaleHeight(4)", "0"}});
    EXPECT_NE(Eval("ScaleWidth()").find("bad argument #1 to \"ScaleWidth\""), std::string::npos);
    EXPECT_NE(Eval("ScaleHeight('x')").find("bad argument #1 to \"ScaleHeight\""), std::string::npos);
}

} // namespace
