// Render-state and blend texts, material state, colour packing, background-picture mapping,
// the sprite billboard and scaled text.
#include "DisplayRecordingDevice.h"
#include "DisplayTestUtil.h"
#include "core/engine/GraphicsPort.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/base/Exception.h"
#include "core/engine/Draw.h"
#include "core/engine/MaterialState.h"
#include "core/engine/ScriptDraw.h"

using displaytest::DisplayFixture;

namespace {

using Calls = std::vector<std::string>;

// Puts a recording device behind the global renderDevice, so the tests compare the device calls as
// text and need no window. The mirror word is global too and is reset on both sides of a test, so
// that each one starts from the default state.
class StateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        renderDevice = &device;
        ResetRenderStateWord();
    }
    void TearDown() override
    {
        // The device is a member of the fixture, so the global pointer must not outlive it.
        renderDevice = nullptr;
        ports::SetGraphicsPort(nullptr);
        ResetRenderStateWord();
    }
    RecordingDevice device;
};

// Makes one string of the recorded calls, so that a table can state both their content and their
// order. No calls give an empty string.
std::string Join(const Calls& calls)
{
    std::string s;
    for (const std::string& c : calls) s += (s.empty() ? "" : ", ") + c;
    return s;
}

} // namespace

// ------------------------------------------------------------------ render-state texts

TEST_F(StateTest, RenderStateTextsSendTheirStates)
{
    // An expected entry is one recorded call: "rs" with state and value, "ts" with stage, state
    // and value. Tokens are applied as they are read, so "zw1 xx1" reports a syntax error after
    // "rs 14 1" has gone out, while "zw1x" fails as a single token and sends nothing. Tabs, line
    // ends and the byte 0x80 separate tokens like a space. For "tf1" the calls depend on the
    // device kind and its filter capabilities.
    const struct {
        const char* text;
        int kind;
        std::uint32_t filterCaps;
        StateTextError result;
        const char* calls;
    } cases[] = {
        {"zw1 zf1", 2, 0, StateTextError::None, "rs 14 1, rs 23 4"},
        {"zw0  cm0", 2, 0, StateTextError::None, "rs 14 0, rs 22 1"},
        {"\tlp1\r\nlp0 ", 2, 0, StateTextError::None, "rs 16 1, rs 16 0"},
        {"zw1\x80zf0", 2, 0, StateTextError::None, "rs 14 1, rs 23 8"},
        {"ta0 ta1", 2, 0, StateTextError::None, "ts 0 12 3, ts 0 12 1"},
        {"tf0", 0, 0, StateTextError::None, "ts 0 17 1, ts 0 16 1, ts 0 18 2"},
        {"tf1", 0, 0x20020, StateTextError::None, ""},
        {"tf1", 1, 0x20, StateTextError::None, "ts 0 17 2, ts 0 16 2, ts 0 18 3"},
        {"tf1", 2, 0, StateTextError::None, "ts 0 17 2, ts 0 16 2, ts 0 18 2"},
        {"", 2, 0, StateTextError::None, ""},
        {"zw2", 2, 0, StateTextError::Syntax, ""},
        {"zw1 xx1", 2, 0, StateTextError::Syntax, "rs 14 1"},
        {"zw1x", 2, 0, StateTextError::Syntax, ""},
        {"zw", 2, 0, StateTextError::Syntax, ""},
    };
    // Kind, capabilities and recorded calls stay in the shared device, so each case sets all three
    // again.
    for (const auto& c : cases) {
        device.calls.clear();
        device.SetKind(c.kind);
        device.textureFilterCaps = c.filterCaps;
        EXPECT_EQ(ApplyRenderStateText(c.text), c.result) << c.text;
        EXPECT_EQ(Join(device.calls), c.calls) << c.text;
    }
}

// "cm0" sets the two-sided bit and "cm1" takes it away again. The second text also sets the z
// states to their usual values, after which the whole word must equal the default.
TEST_F(StateTest, CullTokensKeepTheMirrorWordInStep)
{
    ApplyRenderStateText("cm0");
    EXPECT_EQ(renderStateWord & kStateTwoSided, kStateTwoSided);
    ApplyRenderStateText("cm1 zw1 zf1");
    EXPECT_EQ(renderStateWord, kStateDefault);
}

// The message names the function as the scripts know it, not the C++ parser that threw. Blend
// texts fail alike for a missing factor, an unknown one and a surplus one, where ApplyBlendText
// tells some of these apart.
TEST_F(StateTest, EngineStateTextsFailFatallyNamingTheFunction)
{
    const struct {
        void (*parse)(const char*);
        const char* text;
        const char* message;
    } cases[] = {
        {ParseRenderState, "zw2", "bad argument #1 to \"SetRenderState\""},
        {ParseRenderState, "zwx1", "bad argument #1 to \"SetRenderState\""},
        {ParseBlending, "sa", "bad argument #1 to \"SetBlending\""},
        {ParseBlending, "xx 1", "bad argument #1 to \"SetBlending\""},
        {ParseBlending, "sa 1-sa 1", "bad argument #1 to \"SetBlending\""},
    };
    for (const auto& c : cases) {
        try {
            c.parse(c.text);
            ADD_FAILURE() << "no exception for " << c.text;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.Message(), c.message) << c.text;
        }
    }
    // Valid texts must pass through the same two parsers without an exception.
    EXPECT_NO_THROW(ParseRenderState("zw1 zf1"));
    EXPECT_NO_THROW(ParseBlending("1 0"));
}

// ------------------------------------------------------------------ blending

TEST(BlendFactors, NamesMatchByPrefixInTableOrder)
{
    // A token matches the first name that begins with it, so the table order decides the short
    // forms. "s" gives "sc" (3) although "sa" and "sasat" also begin with it, "d" gives "da" (7)
    // before "dc", and "sas" is long enough to reach "sasat" (11). A token longer than a name does
    // not match it: "10" is not "1".
    const struct {
        const char* token;
        std::int32_t value;
    } cases[] = {
        {"0", 1},
        {"1", 2},
        {"sc", 3},
        {"s", 3},
        {"1-", 4},
        {"1-sc", 4},
        {"sa", 5},
        {"1-sa", 6},
        {"da", 7},
        {"d", 7},
        {"1-da", 8},
        {"dc", 9},
        {"1-dc", 10},
        {"sasat", 11},
        {"sas", 11},
        {"q", kNoBlendFactor},
        {"sasatx", kNoBlendFactor},
        {"10", kNoBlendFactor},
        {"", 1}, // every name begins with no characters: the first, "0"
    };
    for (const auto& c : cases) EXPECT_EQ(ParseBlendFactor(c.token, std::strlen(c.token)), c.value) << c.token;
    // A null token gives no factor, whatever length comes with it.
    EXPECT_EQ(ParseBlendFactor(nullptr, 3), kNoBlendFactor);
    // Only the given length counts.
    EXPECT_EQ(ParseBlendFactor("sa 1-sa", 2), 5);
}

// The mirror word holds the two factors as neighbouring hex digits: 5 and 6 give 0x80560000, 3 and
// 4 give 0x80340000. The pair "1 0" means opaque drawing and is sent as a single call that
// switches blending off. A surplus third token is noticed after the factors have been applied, so
// that case reports an error and still changes the state.
TEST_F(StateTest, BlendTextsSetFactorsAndTheMirrorWord)
{
    const struct {
        const char* text;
        StateTextError result;
        const char* calls;
        std::uint32_t word;
    } cases[] = {
        {"sa 1-sa", StateTextError::None, "rs 19 5, rs 20 6, rs 27 1", 0x80560000u},
        {"s 1-s", StateTextError::None, "rs 19 3, rs 20 4, rs 27 1", 0x80340000u},
        {"1 0", StateTextError::None, "rs 27 0", kStateDefault},
        {"sa", StateTextError::Syntax, "", kStateDefault},
        {"", StateTextError::Syntax, "", kStateDefault},
        {"sa 1-sa 1", StateTextError::Syntax, "rs 19 5, rs 20 6, rs 27 1", 0x80560000u},
        {"xx 1", StateTextError::SourceFactor, "", kStateDefault},
        {"1 yy", StateTextError::DestFactor, "", kStateDefault},
    };
    for (const auto& c : cases) {
        // Without the reset a text that fails early would show the word of the case before it.
        ResetRenderStateWord();
        device.calls.clear();
        EXPECT_EQ(ApplyBlendText(c.text), c.result) << c.text;
        EXPECT_EQ(Join(device.calls), c.calls) << c.text;
        EXPECT_EQ(renderStateWord, c.word) << c.text;
    }
    // Switching blending off clears only the blend bit.
    ApplyBlendText("sa 1-sa");
    // Looks at the blend bit alone, since the factor digits of the previous text may stay in the
    // word.
    ApplyBlendText("1 0");
    EXPECT_EQ(renderStateWord & kStateBlendOn, 0u);
}

// ------------------------------------------------------------------ material state

TEST_F(StateTest, MaterialFlagsSendOnlyWhatDiffers)
{
    // The two numbers reappear in the recorded call as "tex 1 42".
    const MaterialTexture texture{1, 42};
    // The flags use the layout of the mirror word: blending on with the factors 5 and 6.
    const MaterialStateSource blended{0x80560000u, &texture};
    const MaterialStateSource opaque{0, &texture};

    // The word starts at the default, so the factors and the blend switch differ and are sent. The
    // texture call follows the state calls.
    ApplyMaterialFlags(&blended, 0, false, nullptr);
    EXPECT_EQ(Join(device.calls), "rs 19 5, rs 20 6, rs 27 1, tex 1 42");
    EXPECT_EQ(renderStateWord, 0x80560000u);

    device.calls.clear();
    ApplyMaterialFlags(&blended, 0, false, nullptr);
    EXPECT_EQ(Join(device.calls), "tex 1 42") << "same flags: only the texture again";

    device.calls.clear();
    // Going back to opaque sends the factors 2 and 1 as well as the switch, and the mirror word
    // returns to the default.
    ApplyMaterialFlags(&opaque, 0, false, nullptr);
    EXPECT_EQ(Join(device.calls), "rs 19 2, rs 20 1, rs 27 0, tex 1 42");
    EXPECT_EQ(renderStateWord, kStateDefault);

    device.calls.clear();
    // The texture argument alone does not cause a call: with neither a material nor flags the
    // function leaves the device as it is.
    ApplyMaterialFlags(nullptr, 0, true, &texture);
    EXPECT_TRUE(device.calls.empty()) << "no flags and no material: nothing at all";

    device.calls.clear();
    // With the third argument true the blend states 5 and 6 are added to the given two-sided flag,
    // although no material asks for them. Without a texture the call is "tex 0 0".
    ApplyMaterialFlags(nullptr, kStateTwoSided, true, nullptr);
    EXPECT_EQ(Join(device.calls), "rs 19 5, rs 20 6, rs 27 1, rs 22 1, tex 0 0");
    EXPECT_EQ(renderStateWord, 0x80560000u | kStateTwoSided);
}

// Both ends count as not translucent: alpha 0 as well as alpha 255. The colour bits have no
// influence.
TEST(MaterialColours, TranslucencyIsAlphaStrictlyBetweenTheEnds)
{
    EXPECT_FALSE(IsTranslucentColor(0x00ffffffu));
    EXPECT_FALSE(IsTranslucentColor(0xff000000u));
    EXPECT_FALSE(IsTranslucentColor(0xff123456u));
    EXPECT_TRUE(IsTranslucentColor(0x01000000u));
    EXPECT_TRUE(IsTranslucentColor(0x80ffffffu));
}

// A component is limited to 0..1 and then scaled to 255 without rounding: 0.5 gives 127.5 and is
// stored as 0x7f, 0.2 gives 51, which is 0x33. NaN becomes 0, in the alpha as well as in the
// colours.
TEST(ColourPacking, ComponentsClampAndTruncate)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float r, g, b, a;
        std::uint32_t colour;
    } cases[] = {
        {1, 0.5f, 0, 1, 0xffff7f00u},
        {2, -1, 0, 0, 0x00ff0000u},
        {nan, 1, nan, nan, 0x0000ff00u},
        {0.2f, 0.2f, 0.2f, 7, 0xff333333u},
    };
    for (const auto& c : cases) EXPECT_EQ(PackColor(c.r, c.g, c.b, c.a), c.colour);
}

// ------------------------------------------------------------------ background picture mapping

namespace {
// Kept outside the port object so that a test can change the rectangle between two mappings
// without connecting a new port.
DisplayPictureRect pictureRect;
class PictureView final : public GraphicsPort {
public:
    DisplayPictureRect PictureRect() override { return pictureRect; }
};
PictureView pictureView;
} // namespace

// The picture from (100, 50) to (900, 650) is mapped onto 640 x 400 screen units, so x is scaled
// by 640 / 800 = 0.8 and y by 400 / 600. Picture x = 333.5 thus lands at 186.8. The different
// scales would reveal swapped axes.
TEST_F(StateTest, BackgroundPixelsMapToTheScreenAndBack)
{
    ports::SetGraphicsPort(&pictureView);
    pictureRect = DisplayPictureRect{100, 50, 900, 650, 80};
    Vector3 s, b;
    BkgPixelToScreen(&s, 100, 50);
    EXPECT_NEAR(s.x, 0, 1e-4);
    EXPECT_NEAR(s.y, 0, 1e-4);
    BkgPixelToScreen(&s, 900, 650);
    EXPECT_NEAR(s.x, 640, 1e-3);
    EXPECT_NEAR(s.y, 400, 1e-3);
    // Maps there and back, including a fractional position, so the two functions are checked as
    // inverses of each other. The z of the result must be set to 0.
    for (float x : {100.0f, 333.5f, 899.0f}) {
        BkgPixelToScreen(&s, x, x / 2);
        ScreenToBkgPixel(&b, s.x, s.y);
        EXPECT_NEAR(b.x, x, 1e-3);
        EXPECT_NEAR(b.y, x / 2, 1e-3);
        EXPECT_EQ(b.z, 0.0f);
    }
    // An empty picture rectangle maps to its corner instead of dividing by zero.
    pictureRect = DisplayPictureRect{10, 20, 10, 20, 0};
    ScreenToBkgPixel(&b, 300, 200);
    EXPECT_EQ(b.x, 10.0f);
    EXPECT_EQ(b.y, 20.0f);
    // For an empty rectangle no particular position is expected in this direction, just finite
    // numbers.
    BkgPixelToScreen(&s, 300, 200);
    EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y));
}

// ------------------------------------------------------------------ sprite, text, eye

namespace {
// Holds what the last print received. The device's world matrix is copied at the moment of
// printing, because DrawTextf puts the camera world back before it returns.
struct TextRecord {
    std::string text;
    Vector3 pen;
    float spacing = 0;
    std::uint32_t colour = 0;
    Matrix43 world;
    int prints = 0;
};
TextRecord textRecord;
// A made-up address that is never dereferenced: the fake services ignore their font argument, so
// it just has to differ from null.
BitmapFont* const kFont = reinterpret_cast<BitmapFont*>(0x1000);

class TextServices final : public GraphicsPort {
public:
    // The factors 2 for x and 4 for y differ, so a mix-up of the two scales would change the
    // results.
    float FontScaleX(BitmapFont*, float scale) override { return scale * 2.0f; }
    float FontScaleY(BitmapFont*, float scale) override { return scale * 4.0f; }
    void FontPrint(BitmapFont*, const Vector3& pen, float spacing, std::uint32_t colour, const char* text) override
    {
        textRecord.text = text;
        textRecord.pen = pen;
        textRecord.spacing = spacing;
        textRecord.colour = colour;
        textRecord.world = renderDevice->world;
        ++textRecord.prints;
    }
    // Records only the first character, narrowed to char, which is enough to see that the wide
    // text arrived. An empty text would store the terminator.
    void FontPrintWide(BitmapFont*, const Vector3& pen, float, std::uint32_t, const char16_t* text) override
    {
        textRecord.text = std::string(1, static_cast<char>(text[0]));
        textRecord.pen = pen;
        ++textRecord.prints;
    }
};
TextServices textServices;
} // namespace

// The scale 1.5 becomes 3 through FontScaleX and 0.5 becomes 2 through FontScaleY. These go into
// the world matrix, and the pen is divided by them so that the text still starts at (20, 40): 20 /
// 3 and 40 / 2 = 20. The depth is not scaled.
TEST_F(StateTest, TextIsScaledAndPassedAsData)
{
    ports::SetGraphicsPort(&textServices);
    textRecord = TextRecord{};
    // The argument contains "%s" itself. It must arrive unchanged, which shows that the formatted
    // text is not used as a format a second time.
    DrawTextf(kFont, Vector3(20, 40, 0.5f), 1.5f, 0.5f, 2.0f, 0xff00ff00u, "%s", "100%s done");
    EXPECT_EQ(textRecord.text, "100%s done");
    EXPECT_FLOAT_EQ(textRecord.pen.x, 20.0f / 3.0f);
    EXPECT_FLOAT_EQ(textRecord.pen.y, 20.0f);
    EXPECT_FLOAT_EQ(textRecord.pen.z, 0.5f);
    EXPECT_FLOAT_EQ(textRecord.world.R.m[0][0], 3.0f);
    EXPECT_FLOAT_EQ(textRecord.world.R.m[1][1], 2.0f);
    EXPECT_EQ(textRecord.colour, 0xff00ff00u);
    EXPECT_FLOAT_EQ(device.world.R.m[0][0], 1.0f) << "camera world put back";

    DrawTextf(kFont, Vector3(1, 1, 0), 0.0f, 0.0f, 0, 0, "x"); // a zero scale does not divide by zero
    EXPECT_TRUE(std::isfinite(textRecord.pen.x) && std::isfinite(textRecord.pen.y));
    const char16_t wide[] = u"W";
    DrawTextWide(kFont, Vector3(8, 8, 0), 1, 1, 0, 0, wide);
    EXPECT_EQ(textRecord.text, "W");
    EXPECT_EQ(textRecord.prints, 3);
    // A null font prints nothing, so the count stays at the three prints made so far.
    DrawTextf(nullptr, Vector3(), 1, 1, 0, 0, "ignored");
    EXPECT_EQ(textRecord.prints, 3);

    // With no graphics port connected, drawing is skipped, the loaders return null, and
    // LoadPendingTextures has nothing to call but must still return.
    ports::SetGraphicsPort(nullptr);
    DrawTextf(kFont, Vector3(), 1, 1, 0, 0, "no font service");
    EXPECT_EQ(textRecord.prints, 3);
    EXPECT_EQ(NewFont("a", "b"), nullptr);
    EXPECT_EQ(NewTextureSet("a"), nullptr);
    LoadPendingTextures();
}

// Draws on a real windowed device, because these tests read pixels back or need its projection.
// The base class has to be set up before the window is opened.
class ScriptSpriteTest : public DisplayFixture {
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        OpenWindowed();
    }
};

// The white sprite of 20 x 10 around (80, 60) covers columns 70 to 89 and rows 55 to 64, and the
// pixels just outside must stay black. The red one of 20 x 4 around (30, 60) would reach from 20
// to 39 across if it were not turned; after the quarter turn it is 4 wide and 20 high, so column
// 24 is black and rows 52 and 67 are red.
TEST_F(ScriptSpriteTest, SpriteBillboardIsCentredAndFacesTheCamera)
{
    renderDevice->BeginScene();
    renderDevice->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
    // Without lighting the given colours reach the picture unchanged, and the test can compare
    // exact values.
    renderDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
    BeginHUD();
    DrawSpriteBillboard(Vector3(80, 60, 0), 20, 10, 0.0f, 0xffffffffu);
    // A quarter turn stands a 20 x 4 sprite on its end.
    DrawSpriteBillboard(Vector3(30, 60, 0), 20, 4, 1.5707964f, 0xffff0000u);
    // The sprites are placed through the world matrix, so its diagonal must be back at 1
    // afterwards, also after the turned one.
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(renderDevice->world.R.m[i][i], 1.0f);
    EndHUD();
    renderDevice->EndScene();
    const auto img = ReadBack();
    ASSERT_FALSE(img.empty());
    // x 70..89, HUD y 55..65 (rows 55..64).
    EXPECT_EQ(Pixel(img, 70, 55), 0xffffffu);
    EXPECT_EQ(Pixel(img, 89, 64), 0xffffffu);
    EXPECT_EQ(Pixel(img, 69, 60), 0u);
    EXPECT_EQ(Pixel(img, 90, 60), 0u);
    EXPECT_EQ(Pixel(img, 80, 53), 0u);
    EXPECT_EQ(Pixel(img, 80, 66), 0u);
    // The turned one: tall and narrow.
    EXPECT_EQ(Pixel(img, 30, 52), 0xff0000u);
    EXPECT_EQ(Pixel(img, 30, 67), 0xff0000u);
    EXPECT_EQ(Pixel(img, 24, 60), 0u);
}

// The projection spans -80..80 by -60..60 with the eye 100 in front of the plane z = 0. World x =
// 80 is then the right edge at screen x = 160, and world (-80, 60) is the picture's origin at the
// upper left, since y runs upwards in the world and downwards in the picture.
TEST_F(ScriptSpriteTest, EyePositionAndAbsoluteMappingUseTheCameraWorld)
{
    const float eye[3] = {0.0f, 0.0f, -100.0f};
    renderDevice->SetProjection(0, -80.0f, -60.0f, 80.0f, 60.0f, 0.0f, 100.0f, eye);
    const float p[3] = {0, 0, 0}, d[3] = {0, 0, 1}, u[3] = {0, 1, 0};
    renderDevice->SetCamera(p, d, u);
    // This shifted world is left on the device on purpose. If the functions used it in place of
    // the camera world, the results would be off by (1, 2, 3), for example an eye at z = -103 or
    // -97.
    Matrix43 shifted;
    shifted.t = Vector3(1, 2, 3);
    renderDevice->SetWorld(shifted);
    Vector3 e;
    GetEyePosition(&e);
    EXPECT_NEAR(e.x, 0, 1e-3);
    EXPECT_NEAR(e.y, 0, 1e-3);
    EXPECT_NEAR(e.z, -100, 1e-2);
    Vector3 s, w;
    WorldToScreenAbs(&s, Vector3(80, 0, 0));
    EXPECT_NEAR(s.x, 160, 1e-3);
    ScreenToWorldAbs(&w, s);
    EXPECT_NEAR(w.x, 80, 1e-2);
    BkgToWorld(&w, Vector3(160, 60, 0));
    EXPECT_NEAR(w.x, 80, 1e-2);
    WorldToBkg(&s, Vector3(-80, 60, 0));
    EXPECT_NEAR(s.x, 0, 1e-3);
    EXPECT_NEAR(s.y, 0, 1e-3);
}
