/*
 * Checks how camera description files are read into a BackgroundCamera and how Apply turns a
 * camera into device transforms. The file tests write a text to a temporary directory, load it
 * against an 800 x 600 device and compare the fields or the fatal message. The Apply tests fill
 * the fields by hand and apply them to a fake device, which records the calls and also computes
 * real matrices, since the native transforms are derived from those. The source of the bottom band
 * is a static pointer shared by all cameras, so tests that set it have it cleared afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "FatalUtil.h"
#include "TestUtil.h"
#include "core/base/Exception.h"
#include "graphics/BackgroundCamera.h"
#include "rendev/RDevice.h"
#include "tests/rendev/NullDevice.h"

namespace {

// The native extension: records the transforms it is given.
class FakeNative final : public RDeviceNative {
public:
    // Keeps a copy of the 16 values, so the caller's matrix may be a temporary. The set flag tells
    // a transform that was given from one still at its initial value.
    bool SetNativeTransform(std::uint32_t type, const float matrix[16]) override
    {
        // The type is used as an array index below, so anything outside 1 to 3 is refused before
        // it can reach past the arrays.
        if (type < 1 || type > 3) return false;
        std::copy(matrix, matrix + 16, &transforms[type].m[0][0]);
        set[type] = true;
        return true;
    }
    bool GetNativeTransform(std::uint32_t, float*) override { return false; }
    bool TransformPoints(const float*, std::uint32_t, float*) override { return false; }
    bool SetGammaRamp(const std::uint16_t (*)[256]) override { return false; }
    bool GetGammaRamp(std::uint16_t (*)[256]) override { return false; }

    // Indexed directly by transform type, which leaves slot 0 unused. The tests read slot 3 as the
    // projection.
    Matrix44 transforms[4];
    bool set[4] = {};
};

// A render device that records what the camera asks of it. Its projection and camera follow the
// device's documented transform rules, so the native matrices can be checked end to end.
class FakeDevice : public NullDevice {
public:
    // The size matters to the camera under test: a load takes missing picture sizes and the view
    // rectangle from it.
    FakeDevice(std::uint32_t w, std::uint32_t h)
    {
        width = w;
        height = h;
    }
    virtual ~FakeDevice() = default;

    struct Projection {
        std::int32_t mode;
        float l, t, r, b, n, f;
        float eye[3];
    };
    std::vector<Projection> projections;
    // Position, direction and up vector of each SetCamera call, in that order.
    std::vector<std::array<Vector3, 3>> cameras;
    std::vector<Matrix43> worlds;
    // Transforms handed over through SetTransform. They are kept apart from view and projection,
    // which SetTransform here does not change.
    std::vector<std::pair<std::uint32_t, Matrix43>> transformsSet;
    FakeNative native;
    // Cleared by a test to play a device without the native extension.
    bool offerNative = true;

    // Records the request, then fills projection and nearClipZ as a real device would, because
    // Apply reads them back to build the native matrix. The eye is copied, so its pointer need
    // only last for the call.
    void SetProjection(std::int32_t mode, float l, float t, float r, float b, float n, float f,
                       const float* eye) override
    {
        projections.push_back({mode, l, t, r, b, n, f, {eye[0], eye[1], eye[2]}});
        projectionMode = mode;
        // Only the shear and scale entries are written below, so this counts on a new Matrix33
        // being the identity.
        Matrix33 a;
        Matrix33 s;
        Vector3 at;
        // Perspective: the shear centres the window on the eye before scaling. With eye z 3, n 0
        // and f -1247, e is -3 and e + f is -1250, so the depth scale is 1 / 1250 and nearClipZ is
        // 3 / -1250 = -0.0024.
        if (mode == 0) {
            float e = -eye[2];
            a[0][2] = ((l + r) / 2 - eye[0]) / e;
            a[1][2] = ((t + b) / 2 - eye[1]) / e;
            at = Vector3(-(a[0][0] * eye[0] + a[0][2] * eye[2]), -(a[1][1] * eye[1] + a[1][2] * eye[2]), -eye[2]);
            s[0][0] = 2 * e / ((e + f) * (r - l));
            s[1][1] = 2 * e / ((e + f) * (b - t));
            s[2][2] = -1 / (e + f);
            nearClipZ = -(e + n) / (e + f);
        } else {
            // Parallel: the shear follows the slant of the eye direction, and depth runs from 0 at
            // n to 1 at f, so nearClipZ is 0.
            a[0][2] = ((l + r) / 2 - eye[0]) / -eye[2];
            a[1][2] = ((t + b) / 2 - eye[1]) / -eye[2];
            at = Vector3(-(l + r) / 2, -(t + b) / 2, -n);
            s[0][0] = 2 / (r - l);
            s[1][1] = 2 / (b - t);
            s[2][2] = 1 / (n - f);
            nearClipZ = 0;
        }
        // Scale after shear: the rotation part is s times a, and the offset is scaled by the same
        // s.
        Matrix33::Multiply(projection.R, s, a);
        Matrix33::Transform(s, projection.t, at);
        const float p0[3] = {0, 0, 0}, d0[3] = {0, 0, 1}, u0[3] = {0, 1, 0};
        // A new projection also resets the view. It goes through SetCameraMatrix rather than
        // SetCamera, so that cameras holds nothing but the calls made by the code under test.
        SetCameraMatrix(p0, d0, u0);
    }
    void SetCamera(const float* p, const float* d, const float* u) override
    {
        cameras.push_back({Vector3(p[0], p[1], p[2]), Vector3(d[0], d[1], d[2]), Vector3(u[0], u[1], u[2])});
        SetCameraMatrix(p, d, u);
    }
    // Builds an orthonormal view from a direction of any length and an up vector that need not be
    // square to it. For direction (0, 0, 1) and up (0, 1, 0) the side is up x direction = (1, 0,
    // 0), which gives the identity. Up must not be parallel to the direction, or the side vector
    // has no length.
    void SetCameraMatrix(const float* p, const float* d, const float* u)
    {
        Vector3 dv(d[0], d[1], d[2]);
        dv.Normalize();
        Vector3 sv = Vector3::Cross(Vector3(u[0], u[1], u[2]), dv);
        sv.Normalize();
        Vector3 vv = Vector3::Cross(dv, sv);
        Vector3 pv(p[0], p[1], p[2]);
        for (int i = 0; i < 3; ++i) {
            view.R[0][i] = sv[i];
            view.R[1][i] = vv[i];
            view.R[2][i] = dv[i];
        }
        // The offset is the negated position expressed in the view axes, so the camera position
        // itself maps to the origin.
        view.t = Vector3(-Vector3::Dot(sv, pv), -Vector3::Dot(vv, pv), -Vector3::Dot(dv, pv));
    }
    void SetWorld(const Matrix43& m) override
    {
        worlds.push_back(m);
        world = m;
    }
    void SetTransform(std::uint32_t type, const Matrix43& m) override { transformsSet.push_back({type, m}); }
    // Answers for the Direct3D 7 device interface alone. It reports success even when the
    // extension is not offered and then hands out a null pointer, so a caller has to test the
    // pointer as well as the result.
    bool GetInterface(const RGuid& iid, void** out) override
    {
        if (!out || std::memcmp(&iid, &IID_IDirect3DDevice7, sizeof iid) != 0) return false;
        *out = offerNative ? static_cast<RDeviceNative*>(&native) : nullptr;
        return true;
    }
};

// An absolute tolerance, fit for the small values compared here. Checks on larger or less exact
// results pass 1e-3 themselves.
constexpr float kTol = 1e-4f;

void ExpectVec(const Vector3& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, kTol);
    EXPECT_NEAR(v.y, y, kTol);
    EXPECT_NEAR(v.z, z, kTol);
}

// Takes the wanted matrix by reference to a 4 x 4 array, so both a braced list and the m member of
// another matrix can be passed. A mismatch names its element.
void ExpectMatrix(const Matrix44& m, const float (&want)[4][4])
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(m.m[i][j], want[i][j], kTol) << "element " << i << "," << j;
}

using testutil::FatalMessage;

class CameraFileTest : public ::testing::Test {
protected:
    void SetUp() override { cam_.Reset(); }
    // Free releases the file name held by the camera. The band source is static and would
    // otherwise still point at a variable of a finished test.
    void TearDown() override
    {
        cam_.Free();
        BackgroundCamera::SetBottomBandSource(nullptr);
    }
    void Write(const std::string& name, const std::string& text) { testutil::WriteFile(dir_ / name, text); }
    // The text always goes to cam.txt, which is the name the expected error messages carry.
    void Load(const std::string& text)
    {
        Write("cam.txt", text);
        cam_.Load("cam.txt", &device_);
    }
    std::string LoadError(const std::string& text)
    {
        Write("cam.txt", text);
        return FatalMessage([&] { cam_.Load("cam.txt", &device_); });
    }

    // The directory is declared before the working directory guard, so it is destroyed after it
    // and is no longer the current directory when it is removed.
    testutil::TempDir dir_;
    testutil::ScopedCwd cwd_{dir_.path()};
    FakeDevice device_{800, 600};
    BackgroundCamera cam_;
};

} // namespace

TEST(Matrix44, MultiplyRowByRow)
{
    Matrix44 a, b, out;
    float v = 1;
    for (auto& row : a.m)
        for (float& x : row) x = v++;
    // b doubles the first three columns and adds them to the last one. It is not symmetric, so
    // swapped operands or a transposed result would show: out[0][3] is 1 + 2 + 3 + 2 x 4 = 14.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) b.m[i][j] = (i == j) ? 2.0f : (j == 3 ? 1.0f : 0.0f);
    Matrix44::Multiply(out, a, b);
    // out[i][j] = 2 a[i][j] for j < 3; out[i][3] = a[i][0] + a[i][1] + a[i][2] + 2 a[i][3].
    ExpectMatrix(out, {{2, 4, 6, 1 + 2 + 3 + 8},
                       {10, 12, 14, 5 + 6 + 7 + 16},
                       {18, 20, 22, 9 + 10 + 11 + 24},
                       {26, 28, 30, 13 + 14 + 15 + 32}});
    // The output is also the left operand, so the product must not overwrite elements of a row
    // that it still has to read.
    Matrix44::Multiply(a, a, b); // in place
    ExpectMatrix(a, out.m);
}

// The token must be used up to its end. A leading space is tolerated and a trailing one is not;
// hexadecimal, inf and nan are refused although strtof would take them.
TEST(ParseFloatTest, WholeTokenOnly)
{
    struct Case {
        const char* text;
        bool ok;
        float value;
    } cases[] = {{"1.5", true, 1.5f},   {"-2e2", true, -200.0f}, {"+.5", true, 0.5f}, {"7", true, 7.0f},
                 {"1.5x", false, 0.0f}, {"", false, 0.0f},       {"x", false, 0.0f},  {"0x10", false, 0.0f},
                 {"inf", false, 0.0f},  {"nan", false, 0.0f},    {" 1", true, 1.0f},  {"1 ", false, 0.0f},
                 // beyond a float's range: it would be read as infinity
                 {"3.4e38", true, 3.4e38f}, {"1e39", false, 0.0f}, {"-1e39", false, 0.0f}, {"1e400", false, 0.0f}};
    for (const Case& c : cases) {
        // Starts at a value no case expects, which proves that a refused token sets the output to
        // 0 and does not leave it alone.
        float out = 99.0f;
        EXPECT_EQ(ParseFloat(c.text, &out), c.ok) << c.text;
        EXPECT_FLOAT_EQ(out, c.value) << c.text;
    }
    float out = 1.0f;
    EXPECT_FALSE(ParseFloat(nullptr, &out));
    EXPECT_EQ(out, 0.0f);
}

// Shows which lines tolerate extra tokens: the bitmap line is skipped whole and the aim line
// ignores its tail, whereas sx, origin or scale with a token too many is an error in the syntax
// cases.
TEST_F(CameraFileTest, CompleteCameraFile)
{
    Load("// a camera\n"
         "sx 640\n"
         "sy 480 // picture size\n"
         "bitmap \"ignored.bmp\" extra tokens here\n"
         "camera\n"
         "  pos 0 0 10\n"
         "  aim 0 0 0 whatever follows is ignored\n"
         "  fov 60\n"
         "  aspect 0.75\n"
         "  p0 0 0 5\n"
         "  p1 1 0 5\n"
         "  p2 0 1 5\n"
         "  dist 100\n"
         "end\n"
         "origin 0 0 2\n"
         "scale 2\n");
    EXPECT_EQ(cam_.sx, 640);
    EXPECT_EQ(cam_.sy, 480);
    EXPECT_FLOAT_EQ(cam_.fov, 60.0f);
    EXPECT_FLOAT_EQ(cam_.aspect, 0.75f);
    ExpectVec(cam_.dir, 0, 0, -10);       // aim - pos, before the shift, not normalised
    ExpectVec(cam_.pos, 0, 0, 16);        // (pos - origin) x scale
    EXPECT_NEAR(cam_.zNear, 10.0f, kTol); // eye 5 from the plane, x 2
    EXPECT_NEAR(cam_.zFar, 210.0f, kTol); // (5 + 100) x 2
    EXPECT_FLOAT_EQ(cam_.scale, 1.0f);    // the record's scale is not changed
    EXPECT_EQ(cam_.parallel, 0);
    EXPECT_EQ(cam_.left, 0);
    EXPECT_EQ(cam_.top, 0);
    // The rectangle is that of the 800 x 600 device, even though the file sets a picture of 640 x
    // 480.
    EXPECT_EQ(cam_.right, 800);
    EXPECT_EQ(cam_.bottom, 600);
    ASSERT_NE(cam_.fileName, nullptr);
    EXPECT_STREQ(cam_.fileName, "cam.txt");
}

TEST_F(CameraFileTest, DefaultsFromTheDeviceAndTheBottomBand)
{
    // The camera is given the address, not the number. The band of 72 is taken off the device
    // height alone: 600 - 72 = 528, and the width stays 800.
    int band = 72;
    BackgroundCamera::SetBottomBandSource(&band);
    Load("camera\npos 0 0 0\naim 0 0 -1\np0 0 0 -1\np1 1 0 -1\np2 0 1 -1\ndist 10\nend\n");
    EXPECT_EQ(cam_.sx, 800);
    EXPECT_EQ(cam_.sy, 600 - 72);
    EXPECT_EQ(cam_.right, 800);
    EXPECT_EQ(cam_.bottom, 600 - 72);
}

TEST_F(CameraFileTest, NegativeDepthSwapsTheClippingDistances)
{
    // The eye is 5 from the plane, and 5 - 20 = -15 would put the far distance before the near
    // one. They are exchanged so that zNear stays the smaller. The last line also has no newline
    // after end.
    Load("camera\npos 0 0 10\naim 0 0 0\np0 0 0 5\np1 1 0 5\np2 0 1 5\ndist -20\nend");
    EXPECT_NEAR(cam_.zNear, -15.0f, kTol);
    EXPECT_NEAR(cam_.zFar, 5.0f, kTol);
}

TEST_F(CameraFileTest, IntegerValues)
{
    Load("sx 0\nsy +480\n");
    EXPECT_EQ(cam_.sx, 800); // 0 is accepted and then replaced by the device width
    EXPECT_EQ(cam_.sy, 480);
    // A whole-number value is the whole token: anything else would be taken as another number
    // than the one written (2.6e83 and 2.5 as 2, 640px as 640).
    for (const char* token : {"00", "px", "640px", "2.5", "2.6e83", "99999999999", "1e3", "--5"})
        EXPECT_EQ(LoadError(std::string("\nsy ") + token + "\n"),
                  std::string("Background::Load() : expected number, found \"") + token +
                      "\"\nfile \"cam.txt\", line 2");
}

TEST_F(CameraFileTest, ScaleZeroActsAsOne)
{
    Load("camera\npos 4 0 0\naim 0 0 0\np0 0 0 5\np1 1 0 5\np2 0 1 5\nend\nscale 0\n");
    ExpectVec(cam_.pos, 4, 0, 0);
    // The distance is signed: the plane lies at z 5 with its normal along +z, and the eye at z 0
    // is behind it, which gives -5.
    EXPECT_NEAR(cam_.zNear, -5.0f, kTol);
}

// Keywords are case-sensitive, a comment does not count as a parameter, and blank lines count
// towards the line number. parallel and trn are refused by this loader, although a Background
// accepts them. A file with no content has no line to name.
TEST_F(CameraFileTest, SyntaxErrors)
{
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"camera now\nend", "Background::Load() : unknown parameter \"now\"\nfile \"cam.txt\", line 1"},
        {"camera\nend now", "Background::Load() : unknown parameter \"now\"\nfile \"cam.txt\", line 2"},
        {"sx 1 2", "Background::Load() : unknown parameter \"2\"\nfile \"cam.txt\", line 1"},
        {"origin 1 2 3 4", "Background::Load() : unknown parameter \"4\"\nfile \"cam.txt\", line 1"},
        {"scale 1 x", "Background::Load() : unknown parameter \"x\"\nfile \"cam.txt\", line 1"},
        {"sx", "Background::Load() : missing parameter for \"sx\" keyword\nfile \"cam.txt\", line 1"},
        {"sy // nothing", "Background::Load() : missing parameter for \"sy\" keyword\nfile \"cam.txt\", line 1"},
        {"camera\n\npos 1 2\nend",
         "Background::Load() : missing parameter for \"pos\" keyword\nfile \"cam.txt\", line 3"},
        {"camera\nfov 1.5x\nend", "Background::Load() : expected number, found \"1.5x\"\nfile \"cam.txt\", line 2"},
        {"origin 1 two 3", "Background::Load() : expected number, found \"two\"\nfile \"cam.txt\", line 1"},
        {"camera\nparallel\nend", "Background::Load() : unknown keyword \"parallel\"\nfile \"cam.txt\", line 2"},
        {"trn town", "Background::Load() : unknown keyword \"trn\"\nfile \"cam.txt\", line 1"},
        {"Sx 5", "Background::Load() : unknown keyword \"Sx\"\nfile \"cam.txt\", line 1"},
        {"", "Camera file \"cam.txt\" holds nothing"},
        {"// a comment, and nothing else\n\n", "Camera file \"cam.txt\" holds nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts from a reset record, so nothing left by the one before can affect it.
        cam_.Reset();
        EXPECT_EQ(LoadError(c.text), c.message);
        // LoadCamera drops the record of a failed load as it is: it must own nothing.
        EXPECT_EQ(cam_.fileName, nullptr);
        cam_.Free();
    }
}

// The end of the file closes an open camera block. The eye is 1 above the plane at z 0, and dist 4
// makes the far distance 5.
TEST_F(CameraFileTest, BlockRunningToTheEndOfTheFile)
{
    Load("camera\npos 0 0 1\naim 0 0 0\np0 0 0 0\np1 1 0 0\np2 0 1 0\ndist 4");
    EXPECT_NEAR(cam_.zNear, 1.0f, kTol);
    EXPECT_NEAR(cam_.zFar, 5.0f, kTol);
}

TEST_F(CameraFileTest, DegenerateFilesKeepUsableValues)
{
    // No plane points: the reset clipping distances stay (the aim point defaults to the origin).
    Load("camera\npos 1 2 3\ndist 50\nend\n");
    // Without plane points there is no normal to measure along, so dist 50 is not applied either.
    EXPECT_FLOAT_EQ(cam_.zNear, 3.0f);
    EXPECT_FLOAT_EQ(cam_.zFar, 1250.0f);
    ExpectVec(cam_.dir, -1, -2, -3);
    ExpectVec(cam_.pos, 1, 2, 3);
    cam_.Free();

    // The aim point on the eye: the reset view direction stays.
    cam_.Reset();
    Load("camera\npos 4 4 4\naim 4 4 4\np0 0 0 0\np1 0 1 0\np2 0 0 1\nend\n");
    ExpectVec(cam_.dir, 0, 0, -1);
    // The plane is still used when the aim is not: its points span y and z, so the normal is along
    // x and the eye at x 4 is 4 away.
    EXPECT_NEAR(cam_.zNear, 4.0f, kTol);
}

// A path outside the working directory fails with the same message as a missing file, though the
// file is there. sx stays 0, so nothing of it was read.
TEST_F(CameraFileTest, MissingAndOutsideFiles)
{
    EXPECT_EQ(FatalMessage([&] { cam_.Load("none.txt", &device_); }), "Could not open \"none.txt\".");
    testutil::TempDir outside;
    testutil::WriteFile(outside / "cam.txt", "sx 5\n");
    std::string abs = (outside / "cam.txt").string();
    EXPECT_EQ(FatalMessage([&] { cam_.Load(abs.c_str(), &device_); }), "Could not open \"" + abs + "\".");
    EXPECT_EQ(cam_.sx, 0);
}

// The lookup ignores case and accepts backslashes, but fileName keeps the name exactly as the
// caller wrote it.
TEST_F(CameraFileTest, CaseInsensitiveBackslashPaths)
{
    Write("data/Cameras/Hall.CAM", "sx 320\n");
    cam_.Load("data\\cameras\\hall.cam", &device_);
    EXPECT_EQ(cam_.sx, 320);
    EXPECT_STREQ(cam_.fileName, "data\\cameras\\hall.cam");
    // A second load replaces the file name.
    cam_.Load("DATA\\CAMERAS\\HALL.CAM", &device_);
    EXPECT_STREQ(cam_.fileName, "DATA\\CAMERAS\\HALL.CAM");
}

// ---------------------------------------------------------------- Apply

TEST(BackgroundCameraApply, PerspectiveWindowAndCamera)
{
    FakeDevice dev(640, 480);
    BackgroundCamera cs;
    cs.Reset();
    cs.sx = 640;
    cs.sy = 480;
    cs.aspect = 0.75f;
    cs.pos = Vector3(1, 2, 3);
    // A length of 2 shows that Apply normalises the direction: the camera lands 3 in front of the
    // eye, at z 0, not 6.
    cs.dir = Vector3(0, 0, -2);
    cs.Apply(&dev);

    EXPECT_EQ(cs.right, 640); // an empty rectangle becomes the whole picture
    EXPECT_EQ(cs.bottom, 480);
    ASSERT_EQ(dev.projections.size(), 1u);
    const auto& p = dev.projections[0];
    // k = tan(45 degrees) x 3 x -2 = -6
    EXPECT_EQ(p.mode, 0);
    // The window edges are fractions of the picture, measured from its middle, times k: 0.5 x -6 =
    // -3 across. Downwards the aspect comes in too: 0.5 x 0.75 x -6 = -2.25.
    EXPECT_NEAR(p.l, -3.0f, kTol);
    EXPECT_NEAR(p.t, -2.25f, kTol);
    EXPECT_NEAR(p.r, 3.0f, kTol);
    EXPECT_NEAR(p.b, 2.25f, kTol);
    EXPECT_EQ(p.n, 0.0f);
    // Depths are counted from the near plane, so the far one is zNear - zFar = 3 - 1250 = -1247.
    EXPECT_NEAR(p.f, 3.0f - 1250.0f, kTol);
    EXPECT_NEAR(p.eye[2], 3.0f, kTol);
    ASSERT_EQ(dev.cameras.size(), 1u);
    ExpectVec(dev.cameras[0][0], 1, 2, 0); // on the near plane
    ExpectVec(dev.cameras[0][1], 0, 0, 1); // reversed direction
    ExpectVec(dev.cameras[0][2], 0, 1, 0);
    EXPECT_TRUE(dev.worlds.empty()); // a perspective camera leaves the world alone
}

TEST(BackgroundCameraApply, BottomBandMovesTheWindow)
{
    int band = 80;
    BackgroundCamera::SetBottomBandSource(&band);
    FakeDevice dev(640, 480);
    BackgroundCamera cs;
    cs.Reset();
    cs.sx = 640;
    cs.sy = 400;
    cs.left = 0;
    cs.top = 40;
    cs.right = 640;
    cs.bottom = 400;
    cs.Apply(&dev);
    BackgroundCamera::SetBottomBandSource(nullptr);
    ASSERT_EQ(dev.projections.size(), 1u);
    // f = 80 / 480; h = 400 - 400 f; t = 40 - 40 f; b = 400 - 40 f; k = -6
    const auto& p = dev.projections[0];
    // The band takes a sixth: h = 333.33 and t = 33.33, and t / h = 0.1. The edge is 0.4 x -6 =
    // -2.4.
    EXPECT_NEAR(p.t, (0.5f - 0.1f) * -6.0f, kTol);
    // b = 393.33, and 393.33 / 333.33 = 1.18, so the lower edge is -0.68 x -6 = 4.08.
    EXPECT_NEAR(p.b, (0.5f - 1.18f) * -6.0f, kTol);
}

TEST(BackgroundCameraApply, NativeTransformsFromTheDeviceMatrices)
{
    FakeDevice dev(640, 480);
    BackgroundCamera cs;
    cs.Reset();
    cs.sx = 640;
    cs.sy = 480;
    cs.Apply(&dev);
    // Replace the device's projection by a hand-made one and apply again without recomputing it.
    struct FixedDevice final : FakeDevice {
        using FakeDevice::FakeDevice;
        // Returned whatever window the camera asks for, so the expected native matrix can be
        // worked out by hand from these entries alone.
        Matrix43 fixed;
        float fixedNear = 0;
        void SetProjection(std::int32_t mode, float, float, float, float, float, float, const float*) override
        {
            projectionMode = mode;
            projection = fixed;
            nearClipZ = fixedNear;
        }
    } fixedDev(640, 480);
    // In the native matrix these rows become columns and the z column changes sign: -0.5 turns
    // into 0.5 and the offset -0.3 into 0.3, which is N below.
    float r[3][3] = {{2, 0, 0.5f}, {0, 3, 0.25f}, {0, 0, -0.5f}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) fixedDev.fixed.R[i][j] = r[i][j];
    fixedDev.fixed.t = Vector3(0.1f, 0.2f, -0.3f);
    fixedDev.fixedNear = -0.2f;
    cs.Apply(&fixedDev);

    ASSERT_EQ(fixedDev.transformsSet.size(), 1u);
    EXPECT_EQ(fixedDev.transformsSet[0].first, 2u); // the plain camera matrix as the native view
    // In the expected matrix the last column is b times the z column of N: -2 x 0.5 = -1 and -2 x
    // 0.3 = -0.6. The depth column is 1 / (1 + q) = 1.25 times that, plus 0.5 in the last row:
    // 1.25 x -0.6 + 0.5 = -0.25.
    ASSERT_TRUE(fixedDev.native.set[3]);
    // N = rows (2,0,0,0) (0,3,0,0) (0.5,0.25,0.5,0) (0.1,0.2,0.3,1); b = -2, q = -0.2.
    ExpectMatrix(fixedDev.native.transforms[3],
                 {{-4, 0, 0, 0}, {0, -6, 0, 0}, {-1, -0.5f, -1.25f, -1}, {-0.2f, -0.4f, -0.25f, -0.6f}});

    // Parallel mode: N itself.
    cs.parallel = 1;
    cs.cf = 10;
    cs.cb = -10;
    FixedDevice parallelDev(640, 480);
    parallelDev.fixed = fixedDev.fixed;
    cs.Apply(&parallelDev);
    ExpectMatrix(parallelDev.native.transforms[3],
                 {{2, 0, 0, 0}, {0, 3, 0, 0}, {0.5f, 0.25f, 0.5f, 0}, {0.1f, 0.2f, 0.3f, 1}});

    // Without the native device the operation ends after the device's own transforms.
    FakeDevice bare(640, 480);
    // GetInterface now succeeds with a null pointer. Apply must stop there, before the native view
    // and projection are set.
    bare.offerNative = false;
    cs.Apply(&bare);
    EXPECT_TRUE(bare.transformsSet.empty());
    EXPECT_FALSE(bare.native.set[3]);
}

TEST(BackgroundCameraApply, NativePerspectiveMapsTheViewVolume)
{
    FakeDevice dev(640, 480);
    BackgroundCamera cs;
    cs.Reset();
    cs.sx = 640;
    cs.sy = 480;
    cs.zNear = 3;
    cs.zFar = 100;
    cs.pos = Vector3(5, 1, -2);
    cs.dir = Vector3(0, 0, -1);
    cs.Apply(&dev);
    ASSERT_EQ(dev.transformsSet.size(), 1u);
    // A reference into the recorded list: a further Apply on this device could move the elements
    // and leave it dangling.
    const Matrix43& view = dev.transformsSet[0].second;
    const Matrix44& proj = dev.native.transforms[3];
    // Runs a point through both transforms as the native device would. The point is a row vector
    // multiplied from the left, hence m[k][j], and the division by the fourth component gives
    // screen position and depth.
    auto project = [&](Vector3 p) {
        Vector3 v = view.Apply(p);
        float in[4] = {v.x, v.y, v.z, 1};
        float out[4] = {};
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) out[j] += in[k] * proj.m[k][j];
        return Vector3(out[0] / out[3], out[1] / out[3], out[2] / out[3]);
    };
    // On the axis: the near plane at depth 0, the far plane at depth 1, the centre of the screen.
    Vector3 nearPoint = project(Vector3(5, 1, -5));
    Vector3 farPoint = project(Vector3(5, 1, -102));
    EXPECT_NEAR(nearPoint.x, 0, kTol);
    EXPECT_NEAR(nearPoint.y, 0, kTol);
    EXPECT_NEAR(nearPoint.z, 0, kTol);
    EXPECT_NEAR(farPoint.z, 1, 1e-3f);
    // 90 degrees across: a point as far right and up as it is deep lands on the window's corner
    // (aspect 1: the vertical extent over sy pixels equals the horizontal one over sx).
    Vector3 corner = project(Vector3(5 + 20, 1 + 20, -2 - 20));
    EXPECT_NEAR(corner.x, 1, kTol);
    EXPECT_NEAR(corner.y, 1, kTol);
    EXPECT_GT(corner.z, 0);
    EXPECT_LT(corner.z, 1);
}

// The half sizes are picture size x scale x 0.5: 320 across and 240 down. The window is placed by
// its left and top corner, also scaled, plus those halves: 10 x 2 + 320 = 340 and 20 x 2 + 240 =
// 520.
TEST(BackgroundCameraApply, ParallelCamera)
{
    FakeDevice dev(640, 480);
    BackgroundCamera cs;
    cs.Reset();
    cs.parallel = 1;
    cs.sx = 320;
    cs.sy = 240;
    cs.left = 10;
    cs.top = 20;
    cs.right = 330;
    cs.bottom = 260;
    cs.scale = 2;
    cs.rx = 30;
    cs.ry = 90;
    cs.cf = 100;
    cs.cb = -100;
    // Given a value of its own to show that Apply rewrites the rotation part of the world matrix
    // and keeps the translation.
    cs.world.t = Vector3(7, 8, 9);
    cs.Apply(&dev);

    ASSERT_EQ(dev.projections.size(), 1u);
    const auto& p = dev.projections[0];
    EXPECT_EQ(p.mode, 1);
    EXPECT_NEAR(p.l, -320, kTol); // hw = 320 x 2 x 0.5
    EXPECT_NEAR(p.t, -240, kTol);
    EXPECT_NEAR(p.r, 320, kTol);
    EXPECT_NEAR(p.b, 240, kTol);
    EXPECT_EQ(p.n, 100);
    EXPECT_EQ(p.f, -100);
    EXPECT_NEAR(p.eye[0], 0, kTol);
    // The eye is cf = 100 away, tilted by rx = 30 degrees: -100 x sin 30 = -50, and 100 x cos 30 =
    // 86.6025 in z.
    EXPECT_NEAR(p.eye[1], -50, kTol);
    EXPECT_NEAR(p.eye[2], 86.60254f, 1e-3f);
    ASSERT_EQ(dev.cameras.size(), 1u);
    ExpectVec(dev.cameras[0][0], 10 * 2 + 320, 0, 20 * 2 + 240);
    ExpectVec(dev.cameras[0][1], 0, 1, 0);
    ExpectVec(dev.cameras[0][2], -1, 0, 0);
    ASSERT_EQ(dev.worlds.size(), 1u);
    const Matrix43& w = dev.worlds[0];
    EXPECT_NEAR(w.R[0][0], 1, kTol);
    // The foreshortening factor is the cosine of rx, cos 30 = 0.8660254. Its sign follows that of
    // the eye distance, as the two calls further down show.
    EXPECT_NEAR(w.R[1][1], 0.8660254f, kTol);
    EXPECT_NEAR(w.R[2][2], 1, kTol);
    EXPECT_NEAR(w.R[0][1], 0, kTol);
    ExpectVec(w.t, 7, 8, 9); // the translation row stays

    // A negative eye distance turns the foreshortening round; a zero one keeps it.
    cs.cf = -100;
    cs.Apply(&dev);
    EXPECT_NEAR(dev.worlds.back().R[1][1], -0.8660254f, kTol);
    cs.cf = 0;
    cs.Apply(&dev);
    EXPECT_NEAR(dev.worlds.back().R[1][1], 0.8660254f, kTol);
}

TEST(BackgroundCameraApply, ResetAndCopy)
{
    BackgroundCamera a;
    a.Reset();
    a.sx = 5;
    a.fov = 30;
    a.parallel = 1;
    a.world.t = Vector3(1, 1, 1);
    // Reset has to restore every changed field, including those of a parallel camera, since a
    // record is reused between loads.
    a.Reset();
    EXPECT_EQ(a.sx, 0);
    EXPECT_EQ(a.fov, 90.0f);
    EXPECT_EQ(a.parallel, 0);
    EXPECT_EQ(a.zNear, 3.0f);
    EXPECT_EQ(a.zFar, 1250.0f);
    EXPECT_EQ(a.aspect, 1.0f);
    ExpectVec(a.dir, 0, 0, -1);
    ExpectVec(a.up, 0, 1, 0);
    ExpectVec(a.world.t, 0, 0, 0);
    a.Free();
    a.Free(); // freeing twice is harmless
    EXPECT_EQ(a.fileName, nullptr);
}
