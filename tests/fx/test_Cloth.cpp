// The cloth: its rest layout and flutter, the push near the mouse, gravity with the pinned top
// row, springs of no length, the shading against the light, the five script functions, and the
// sheet drawn through the real render device in front of everything (pixels read back).
#include "core/engine/DisplayTestUtil.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "core/script/HostTestUtil.h"
#include "fx/Cloth.h"
#include "fx/EffectsSubsystem.h"

using displaytest::DisplayFixture;

namespace {

constexpr int kC = Cloth::kColumns;
constexpr int kR = Cloth::kRows;

// Neighbouring points lie one unit apart in the plane z = 0, with x falling as the column grows
// and y falling as the row grows. Point (16, 9) rests at (0, 2, 0), and the bottom row, 19, at y =
// -8.
Vector3 Rest(int c, int r) { return Vector3(16.0f - c, 11.0f - r, 0.0f); }

std::unique_ptr<Cloth> RestingCloth()
{
    auto cloth = std::make_unique<Cloth>();
    cloth->Init();
    return cloth;
}

TEST(Cloth, WithoutForcesOnlyTheBottomRowFluttersAlternatelyByColumn)
{
    auto cloth = RestingCloth();
    for (int step = 1; step <= 3; ++step) {
        cloth->Update(0, 0, 3, 0.0f, 1.0f, 0.0f, 0.0f);
        for (int c = 0; c < kC; ++c)
            for (int r = 0; r < kR; ++r) {
                Vector3 expected = Rest(c, r);
                // The flutter shifts the position by a fixed amount each step and does not build
                // up as velocity: column 1 stands at 0.05, 0.10 and 0.15 after the three steps,
                // even columns at the same depths below zero.
                if (r == kR - 1) expected.z = (c % 2 == 1 ? 0.05f : -0.05f) * step;
                ASSERT_NEAR((cloth->Position(c, r) - expected).Length(), 0.0f, 1e-5f)
                    << "step " << step << " point " << c << "," << r;
            }
    }
}

TEST(Cloth, TheStrongestPushWorksOnTheFourCellsUnderTheMouse)
{
    // The three random factors of the call, drawn the way the push draws them.
    std::srand(11);
    float factors[3];
    // Each factor lies between -0.5 and just under 0.5, and is exactly 0 when the low byte drawn
    // is 128.
    for (float& f : factors) f = static_cast<float>(std::rand() & 255) / 256.0f - 0.5f;
    // Seeding again makes the push draw the same three numbers. Anything that called rand between
    // here and Update would shift the sequence and spoil the prediction.
    std::srand(11);
    auto cloth = RestingCloth();
    cloth->Update(400, 300, 2, 0.0f, 1.0f, 0.0f, 0.0f); // no gravity, no springs, velocities kept
    EXPECT_FLOAT_EQ(cloth->ImpulseStrength(), 0.02f);
    // Only whether the third factor is zero matters here, as its size and sign do not enter the
    // expected velocity.
    const float unit = factors[2] == 0.0f ? 0.0f : 0.022f;
    for (int c = 0; c < kC; ++c)
        for (int r = 0; r < kR; ++r) {
            // The cells (15..16, 8..9) cover the points (15..17, 8..10): how many cells share each.
            const int cells = (c >= 15 && c <= 17 && r >= 8 && r <= 10) ? (c == 16 ? 2 : 1) * (r == 9 ? 2 : 1) : 0;
            const Vector3& v = cloth->Velocity(c, r);
            ASSERT_NEAR(v.z, unit * cells, 1e-6f) << c << "," << r;
            ASSERT_EQ(v.x, 0.0f);
            ASSERT_EQ(v.y, 0.0f);
        }
    // Point (16, 9) is the corner shared by all four pushed cells, so its velocity is 4 * 0.022 =
    // 0.088 and it ends at z = -0.088.
    EXPECT_NEAR(cloth->Position(16, 9).z, -4 * unit, 1e-6f) << "points move by minus their velocity";
}

TEST(Cloth, GravityPullsTheFreePointsDownWhileTheTopRowStays)
{
    auto cloth = RestingCloth();
    for (int i = 0; i < 10; ++i) cloth->Update(0, 0, 3, 0.01f, 0.9f, 0.0f, 0.0f);
    for (int c = 0; c < kC; ++c) {
        // Compared exactly, not within a tolerance: a pinned point must not drift at all.
        EXPECT_EQ(cloth->Position(c, 0), Rest(c, 0));
        for (int r = 1; r < kR; ++r) ASSERT_LT(cloth->Position(c, r).y, Rest(c, r).y) << c << "," << r;
    }
}

TEST(Cloth, SpringsOfNoLengthPullNowhereInsteadOfDividingByZero)
{
    auto cloth = RestingCloth();
    // Lifting every free point by one unit puts row 1 onto the pinned row 0.
    cloth->Update(0, 0, 3, -1.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_EQ(cloth->Position(5, 1), cloth->Position(5, 0));
    for (int i = 0; i < 5; ++i) cloth->Update(0, 0, 3, 0.0f, 0.5f, 0.5f, 0.0f);
    // A single NaN from a zero-length spring would spread to neighbouring points over the five
    // steps; the squared length turns non-finite if any coordinate does.
    for (int c = 0; c < kC; ++c)
        for (int r = 0; r < kR; ++r) ASSERT_TRUE(std::isfinite(cloth->Position(c, r).LengthSquared())) << c << "," << r;
    cloth->CalcNormals();
    EXPECT_EQ(cloth->PointShade(10, 1), 0) << "a triangle of no area faces nowhere";
}

TEST(Cloth, AFlatSheetIsShadedByTheLightsShareAlongItsNormal)
{
    auto cloth = RestingCloth();
    cloth->CalcNormals();
    EXPECT_NEAR(cloth->Light().Length(), 1.0f, 1e-6f);
    // 255 / 1.00499 is 253.73, and the cast cuts it to 253; rounding would give 254 and fail.
    const auto expected = static_cast<std::int32_t>(255.0f / std::sqrt(1.01f));
    ASSERT_EQ(expected, 253);
    for (int row = 0; row <= 64; ++row) {
        // Entries with second index 0 hold full brightness whatever the light; the computed shade
        // starts at index 1.
        ASSERT_EQ(cloth->PointShade(row, 0), 255) << "row " << row;
        for (int r = 1; r < kR; ++r) ASSERT_EQ(cloth->PointShade(row, r), expected) << row << "," << r;
    }
    EXPECT_EQ(Cloth::ShadeColour(253), 0xFFFDFDFDu);
    // Unmasked, the ninth bit of 0x1FF would spill into the neighbouring channel.
    EXPECT_EQ(Cloth::ShadeColour(0x1FF), 0xFFFFFFFFu) << "each channel masked to 8 bits";
}

class ClothScriptTest : public scripttest::ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        EffectsSubsystem().RegisterClothBindings();
        // Puts the program's cloth back at rest before each test, since the script functions work
        // on the same sheet that ProgramCloth() returns.
        ASSERT_EQ(Run("ClothInit()"), 0);
    }
};

TEST_F(ClothScriptTest, ClothUpdateStepsOnlyWithSevenNumbersAndReportsAWrongOne)
{
    const Cloth& cloth = ProgramCloth();
    struct Case {
        const char* call;
        int status;    // 0: ran
        float bottomZ; // of point (1, 19) afterwards
    };
    // The cases run in order on one cloth without a reset, so bottomZ accumulates: the two calls
    // that step bring it to 0.05 and then 0.10. A wrong count of arguments is ignored without an
    // error, a word that is no number fails before anything moves, and the string '0' is accepted
    // as a number. A stepping case inserted here changes the depths expected after it.
    const Case cases[] = {
        {"ClothUpdate(0, 0, 3, 0, 1, 0)", 0, 0.0f},
        {"ClothUpdate(0, 0, 3, 0, 1, 0, 0, 0)", 0, 0.0f},
        {"ClothUpdate()", 0, 0.0f},
        {"ClothUpdate(0, 0, 3, 0, 'much', 0, 0)", 1, 0.0f},
        {"ClothStop() ClothCalcNormals()", 0, 0.0f},
        {"ClothUpdate(0, 0, 3, 0, 1, 0, 0)", 0, 0.05f},
        {"ClothUpdate('0', 0, 3, 0, 1, 0, 0)", 0, 0.10f},
    };
    for (const Case& c : cases) {
        // Folds every non-zero result of Run into 1, so the table only tells success from failure.
        EXPECT_EQ(Run(c.call) == 0 ? 0 : 1, c.status) << c.call;
        EXPECT_NEAR(cloth.Position(1, 19).z, c.bottomZ, 1e-6f) << c.call;
        EXPECT_EQ(cloth.Position(1, 5), Rest(1, 5)) << c.call;
    }
    EXPECT_NE(ErrorLog().find("ClothUpdate: argument 5 is not a number"), std::string::npos) << ErrorLog();
    ASSERT_EQ(Run("ClothInit()"), 0);
    EXPECT_EQ(cloth.Position(1, 19), Rest(1, 19));
}

class ClothDrawTest : public DisplayFixture {};

TEST_F(ClothDrawTest, TheSheetIsDrawnInFrontOfEverythingInItsShade)
{
    OpenWindowed();
    Cloth& cloth = ProgramCloth();
    cloth.Init();
    // The shades come from this call, so it must follow Init and precede Render; the flat sheet
    // then gets 253, the 0xFD in each channel checked below.
    cloth.CalcNormals();
    constexpr std::uint32_t kBlue = 0x0000FFu;
    renderDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
    renderDevice->SetTexture(0, 0);
    renderDevice->BeginScene();
    // A depth buffer at its nearest: only a sheet that clears it can show.
    renderDevice->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u | kBlue, 0.0f, 0);
    cloth.Render();
    renderDevice->EndScene();
    const auto img = ReadBack();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(Pixel(img, kWidth / 2, kHeight / 2), 0xFDFDFDu);
    EXPECT_EQ(Pixel(img, 5, kHeight / 2), 0xFDFDFDu) << "the sheet is wider than the view";
    EXPECT_EQ(Pixel(img, kWidth / 2, kHeight - 3), kBlue) << "below its bottom edge at y = -8";
}

} // namespace
