// The device's own transform pipeline and its state before a mode is open (no graphics layer).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "rendev/RDevice.h"

namespace {

constexpr float kTol = 1e-5f;

struct DeviceHolder {
    RDevice* d = nullptr;
    DeviceHolder() { EXPECT_EQ(CreateRDevice(&d), RDR_OK); }
    ~DeviceHolder()
    {
        if (d) d->Release();
    }
};

void ExpectMatrix(const Matrix43& m, const float r[9], const float t[3])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.R[i][j], r[i * 3 + j], kTol) << i << "," << j;
    EXPECT_NEAR(m.t.x, t[0], kTol);
    EXPECT_NEAR(m.t.y, t[1], kTol);
    EXPECT_NEAR(m.t.z, t[2], kTol);
}

const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const float kZero[3] = {0, 0, 0};

// The state OpenMode leaves: viewport of the size, parallel identity projection, camera at the
// origin, identity world.
void OpenModeDefaults(RDevice* d, std::uint32_t w, std::uint32_t h)
{
    d->SetViewport(RViewport{0, 0, w, h, 0.0f, 1.0f});
    const float eye[3] = {0, 0, 1};
    d->SetProjection(1, -1, -1, 1, 1, 0, -1, eye);
    Matrix43 id;
    id.SetIdentity();
    d->SetWorld(id);
}

} // namespace

TEST(Factory, NullOutputIsABadArgument) { EXPECT_EQ(CreateRDevice(nullptr), RDR_BAD_ARGUMENT); }

TEST(Factory, FreshDeviceStateAndReferences)
{
    RDevice* d = nullptr;
    ASSERT_EQ(CreateRDevice(&d), RDR_OK);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->projectionMode, 1);
    EXPECT_EQ(d->viewport.width, 0u);
    EXPECT_EQ(d->viewport.height, 0u);
    EXPECT_EQ(d->window, nullptr);
    EXPECT_EQ(d->adapters, nullptr);
    ExpectMatrix(d->projection, kIdentity, kZero);
    ExpectMatrix(d->worldViewProjection, kIdentity, kZero);
    ExpectMatrix(d->inverseWorldViewProjection, kIdentity, kZero);

    ImageDesc img{};
    EXPECT_FALSE(d->LockBack(&img, false));
    EXPECT_FALSE(d->LockZ(&img, false));
    EXPECT_FALSE(d->LockFront(&img, false));
    EXPECT_FALSE(d->BeginScene());
    EXPECT_FALSE(d->Present(true));
    EXPECT_EQ(d->CreateVertexBuffer(0x152, 10, 36), nullptr);
    EXPECT_EQ(d->CreateTexture(0, img, -1, 0), 0u);
    EXPECT_EQ(d->GetBackDC(), nullptr);
    // Without an adapter list no mode can open; closing without a mode does nothing.
    EXPECT_EQ(d->OpenMode(nullptr, nullptr, -1, 0), RDR_NOT_INITIALISED);
    EXPECT_EQ(d->OpenMode(nullptr, nullptr, 0, 0), RDR_NOT_INITIALISED);
    EXPECT_EQ(d->CloseMode(), RDR_OK);
    EXPECT_EQ(d->adapter, nullptr);

    void* out = reinterpret_cast<void*>(0x1234);
    const RGuid other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_FALSE(d->GetInterface(other, &out));
    EXPECT_EQ(out, reinterpret_cast<void*>(0x1234));
    EXPECT_FALSE(d->GetInterface(IID_IDirect3DDevice7, nullptr));
    // Without a mode the native device is null.
    EXPECT_TRUE(d->GetInterface(IID_IDirect3DDevice7, &out));
    EXPECT_EQ(out, nullptr);

    EXPECT_EQ(d->AddRef(), 2);
    EXPECT_EQ(d->Release(), 1);
    EXPECT_EQ(d->Release(), 0);
}

TEST(Transforms, ViewportScreenMapping)
{
    DeviceHolder h;
    RDevice* d = h.d;
    d->SetViewport(RViewport{10, 20, 640, 480, 0.0f, 1.0f});
    EXPECT_FLOAT_EQ(d->screenScaleX, 320.0f);
    EXPECT_FLOAT_EQ(d->screenOffsetX, 330.0f);
    EXPECT_FLOAT_EQ(d->screenScaleY, -240.0f);
    EXPECT_FLOAT_EQ(d->screenOffsetY, 260.0f);
    // Parallel: nearClipZ 0, so z maps to -z.
    EXPECT_FLOAT_EQ(d->screenScaleZ, -1.0f);
    EXPECT_FLOAT_EQ(d->screenOffsetZ, 0.0f);
}

TEST(Transforms, DefaultFrustumIsTheUnitParallelVolume)
{
    DeviceHolder h;
    RDevice* d = h.d;
    OpenModeDefaults(d, 640, 480);
    d->UpdateFrustum();
    // far z = -1 facing +z, near z = 0 facing -z, y = +1 / -1 and x = +1 / -1 facing inward.
    const float expected[6][4] = {{0, 0, 1, 1}, {0, 0, -1, 0}, {0, -1, 0, 1},
                                  {0, 1, 0, 1}, {-1, 0, 0, 1}, {1, 0, 0, 1}};
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(d->frustum[i][j], expected[i][j], kTol) << "plane " << i << " coefficient " << j;
}

TEST(Transforms, PerspectiveProjectionAndCamera)
{
    DeviceHolder h;
    RDevice* d = h.d;
    d->SetViewport(RViewport{0, 0, 640, 480, 0.0f, 1.0f});
    // A symmetric window at the eye distance 1, near 0, far 9 units behind the window.
    const float eye[3] = {0, 0, 1};
    d->SetProjection(0, -1, 1, 1, -1, 0, -9, eye);
    EXPECT_EQ(d->projectionMode, 0);
    // e = -1, so nearClipZ = -(e + n) / (e + f) = -(-1) / (-10) = -0.1.
    EXPECT_NEAR(d->nearClipZ, -0.1f, kTol);
    EXPECT_NEAR(d->screenScaleZ, -1.0f / 0.9f, kTol);
    EXPECT_NEAR(d->screenOffsetZ, -0.1f / 0.9f, kTol);
    // The camera is reset to the origin looking along +z.
    ExpectMatrix(d->view, kIdentity, kZero);

    // A camera at (0, 0, -5) looking along +z: a point 5 in front maps to the centre.
    const float pos[3] = {0, 0, -5}, dir[3] = {0, 0, 2}, up[3] = {0, 1, 0};
    d->SetCamera(pos, dir, up);
    const float t[3] = {0, 0, 5};
    ExpectMatrix(d->view, kIdentity, t);
    Matrix43 id;
    id.SetIdentity();
    d->SetWorld(id);
    d->UpdateMatrices();
    const Vector3 c = d->worldViewProjection.Apply(Vector3(0, 0, 0));
    EXPECT_NEAR(c.x, 0.0f, kTol);
    EXPECT_NEAR(c.y, 0.0f, kTol);

    // Round trip through the inverse.
    d->UpdateInverse();
    const Vector3 p(1.5f, -2.0f, 3.0f);
    const Vector3 back = d->inverseWorldViewProjection.Apply(d->worldViewProjection.Apply(p));
    EXPECT_NEAR(back.x, p.x, 1e-4f);
    EXPECT_NEAR(back.y, p.y, 1e-4f);
    EXPECT_NEAR(back.z, p.z, 1e-4f);
}

TEST(Transforms, SingularWorldGivesIdentityInverse)
{
    DeviceHolder h;
    RDevice* d = h.d;
    OpenModeDefaults(d, 100, 100);
    Matrix43 flat;
    flat.SetIdentity();
    flat.R[2][2] = 0.0f;
    flat.t = Vector3(1, 2, 3);
    d->SetWorld(flat);
    d->UpdateInverse();
    ExpectMatrix(d->inverseWorldViewProjection, kIdentity, kZero);
}

TEST(Transforms, BoxTestParallel)
{
    DeviceHolder h;
    RDevice* d = h.d;
    OpenModeDefaults(d, 100, 100);
    struct Case {
        const char* what;
        float min[3], max[3];
        int result;
        std::uint32_t bits;
    };
    const Case cases[] = {
        {"inside", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.2f}, 2, 0},
        {"z exactly 0 is outside the near plane", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.0f}, 1, 2},
        {"touching the far plane is inside", {-0.5f, -0.5f, -1.0f}, {0.5f, 0.5f, -0.5f}, 2, 0},
        {"beyond the far plane", {-0.5f, -0.5f, -3.0f}, {0.5f, 0.5f, -2.0f}, 0, 0},
        {"crossing +x", {0.5f, -0.5f, -0.5f}, {1.5f, 0.5f, -0.2f}, 1, 16},
        {"left of -x", {-3.0f, -0.5f, -0.5f}, {-2.0f, 0.5f, -0.2f}, 0, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t bits = 0xdeadbeef;
        EXPECT_EQ(d->TestBox(c.min, c.max, &bits), c.result) << c.what;
        EXPECT_EQ(bits, c.bits) << c.what;
        EXPECT_EQ(d->TestBox(c.min, c.max, nullptr), c.result) << c.what;
    }
}

TEST(Transforms, BoxTestPerspectiveNearPlane)
{
    DeviceHolder h;
    RDevice* d = h.d;
    d->SetViewport(RViewport{0, 0, 100, 100, 0.0f, 1.0f});
    const float eye[3] = {0, 0, 1};
    d->SetProjection(0, -1, 1, 1, -1, 0, -9, eye); // nearClipZ -0.1, far at clip z -1
    Matrix43 id;
    id.SetIdentity();
    d->SetWorld(id);
    // The view volume runs from world z 0 (near plane) to z -9 (far plane).
    std::uint32_t bits = 0;
    const float straddleMin[3] = {-0.1f, -0.1f, -2.0f}, straddleMax[3] = {0.1f, 0.1f, 0.5f};
    EXPECT_EQ(d->TestBox(straddleMin, straddleMax, &bits), 1);
    EXPECT_TRUE(bits & 2);
    const float behindMin[3] = {-0.1f, -0.1f, 1.0f}, behindMax[3] = {0.1f, 0.1f, 5.0f};
    EXPECT_EQ(d->TestBox(behindMin, behindMax, &bits), 0);
    const float insideMin[3] = {-0.1f, -0.1f, -4.0f}, insideMax[3] = {0.1f, 0.1f, -3.0f};
    const float beyondMin[3] = {-0.1f, -0.1f, -20.0f}, beyondMax[3] = {0.1f, 0.1f, -10.0f};
    EXPECT_EQ(d->TestBox(beyondMin, beyondMax, &bits), 0);
    EXPECT_EQ(d->TestBox(insideMin, insideMax, &bits), 2);
    EXPECT_EQ(bits, 0u);
    // Every plane built from the frustum faces inward: the inside box centre is positive.
    d->UpdateFrustum();
    for (int i = 0; i < 6; ++i)
        EXPECT_GT(d->frustum[i][0] * 0.0f + d->frustum[i][1] * 0.0f + d->frustum[i][2] * -3.5f + d->frustum[i][3], 0.0f)
            << "plane " << i;
}

TEST(Transforms, BoxTestPerspectiveFarPlaneIsInclusive)
{
    DeviceHolder h;
    RDevice* d = h.d;
    d->SetViewport(RViewport{0, 0, 100, 100, 0.0f, 1.0f});
    // Eye distance 1 and far -7: every factor is a power of two, so w = 0.125 (1 - z) is exact.
    // The view volume runs from z 0 (w = -nearClipZ = 0.125) to z -7 (w = 1), with |x|, |y| <= 1 - z.
    const float eye[3] = {0, 0, 1};
    d->SetProjection(0, -1, -1, 1, 1, 0, -7, eye);
    ASSERT_EQ(d->nearClipZ, -0.125f);
    Matrix43 id;
    id.SetIdentity();
    d->SetWorld(id);
    struct Case {
        const char* what;
        float min[3], max[3];
        int result;
        std::uint32_t bits;
    };
    const Case cases[] = {
        {"touching the far plane (w = 1) is inside", {-0.5f, -0.5f, -7.0f}, {0.5f, 0.5f, -3.0f}, 2, 0},
        {"reaching past the far plane", {-0.5f, -0.5f, -7.5f}, {0.5f, 0.5f, -3.0f}, 1, 1},
        {"wholly beyond the far plane", {-0.5f, -0.5f, -9.0f}, {0.5f, 0.5f, -8.0f}, 0, 0},
        {"touching the side planes is inside", {-4.0f, -4.0f, -3.0f}, {4.0f, 4.0f, -3.0f}, 2, 0},
        {"crossing +y", {-0.5f, 3.0f, -3.0f}, {0.5f, 5.0f, -3.0f}, 1, 4},
        {"crossing -x", {-5.0f, -0.5f, -3.0f}, {-3.0f, 0.5f, -3.0f}, 1, 32},
        {"wholly right of +x", {5.0f, -0.5f, -3.0f}, {6.0f, 0.5f, -3.0f}, 0, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t bits = 0xdeadbeef;
        EXPECT_EQ(d->TestBox(c.min, c.max, &bits), c.result) << c.what;
        EXPECT_EQ(bits, c.bits) << c.what;
    }
}

TEST(Transforms, BoxTestOfAPointIsInsideOrOutside)
{
    DeviceHolder h;
    RDevice* d = h.d;
    d->SetViewport(RViewport{0, 0, 100, 100, 0.0f, 1.0f});
    const float eye[3] = {0, 0, 1};
    d->SetProjection(0, -1, -1, 1, 1, 0, -7, eye);
    Matrix43 id;
    id.SetIdentity();
    d->SetWorld(id);
    struct Case {
        const char* what;
        float at[3];
        int result;
    };
    // A box of one point is wholly inside or wholly outside; on a plane counts as inside.
    const Case cases[] = {
        {"inside", {0.5f, -0.5f, -3.0f}, 2},
        {"on the far plane", {0.0f, 0.0f, -7.0f}, 2},
        {"on the +x side (|x| = 1 - z)", {4.0f, 0.0f, -3.0f}, 2},
        {"past the far plane", {0.0f, 0.0f, -7.5f}, 0},
        {"behind the eye", {0.0f, 0.0f, 2.0f}, 0},
        {"left of -x", {-4.5f, 0.0f, -3.0f}, 0},
        {"above +y", {0.0f, 4.5f, -3.0f}, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t bits = 0xdeadbeef;
        EXPECT_EQ(d->TestBox(c.at, c.at, &bits), c.result) << c.what;
        EXPECT_EQ(bits, 0u) << c.what;
        // The same as a box around the point whose sides shrank to nothing.
        const float lo[3] = {c.at[0] - 1e-3f, c.at[1] - 1e-3f, c.at[2] - 1e-3f};
        const float hi[3] = {c.at[0] + 1e-3f, c.at[1] + 1e-3f, c.at[2] + 1e-3f};
        if (c.result == 0) {
            EXPECT_EQ(d->TestBox(lo, hi, nullptr), 0) << c.what;
        }
    }
    // Moved by the world matrix: the point (0, 0, 0) placed at z -3 is inside, at z 3 outside.
    Matrix43 moved;
    moved.SetIdentity();
    moved.t = Vector3(0.0f, 0.0f, -3.0f);
    d->SetWorld(moved);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    EXPECT_EQ(d->TestBox(origin, origin, nullptr), 2);
    moved.t = Vector3(0.0f, 0.0f, 3.0f);
    d->SetWorld(moved);
    EXPECT_EQ(d->TestBox(origin, origin, nullptr), 0);
}

TEST(Lights, SetLightResults)
{
    DeviceHolder h;
    RDevice* d = h.d;
    D3DLIGHT7 l{};
    l.dltType = D3DLIGHT_DIRECTIONAL;
    l.dvDirection = D3DVECTOR{0, -1, 0};
    EXPECT_EQ(d->SetLight(3, l), RDR_OK);
    l.dltType = 9;
    EXPECT_EQ(d->SetLight(3, l), RDR_BAD_ARGUMENT);
    l.dltType = D3DLIGHT_POINT;
    l.dvRange = -1.0f;
    EXPECT_EQ(d->SetLight(4, l), RDR_BAD_ARGUMENT);
}
