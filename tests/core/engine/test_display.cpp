// The display front end: device creation, modes, fallbacks, default states, projections and the
// start-up error texts. Most tests drive the real render-device library headless; the mode
// choice and state sequences use a recording device with adapter lists of the test's own.
#include "DisplayRecordingDevice.h"
#include "DisplayTestUtil.h"
#include "core/engine/DisplayPort.h"
#include "core/engine/GraphicsPort.h"

#include <cmath>
#include <string>

#include "core/base/Exception.h"
#include "core/engine/Draw.h"
#include "core/engine/Gamma.h"

using displaytest::DisplayFixture;
using displaytest::SetArguments;

namespace {

// Default tolerance for ExpectNear. Checks that go back from the screen to the world pass a looser
// one, because rounding in the forward step is magnified on the way back.
constexpr float kEps = 1e-3f;

void ExpectNear(const Vector3& v, float x, float y, float z, float eps = kEps)
{
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

// Builds one adapter whose modes keep the order of the list, so the index of a mode is its
// position there. The value-initialised struct starts with no modes and a null next pointer, and
// tests that need several adapters link them afterwards.
RDeviceAdapter MakeAdapter(int kind, bool windowed, std::initializer_list<DisplayMode> modes)
{
    RDeviceAdapter a{};
    a.kind = static_cast<std::int8_t>(kind);
    a.name = "test adapter";
    a.windowedUsable = windowed ? 1 : 0;
    for (const DisplayMode& m : modes) a.modes[a.modeCount++] = m;
    return a;
}

// Installs a recording device as the global device for one test.
class RecordingDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The front end reaches its device through this global, so setting it makes SetDisplayMode
        // and the queries work on the recording device. Settings and arguments are reset as well,
        // because both influence which kind and mode are opened.
        renderDevice = &device;
        videoSettings = VideoSettings{};
        SetArguments({});
    }
    void TearDown() override
    {
        // The device is a member of the fixture and dies with it. The globals are cleared here so
        // that the next test does not start with pointers into a destroyed object.
        primVertexBuffer = nullptr;
        screenVertexBuffer = nullptr;
        renderDevice = nullptr;
        ports::SetDisplayPort(nullptr);
        ports::SetGraphicsPort(nullptr);
        // Full-screen opens hide the cursor and leave this at 0, so it is put back for later
        // tests.
        cursorShown = 1;
    }
    RecordingDevice device;
    // Kept as a member so that an adapter the device points to lives as long as the device itself.
    RDeviceAdapter extra{};
};

struct HookLog {
    int writes = 0;
    std::int32_t w = 0, h = 0, bd = 0;
    bool fsaa = false;
    int reloads = 0;
    int gammaApplied = 0;
    int timerRestarts = 0;
};
// Shared by both recorders below and reset by RecordHooks. Counts therefore cover only what
// happens after that call, not the opening of the first mode.
HookLog hookLog;

// Records what the front end asks of the frame code and of the graphics resources.
class RecordingHost final : public DisplayPort {
public:
    bool WriteVideoSettings(std::int32_t w, std::int32_t h, std::int32_t bd, bool fsaa) override
    {
        ++hookLog.writes;
        hookLog.w = w;
        hookLog.h = h;
        hookLog.bd = bd;
        hookLog.fsaa = fsaa;
        // Reports a successful write, so the front end carries on as if the settings had been
        // stored.
        return true;
    }
    void RestartFrameTimer() override { ++hookLog.timerRestarts; }
};
class RecordingGraphics final : public GraphicsPort {
public:
    void ReloadDeviceResources() override { ++hookLog.reloads; }
    void ApplyGamma() override { ++hookLog.gammaApplied; }
};
RecordingHost recordingHost;
RecordingGraphics recordingGraphics;

// Installs the recording host and graphics (the fixtures put the defaults back).
void RecordHooks()
{
    hookLog = HookLog{};
    ports::SetDisplayPort(&recordingHost);
    ports::SetGraphicsPort(&recordingGraphics);
}

} // namespace

// ------------------------------------------------------------------ real device

TEST_F(DisplayFixture, WindowedOpenCreatesDeviceBuffersAndDefaultStateThenReleases)
{
    // A junk value, so that finding kStateDefault below proves that opening the display wrote the
    // state word.
    renderStateWord = 0x12345678u;
    OpenWindowed();
    // A negative mode index marks a windowed device; full-screen modes count from 0.
    EXPECT_LT(renderDevice->modeIndex, 0);
    EXPECT_EQ(renderDevice->width, static_cast<std::uint32_t>(kWidth));
    EXPECT_EQ(renderDevice->height, static_cast<std::uint32_t>(kHeight));
    EXPECT_EQ(GetScreenWidth(), kWidth);
    EXPECT_EQ(GetScreenHeight(), kHeight);
    ASSERT_NE(primVertexBuffer, nullptr);
    ASSERT_NE(screenVertexBuffer, nullptr);
    EXPECT_EQ(primVertexBuffer->capacity, kPrimVertexCount);
    EXPECT_EQ(primVertexBuffer->stride, kPrimVertexStride);
    EXPECT_EQ(screenVertexBuffer->capacity, kScreenVertexCount);
    EXPECT_EQ(screenVertexBuffer->stride, kScreenVertexStride);
    EXPECT_EQ(renderStateWord, kStateDefault);
    EXPECT_EQ(stencilShadows, 1);
    RRect rect{};
    EXPECT_TRUE(GetPresentRect(&rect));
    EXPECT_EQ(rect.right - rect.left, kWidth);
    EXPECT_EQ(GetFrontDC(), nullptr);

    // Release has to null the shared globals as well as close the device, since other code tests
    // those pointers to learn whether a display exists.
    ReleaseDisplay();
    EXPECT_EQ(renderDevice, nullptr);
    EXPECT_EQ(primVertexBuffer, nullptr);
    EXPECT_EQ(screenVertexBuffer, nullptr);
    EXPECT_FALSE(GetPresentRect(&rect));
    EXPECT_EQ(cursorShown, 1);
}

TEST_F(DisplayFixture, CommandLineOptionsChooseTheStartKind)
{
    // With no option the start kind is 2. The first option lowers it to 1 and "-nohw" to 0,
    // whatever its letter case, and the lower limit wins when both are given. "-nohw" is also the
    // beginning of "-nohwt&l", so the second case shows that options are matched whole: a prefix
    // match would give 0 instead of 1.
    const struct {
        std::initializer_list<const char*> args;
        int kind;
    } cases[] = {
        {{}, 2},
        {{"-nohwt&l"}, 1},
        {{"-NOHW"}, 0},
        {{"-nohw", "-nohwt&l"}, 0},
    };
    for (const auto& c : cases) {
        SetArguments(c.args);
        OpenWindowed();
        EXPECT_EQ(renderDevice->adapter->kind, c.kind) << "options: " << c.args.size();
        ReleaseDisplay();
    }
}

TEST_F(DisplayFixture, FullScreenWithoutSuchModeIsFatalAndShowsCursorAgain)
{
    // A size that no adapter offers, so the search for a full-screen mode must come up empty.
    videoSettings.width = 123;
    videoSettings.height = 45;
    try {
        SetDisplayMode(window.get(), true);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.Message(), "Could not set video mode.");
    }
    // The cursor is hidden before the failure is raised and stays hidden while the exception
    // travels. Only ReleaseDisplay shows it again, so a caller that catches the exception still
    // has to release.
    EXPECT_EQ(cursorShown, 0);
    ReleaseDisplay();
    EXPECT_EQ(cursorShown, 1);
}

TEST_F(DisplayFixture, MissingDeviceLibraryIsInitializationFailure)
{
    // The path has to be set before the first SetDisplayMode, which is the call that loads the
    // library. When loading fails, the global device stays null.
    SetRenderDeviceLibraryPath("/nonexistent/kesh/librendev.so");
    try {
        SetDisplayMode(window.get(), false);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.Message(), "Generic initialization error.");
    }
    EXPECT_EQ(renderDevice, nullptr);
}

TEST_F(DisplayFixture, ModeChangeReopensAndStoresSettings)
{
    OpenWindowed();
    RecordHooks();
    // Spoils the stored width, so the check below can pass only if the mode change writes the real
    // size back.
    videoSettings.width = 1;
    displayModeChanged = 0;
    // Index -1 asks for windowed mode, the second argument is antialiasing and the third asks for
    // a reload of the graphics resources.
    EXPECT_TRUE(ChangeDisplayMode(-1, false, true));
    EXPECT_EQ(videoSettings.width, kWidth);
    EXPECT_EQ(videoSettings.height, kHeight);
    EXPECT_EQ(hookLog.writes, 1);
    EXPECT_EQ(hookLog.w, kWidth);
    EXPECT_EQ(hookLog.bd, 32);
    EXPECT_EQ(hookLog.reloads, 1);
    EXPECT_EQ(hookLog.gammaApplied, 1);
    EXPECT_EQ(hookLog.timerRestarts, 1);
    EXPECT_EQ(displayModeChanged, 1);
    ASSERT_NE(primVertexBuffer, nullptr);
    EXPECT_NE(primVertexBuffer->buffer, nullptr);
}

TEST_F(DisplayFixture, FailedModeChangeBringsBackThePreviousModeAndKeepsDrawing)
{
    OpenWindowed();
    RecordHooks();
    const VideoSettings before = videoSettings;

    // An index far beyond the mode list, with antialiasing on and no reload requested. The single
    // reload expected below is therefore forced by the return to the old mode.
    EXPECT_FALSE(ChangeDisplayMode(9999, true, false));

    // The picture is back: same mode, shared buffers usable, settings untouched and unwritten.
    ASSERT_NE(renderDevice->adapter, nullptr);
    EXPECT_LT(renderDevice->modeIndex, 0);
    EXPECT_EQ(renderDevice->width, static_cast<std::uint32_t>(kWidth));
    EXPECT_EQ(videoSettings.width, before.width);
    EXPECT_EQ(videoSettings.fsaa, before.fsaa);
    EXPECT_EQ(hookLog.writes, 0);
    EXPECT_EQ(hookLog.reloads, 1) << "the textures went with the old mode and must be reloaded";

    // Drawing and reading back shows that the reopened device and the shared vertex buffers really
    // work, which the field checks above cannot prove.
    renderDevice->BeginScene();
    renderDevice->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    renderDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
    BeginHUD();
    DrawPrimRectFilled(0, 10, 9, 1, 0xffff0000u, nullptr, 0.0f);
    EndHUD();
    renderDevice->EndScene();
    const auto img = ReadBack();
    ASSERT_FALSE(img.empty());
    // HUD y counts up from the bottom edge, while rows of the image count down from the top, so
    // HUD y 10 is row kHeight - 10.
    EXPECT_EQ(Pixel(img, 0, kHeight - 10), 0xff0000u);
}

TEST(DisplayNoDevice, ChangeAndQueriesWithoutDeviceDoNothing)
{
    // The device is a global, so this also requires that earlier tests released theirs.
    ASSERT_EQ(renderDevice, nullptr);
    EXPECT_FALSE(ChangeDisplayMode(0, false, false));
    std::int32_t w = 640, h = 480, bd = 32;
    EXPECT_EQ(FindDisplayMode(&w, &h, &bd), -1);
    EXPECT_EQ(GetScreenWidth(), 0);
    RRect r{};
    EXPECT_FALSE(GetPresentRect(&r));
}

TEST_F(DisplayFixture, GammaRampReachesTheDevice)
{
    GammaRamp ramp{};
    EXPECT_FALSE(ApplyGammaRamp(ramp)) << "no device yet";
    OpenWindowed();
    // The three channel arguments differ, giving three different curves, so a mix-up of channels
    // on the way to the device would show in the comparison.
    ComputeGammaRamp(&ramp, 0.0f, 0.25f, 0.1f, 0.0f, -0.1f);
    ASSERT_TRUE(ApplyGammaRamp(ramp));
    void* p = nullptr;
    ASSERT_TRUE(renderDevice->GetInterface(IID_IDirect3DDevice7, &p));
    std::uint16_t back[3][256];
    ASSERT_TRUE(static_cast<RDeviceNative*>(p)->GetGammaRamp(back));
    EXPECT_EQ(std::memcmp(back, ramp.channel, sizeof back), 0);
}

// ------------------------------------------------------------------ projections

class ProjectionTest : public DisplayFixture {
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        OpenWindowed();
    }
    // Perspective: the eye 100 units behind the camera position, the 160 x 120 window plane at the
    // camera position, the far plane 100 units in front of it.
    void Perspective(const Vector3& position, const Vector3& direction, const Vector3& up)
    {
        const float eye[3] = {0.0f, 0.0f, -100.0f};
        renderDevice->SetProjection(0, -80.0f, -60.0f, 80.0f, 60.0f, 0.0f, 100.0f, eye);
        const float p[3] = {position.x, position.y, position.z};
        const float d[3] = {direction.x, direction.y, direction.z};
        const float u[3] = {up.x, up.y, up.z};
        renderDevice->SetCamera(p, d, u);
        // With an identity world matrix, the points given to WorldToScreen are already world
        // coordinates.
        renderDevice->SetWorld(Matrix43());
    }
};

TEST_F(ProjectionTest, HudMapsPixelsWithYUpFromTheBottom)
{
    BeginHUD();
    Vector3 s;
    WorldToScreen(Vector3(0, 0, 0), &s);
    // Passing s.z as its own expected value leaves depth unchecked; only x and y matter here.
    ExpectNear(s, 0, kHeight, s.z);
    WorldToScreen(Vector3(80, 60, 0), &s);
    ExpectNear(s, 80, 60, s.z);
    WorldToScreen(Vector3(kWidth, kHeight, 0), &s);
    ExpectNear(s, kWidth, 0, s.z);
    Vector3 w;
    // Reusing the depth from the forward mapping brings the point back to world z 0. Screen row 30
    // of 120 becomes y 120 - 30 = 90.
    ScreenToWorld(Vector3(40, 30, s.z), &w);
    ExpectNear(w, 40, 90, 0);
    EndHUD();
}

TEST_F(ProjectionTest, PerspectiveMatchesHandComputedPoints)
{
    Perspective(Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0));
    // The eye is at z -100 and the window plane at z 0. The point (40, 30, 100) is 200 from the
    // eye, so its offset halves to (20, 15). From the centre (80, 60), with y turned downwards,
    // that gives (100, 45).
    const struct {
        Vector3 world;
        Vector3 screen;
    } cases[] = {
        {Vector3(80, 0, 0), Vector3(160, 60, 0)},    // right edge of the window plane, depth 0
        {Vector3(40, 30, 100), Vector3(100, 45, 1)}, // twice as far: half the offset, far depth
        {Vector3(0, 0, 50), Vector3(80, 60, 0.5f)},  // on the axis
        {Vector3(-80, -60, 0), Vector3(0, 120, 0)},  // bottom-left corner
    };
    for (const auto& c : cases) {
        Vector3 s, back;
        WorldToScreen(c.world, &s);
        ExpectNear(s, c.screen.x, c.screen.y, c.screen.z);
        ScreenToWorld(s, &back);
        ExpectNear(back, c.world.x, c.world.y, c.world.z, 0.02f);
    }
}

TEST_F(ProjectionTest, DivisionsByZeroAreGuarded)
{
    Perspective(Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0));
    Vector3 s;
    WorldToScreen(Vector3(30, 20, -100), &s); // on the eye plane: clip depth 0
    EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z));
    // With the division guarded, the projected part adds nothing and x falls on the plain screen
    // offset.
    EXPECT_NEAR(s.x, renderDevice->screenOffsetX, kEps);

    const float scale = renderDevice->screenScaleX;
    // A zero scale would be a divisor in the inverse mapping. The real value is put back before
    // the next step.
    renderDevice->screenScaleX = 0.0f;
    Vector3 w;
    ScreenToWorld(Vector3(10, 10, 0.5f), &w);
    EXPECT_TRUE(std::isfinite(w.x) && std::isfinite(w.y) && std::isfinite(w.z));
    renderDevice->screenScaleX = scale;

    // A parallel view looking along z: every pick ray runs parallel to a horizontal plane.
    BeginHUD();
    Vector3 p;
    ScreenToPlane(&p, 10, 10, 5);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.z));
    // Even with no intersection, the result still lies at the requested plane height.
    EXPECT_FLOAT_EQ(p.y, 5);
    EndHUD();
}

TEST_F(ProjectionTest, PickRayMeetsTheGroundPlane)
{
    // Looking straight down from 50 units up; the eye is 100 units further up.
    Perspective(Vector3(0, 50, 0), Vector3(0, -1, 0), Vector3(0, 0, 1));
    // The eye is at y 150 and the window plane at y 50. Pixel (160, 60) is 80 units to the right
    // on that plane, 100 below the eye. The ground is 150 below, so the hit is at 80 * 150 / 100 =
    // 120. Likewise the top row gives 60 * 1.5 = 90, but stays at 60 when the plane is at height
    // 50.
    const struct {
        float x, y, h;
        Vector3 expected;
    } cases[] = {
        {80, 60, 0, Vector3(0, 0, 0)},
        {160, 60, 0, Vector3(120, 0, 0)},
        {80, 0, 0, Vector3(0, 0, 90)},
        {80, 0, 50, Vector3(0, 50, 60)},
    };
    for (const auto& c : cases) {
        Vector3 p;
        ScreenToPlane(&p, c.x, c.y, c.h);
        ExpectNear(p, c.expected.x, c.expected.y, c.expected.z, 0.05f);
    }
    // The world transform is left at the background camera's world matrix.
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(renderDevice->world.R.m[i][i], 1.0f);
}

// ------------------------------------------------------------------ mode choice

TEST_F(RecordingDisplay, FindDeviceModeWalksAdaptersOfTheWantedKind)
{
    RDeviceAdapter tnl = MakeAdapter(2, false, {{1024, 768, 16}});
    RDeviceAdapter hal = MakeAdapter(1, false, {{800, 600, 32}, {1024, 768, 32}});
    RDeviceAdapter win = MakeAdapter(1, true, {{1024, 768, 32}});
    tnl.next = &hal;
    hal.next = &win;
    device.adapters = &tnl;

    RDeviceAdapter* a = nullptr;
    // A leftover value, to show that a failed search overwrites both outputs with null and -1.
    std::int32_t index = 7;
    EXPECT_FALSE(FindDeviceMode(&device, true, 2, &a, &index, 1024, 768, 32));
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(FindDeviceMode(&device, true, 2, &a, &index, 1024, 768, 0)) << "bit depth 0 accepts any";
    EXPECT_EQ(a, &tnl);
    EXPECT_TRUE(FindDeviceMode(&device, true, 1, &a, &index, 1024, 768, 32));
    EXPECT_EQ(a, &hal);
    EXPECT_EQ(index, 1);
    // The first adapter of kind 1 cannot run in a window, so the search goes on to the next of the
    // same kind.
    EXPECT_TRUE(FindDeviceMode(&device, false, 1, &a, &index, 5, 5, 5)) << "windowed ignores the size";
    EXPECT_EQ(a, &win);
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(FindDeviceMode(&device, false, 0, &a, &index, 1024, 768, 32));
}

TEST_F(RecordingDisplay, FullScreenFallsBackToTheKindThatHasTheMode)
{
    // The preferred kind 2 has the size but only at 16 bits, so the default settings are met only
    // by the adapter of kind 1.
    RDeviceAdapter tnl = MakeAdapter(2, true, {{1024, 768, 16}});
    RDeviceAdapter hal = MakeAdapter(1, true, {{1024, 768, 32}});
    tnl.next = &hal;
    device.adapters = &tnl;
    device.adapter = nullptr;
    SetDisplayMode(nullptr, true);
    EXPECT_EQ(device.adapter, &hal);
    // The recorded numbers are the adapter kind, the mode index and the open flags.
    EXPECT_EQ(device.calls.front(), "open 1 0 1"); // stencil wanted, no antialiasing
    EXPECT_EQ(cursorShown, 0);
}

TEST_F(RecordingDisplay, EveryOpenFailingIsFatal)
{
    RDeviceAdapter hal = MakeAdapter(1, true, {{1024, 768, 32}});
    device.adapters = &hal;
    device.adapter = nullptr;
    // Makes opening mode 0 fail. It is the only mode of the only adapter, so no fallback is left.
    device.failIndex = 0;
    EXPECT_THROW(SetDisplayMode(nullptr, true), Exception);
}

TEST_F(RecordingDisplay, FailedChangeReopensPreviousModeWithItsFlags)
{
    RDeviceAdapter hal = MakeAdapter(1, true, {{640, 480, 32}, {800, 600, 32}, {1024, 768, 32}});
    device.adapters = &hal;
    videoSettings.width = 800;
    videoSettings.height = 600;
    SetDisplayMode(nullptr, true);
    ASSERT_EQ(device.modeIndex, 1);
    RecordHooks();

    device.calls.clear();
    device.failIndex = 2;
    EXPECT_FALSE(ChangeDisplayMode(2, true, false));
    ASSERT_GE(device.calls.size(), 2u);
    // First comes the failed attempt at mode 2 with flags 5, stencil (1) plus antialiasing (4).
    // Then the old mode 1 is opened with flags 1, so the antialiasing of the failed request must
    // not leak into the way back.
    EXPECT_EQ(device.calls[0], "open 1 2 5");
    EXPECT_EQ(device.calls[1], "open 1 1 1");
    EXPECT_EQ(device.modeIndex, 1);
    EXPECT_EQ(videoSettings.width, 800);
    EXPECT_EQ(videoSettings.fsaa, 0);
    EXPECT_EQ(hookLog.writes, 0);
    EXPECT_EQ(hookLog.reloads, 1) << "the device dropped its textures with the old mode";

    hookLog = HookLog{};
    // Matches no mode index, so opening succeeds again.
    device.failIndex = -1000;
    EXPECT_TRUE(ChangeDisplayMode(2, false, false));
    EXPECT_EQ(videoSettings.width, 1024);
    EXPECT_EQ(videoSettings.height, 768);
    EXPECT_EQ(hookLog.writes, 1);
    EXPECT_EQ(hookLog.reloads, 0) << "no reload asked, none forced";
}

TEST_F(RecordingDisplay, FindDisplayModeTakesSmallestSufficientWithNearestDepth)
{
    extra = MakeAdapter(1, true, {{800, 600, 16}, {640, 480, 16}, {640, 480, 32}});
    device.adapter = &extra;
    // A mode must be at least as large as asked in both directions. Size decides first and depth
    // second: 700 x 500 x 32 takes 800 x 600 although it has only 16 bits. When nothing is large
    // enough, the result is -1 and the three values stay as they were.
    const struct {
        std::int32_t w, h, bd;
        std::int32_t index;
        std::int32_t outW, outH, outBd;
    } cases[] = {
        {640, 480, 32, 2, 640, 480, 32}, {640, 480, 24, 1, 640, 480, 16}, // equally near: the earlier mode stays
        {700, 500, 32, 0, 800, 600, 16}, {320, 200, 16, 1, 640, 480, 16}, {2000, 2000, 32, -1, 2000, 2000, 32},
    };
    for (const auto& c : cases) {
        std::int32_t w = c.w, h = c.h, bd = c.bd;
        EXPECT_EQ(FindDisplayMode(&w, &h, &bd), c.index) << c.w << "x" << c.h << "x" << c.bd;
        EXPECT_EQ(w, c.outW);
        EXPECT_EQ(h, c.outH);
        EXPECT_EQ(bd, c.outBd);
    }
}

TEST_F(RecordingDisplay, DefaultStatesFollowDeviceKindAndCaps)
{
    // Either of the two filter bits is enough for linear mip filtering, as the last two rows show.
    // Kind 0 keeps point filtering and no dithering even with both bits set.
    const struct {
        int kind;
        std::uint32_t filterCaps;
        std::uint32_t minFilter, mipFilter, dither;
    } cases[] = {
        {0, 0x20020u, D3DTFN_POINT, D3DTFP_POINT, 0},
        {1, 0, D3DTFN_LINEAR, D3DTFP_POINT, 1},
        {2, 0x20000u, D3DTFN_LINEAR, D3DTFP_LINEAR, 1},
        {2, 0x20u, D3DTFN_LINEAR, D3DTFP_LINEAR, 1},
    };
    for (const auto& c : cases) {
        device.SetKind(c.kind);
        device.textureFilterCaps = c.filterCaps;
        device.stencilBits = 1;
        // Cleared in each round, so that every case proves the state word is written afresh.
        renderStateWord = 0;
        ApplyDefaultStates(false);
        EXPECT_EQ(device.stageStates[0][D3DTSS_MINFILTER], c.minFilter);
        EXPECT_EQ(device.stageStates[0][D3DTSS_MIPFILTER], c.mipFilter);
        EXPECT_EQ(device.renderStates[D3DRENDERSTATE_DITHERENABLE], c.dither);
        EXPECT_EQ(device.renderStates[D3DRENDERSTATE_CULLMODE], D3DCULL_CW);
        EXPECT_EQ(device.stageStates[1][D3DTSS_COLOROP], D3DTOP_DISABLE);
        EXPECT_EQ(device.stageStates[0][D3DTSS_COLOROP], D3DTOP_MODULATE);
        EXPECT_EQ(stencilShadows, 0) << "one stencil bit is not enough";
        EXPECT_EQ(renderStateWord, kStateDefault);
    }
    // Antialiasing needs both the request, passed as true below, and this capability of the
    // device.
    device.rasterCaps = D3DPRASTERCAPS_ANTIALIASSORTINDEPENDENT;
    device.stencilBits = 8;
    ApplyDefaultStates(true);
    EXPECT_EQ(device.renderStates[D3DRENDERSTATE_ANTIALIAS], D3DANTIALIAS_SORTINDEPENDENT);
    EXPECT_EQ(stencilShadows, 1);
}

// ------------------------------------------------------------------ error texts

TEST(DisplayErrorTexts, BuiltInTableIgnoresCaseAndPassesOtherKeysThrough)
{
    const struct {
        const char* group;
        const char* key;
        const char* text;
    } cases[] = {
        {"Errors", "OutOfMemory", "Not enough memory!"},
        {"errors", "outofmemory", "Not enough memory!"},
        {"ERRORS", "InitializationFailed", "Generic initialization error."},
        {"Errors", "KeyBadDisplayMode", "Could not set video mode."},
        {"Errors", "Unknown", "Unknown"},
        {"Other", "OutOfMemory", "OutOfMemory"},
        {nullptr, "OutOfMemory", "OutOfMemory"},
    };
    for (const auto& c : cases) EXPECT_STREQ(GetErrorText(c.group, c.key), c.text);
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning of the long text.
    EXPECT_EQ(std::string(GetErrorText("Errors", "InvalidMode")).rfind("This program requires a 16-bit", 0), 0u);
    // A null key gives an empty string, not a null pointer, so callers can print the result
    // directly.
    EXPECT_STREQ(GetErrorText("Errors", nullptr), "");
}
