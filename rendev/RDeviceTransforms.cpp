// The device's own transform pipeline: viewport and screen mapping, projection, camera, derived
// matrices, frustum planes and the box test; lights and materials are stored here too.
#include <cmath>
#include <cstring>

#include "rendev/RDeviceGL.h"

namespace rendev {

namespace {

Vector3 V3(const float* p) { return Vector3(p[0], p[1], p[2]); }

// Tests the sign bit itself, not v < 0, so -0.0f counts as failed while +0.0f passes. This decides
// values that lie exactly on a plane.
bool Fails(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & 0x80000000u) != 0;
}

} // namespace

void RDeviceGL::UpdateScreenZ()
{
    const float d = viewport.maxZ - viewport.minZ;
    screenScaleZ = -d / (nearClipZ + 1.0f);
    screenOffsetZ = d * nearClipZ / (nearClipZ + 1.0f) + viewport.minZ;
}

void RDeviceGL::SetViewport(const RViewport& vp)
{
    // The viewport must lie inside the render target of an open mode.
    if (context_ &&
        (static_cast<std::uint64_t>(vp.x) + vp.width > width || static_cast<std::uint64_t>(vp.y) + vp.height > height))
        return;
    FlushBatch();
    viewport = vp;
    ++matrixSerial_;
    // The y scale is negative because screen rows run downwards. A 640 x 480 viewport at 0, 0
    // gives x scale 320 and offset 320, y scale -240 and offset 240, so y = 1 lands on row 0.
    screenScaleX = static_cast<float>(vp.width) / 2.0f;
    screenOffsetX = static_cast<float>(vp.x) + screenScaleX;
    screenScaleY = static_cast<float>(vp.height) / -2.0f;
    screenOffsetY = static_cast<float>(vp.y) - screenScaleY;
    UpdateScreenZ();
}

// Mode 0 is a perspective projection, other values an orthographic one. Both scale the rows of a
// by s0, s1 and s2 so that the far distance f ends at z = -1. r - l, b - t and f - n must not be
// zero, because they end up as divisors.
void RDeviceGL::SetProjection(std::int32_t mode, float l, float t, float r, float b, float n, float f, const float* eye)
{
    static const float origin[3] = {0.0f, 0.0f, 0.0f};
    if (!eye) eye = origin;
    const float ex = eye[0], ey = eye[1], ez = eye[2];
    projectionMode = mode;
    Matrix43 a;
    a.SetIdentity();
    float s0, s1, s2;
    float native[16] = {};
    if (mode == 0) {
        const float e = -ez;
        a.R[0][2] = ((l + r) / 2.0f - ex) / e;
        a.R[1][2] = ((t + b) / 2.0f - ey) / e;
        const Vector3 minusEye(-ex, -ey, -ez);
        a.t = Vector3(Vector3::Dot(a.R.Row(0), minusEye), Vector3::Dot(a.R.Row(1), minusEye),
                      Vector3::Dot(a.R.Row(2), minusEye));
        s0 = 2.0f * e / ((e + f) * (r - l));
        s1 = 2.0f * e / ((e + f) * (b - t));
        s2 = -1.0f / (e + f);
        // The projected z of the near plane. With the eye at z = -1, n = 1 and f = 9, e + f is 10
        // and nearClipZ is -0.2.
        nearClipZ = -(e + n) / (e + f);
        native[0] = 1.0f;
        native[5] = 1.0f;
        // The native projection holds only the depth mapping and copies z to w; the scales reach
        // the device through the view matrix in SetCamera. For nearClipZ -0.2, z = 0.2 gives depth
        // 0 and z = 1 gives 1.
        native[10] = 1.0f / (nearClipZ + 1.0f);
        native[11] = 1.0f;
        native[14] = nearClipZ / (nearClipZ + 1.0f);
    } else {
        a.R[0][2] = ((l + r) / 2.0f - ex) / (-ez);
        a.R[1][2] = ((t + b) / 2.0f - ey) / (-ez);
        a.t = Vector3(-(l + r) / 2.0f, -(t + b) / 2.0f, -n);
        s0 = 2.0f / (r - l);
        s1 = 2.0f / (b - t);
        s2 = 1.0f / (n - f);
        nearClipZ = 0.0f;
        native[0] = native[5] = native[10] = native[15] = 1.0f;
    }
    const float s[3] = {s0, s1, s2};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) projection.R[i][j] = s[i] * a.R[i][j];
    }
    projection.t = Vector3(s0 * a.t.x, s1 * a.t.y, s2 * a.t.z);
    SetNativeTransform(D3DTRANSFORMSTATE_PROJECTION, native);

    // The camera goes back to the origin, looking along +z, so a caller must set its own camera
    // after the projection. The call also rebuilds viewProjection_ from the new projection.
    const float p[3] = {0.0f, 0.0f, 0.0f}, d[3] = {0.0f, 0.0f, 1.0f}, u[3] = {0.0f, 1.0f, 0.0f};
    SetCamera(p, d, u);
    UpdateScreenZ();
}

void RDeviceGL::SetCamera(const float* position, const float* direction, const float* up)
{
    if (!position || !direction || !up) return;
    Vector3 d = V3(direction);
    d.NormalizeSafe();
    // up need not be perpendicular to direction: this gives the side axis and the second cross
    // product the true up. The two must not be parallel, or this product is zero.
    Vector3 s = Vector3::Cross(V3(up), d);
    s.NormalizeSafe();
    const Vector3 v = Vector3::Cross(d, s);
    const Vector3 p = V3(position);
    for (int j = 0; j < 3; ++j) {
        view.R[0][j] = s[j];
        view.R[1][j] = v[j];
        view.R[2][j] = d[j];
    }
    view.t = Vector3(-Vector3::Dot(s, p), -Vector3::Dot(v, p), -Vector3::Dot(d, p));
    Matrix43::Multiply(viewProjection_, projection, view);
    wvpStale_ = inverseStale_ = frustumStale_ = true;

    // The column-vector matrix is written out transposed for Direct3D's row vectors. Its z row is
    // negated because projected z runs from nearClipZ down to -1, while the native projection
    // expects positive depth.
    const Matrix43& m = viewProjection_;
    float native[16];
    for (int i = 0; i < 3; ++i) {
        native[i * 4 + 0] = m.R[0][i];
        native[i * 4 + 1] = m.R[1][i];
        native[i * 4 + 2] = -m.R[2][i];
        native[i * 4 + 3] = 0.0f;
    }
    native[12] = m.t.x;
    native[13] = m.t.y;
    native[14] = -m.t.z;
    native[15] = 1.0f;
    SetNativeTransform(D3DTRANSFORMSTATE_VIEW, native);
}

// The derived matrices are rebuilt only when they are asked for, and FlushWorld passes the matrix
// to the device, so several calls in a row cost one native change.
void RDeviceGL::SetWorld(const Matrix43& matrix)
{
    Matrix43::Assign(world, matrix);
    wvpStale_ = inverseStale_ = frustumStale_ = worldPending_ = true;
}

void RDeviceGL::UpdateMatrices()
{
    if (!wvpStale_) return;
    wvpStale_ = false;
    Matrix43::Multiply(worldViewProjection, viewProjection_, world);
}

void RDeviceGL::UpdateInverse()
{
    if (!inverseStale_) return;
    inverseStale_ = false;
    UpdateMatrices();
    Matrix33 inv;
    const bool ok = Matrix33::Inverse(worldViewProjection.R, inv);
    inverseWorldViewProjection.R = inv;
    if (ok) {
        Vector3 t;
        Matrix33::Transform(inv, t, -worldViewProjection.t);
        inverseWorldViewProjection.t = t;
    } else {
        inverseWorldViewProjection.t = Vector3(0.0f, 0.0f, 0.0f);
    }
}

// The corners of the clip volume are taken back through the inverse, so the planes come out in the
// space before the world matrix, not in world space.
void RDeviceGL::UpdateFrustum()
{
    if (!frustumStale_) return;
    frustumStale_ = false;
    UpdateInverse();
    Vector3 c[8] = {Vector3(-1, -1, -1), Vector3(1, -1, -1), Vector3(1, 1, -1), Vector3(-1, 1, -1)};
    const float q = projectionMode == 0 ? nearClipZ : 0.0f;
    if (projectionMode == 0) {
        // At z = q the perspective volume reaches only to |q| in x and y. q is negative, so (q, q,
        // q) is the low x, low y corner, matching the order of the orthographic corners below.
        c[4] = Vector3(q, q, q);
        c[5] = Vector3(q, -q, q);
        c[6] = Vector3(-q, -q, q);
        c[7] = Vector3(-q, q, q);
    } else {
        c[4] = Vector3(-1, -1, 0);
        c[5] = Vector3(-1, 1, 0);
        c[6] = Vector3(1, 1, 0);
        c[7] = Vector3(1, -1, 0);
    }
    for (Vector3& p : c) p = inverseWorldViewProjection.Apply(p);
    // Three corners per plane, in the order far, near, high y, low y, high x, low x, which is also
    // the order of ClipCode's bits. In clip space these windings turn all the normals inwards.
    static const int planes[6][3] = {{0, 1, 2}, {4, 5, 6}, {6, 5, 3}, {4, 7, 1}, {7, 6, 2}, {5, 4, 0}};
    for (int i = 0; i < 6; ++i) {
        const Vector3& a = c[planes[i][0]];
        const Vector3& b = c[planes[i][1]];
        const Vector3& cc = c[planes[i][2]];
        Vector3 n = Vector3::Cross(b - a, cc - a);
        n.NormalizeSafe();
        frustum[i][0] = n.x;
        frustum[i][1] = n.y;
        frustum[i][2] = n.z;
        frustum[i][3] = -Vector3::Dot(n, a);
    }
    // A mirroring matrix turns the normals outwards. The probe lies midway between near and far (z
    // = -0.6 for q = -0.2), so a negative distance to one plane shows that all six must be
    // flipped.
    const Vector3 probe = inverseWorldViewProjection.Apply(Vector3(0.0f, 0.0f, (q - 1.0f) / 2.0f));
    const float value = frustum[0][0] * probe.x + frustum[0][1] * probe.y + frustum[0][2] * probe.z + frustum[0][3];
    if (value < 0.0f) {
        for (auto& plane : frustum)
            for (float& v : plane) v = -v;
    }
}

// Sets one bit per failed plane. In perspective with nearClipZ -0.2, c = (0.6, 0, -0.5) has w =
// 0.5 and fails only w - c.x, giving 16. The caller must run UpdateMatrices first, because the
// matrix is read as it stands.
std::uint32_t RDeviceGL::ClipCode(const float p[3]) const
{
    // The product of Matrix43::Apply, written out so the test needs no call per corner.
    const auto& r = worldViewProjection.R.m;
    const Vector3& t = worldViewProjection.t;
    Vector3 c;
    c.x = r[0][0] * p[0] + r[0][1] * p[1] + r[0][2] * p[2];
    c.y = r[1][0] * p[0] + r[1][1] * p[1] + r[1][2] * p[2];
    c.z = r[2][0] * p[0] + r[2][1] * p[1] + r[2][2] * p[2];
    c += t;
    std::uint32_t code = 0;
    if (projectionMode == 0) {
        const float w = -c.z;
        if (Fails(1.0f - w)) code |= 1;
        if (Fails(w + nearClipZ)) code |= 2;
        if (Fails(w - c.y)) code |= 4;
        if (Fails(w + c.y)) code |= 8;
        if (Fails(w - c.x)) code |= 16;
        if (Fails(w + c.x)) code |= 32;
    } else {
        if (Fails(c.z + 1.0f)) code |= 1;
        if (Fails(-c.z)) code |= 2;
        if (Fails(1.0f - c.y)) code |= 4;
        if (Fails(c.y + 1.0f)) code |= 8;
        if (Fails(1.0f - c.x)) code |= 16;
        if (Fails(c.x + 1.0f)) code |= 32;
    }
    return code;
}

std::int32_t RDeviceGL::TestBox(const float* min, const float* max, std::uint32_t* clipBits)
{
    if (!min || !max) {
        if (clipBits) *clipBits = 0;
        return 0;
    }
    UpdateMatrices();
    std::uint32_t orCodes = 0, andCodes = ~0u;
    if (min[0] == max[0] && min[1] == max[1] && min[2] == max[2]) {
        // A box of one point (an object without a model): its eight corners are that point, so
        // one transform gives every corner's code. Most game objects in flight are such points,
        // and the box test was the largest part of their update.
        orCodes = andCodes = ClipCode(min);
    } else {
        for (int i = 0; i < 8; ++i) {
            const float p[3] = {i & 1 ? max[0] : min[0], i & 2 ? max[1] : min[1], i & 4 ? max[2] : min[2]};
            const std::uint32_t code = ClipCode(p);
            orCodes |= code;
            andCodes &= code;
        }
    }
    // A bit shared by all corners means the whole box lies beyond one plane. Otherwise 2 says that
    // no corner failed and 1 that some did; a box that just misses the volume near an edge can
    // still give 1.
    if (andCodes != 0) {
        if (clipBits) *clipBits = 0;
        return 0;
    }
    if (clipBits) *clipBits = orCodes;
    return orCodes == 0 ? 2 : 1;
}

void RDeviceGL::SetTransform(std::uint32_t type, const Matrix43& matrix)
{
    float native[16];
    matrix.ToRowVector44(native);
    SetNativeTransform(type, native);
}

void RDeviceGL::FlushWorld()
{
    if (!worldPending_) return;
    worldPending_ = false;
    SetTransform(D3DTRANSFORMSTATE_WORLD, world); // draws the batch first when the matrix changes
}

void RDeviceGL::SetClipPlane(std::uint32_t index, const float* plane)
{
    if (!plane || index >= 6) return;
    if (std::memcmp(clipPlanes_[index], plane, sizeof clipPlanes_[index]) == 0) return;
    FlushBatch();
    std::memcpy(clipPlanes_[index], plane, sizeof clipPlanes_[index]);
    lightsDirty_ = true;
}

void RDeviceGL::SetMaterial(const D3DMATERIAL7& material)
{
    if (std::memcmp(&material_, &material, sizeof material) == 0) return;
    FlushBatch();
    material_ = material;
    materialDirty_ = true;
}

RDeviceResult RDeviceGL::SetLight(std::uint32_t index, const D3DLIGHT7& light)
{
    // The range test is written as a negation so that NaN is refused too.
    if (light.dltType < D3DLIGHT_POINT || light.dltType > D3DLIGHT_DIRECTIONAL || !(light.dvRange >= 0.0f))
        return RDR_BAD_ARGUMENT;
    if (index >= 65536) return RDR_OUT_OF_MEMORY;
    // Entries that resize added for lower indices are not set, so equal bytes alone do not prove
    // that the light was given.
    if (index < lights_.size() && lights_[index].set && std::memcmp(&lights_[index].light, &light, sizeof light) == 0)
        return RDR_OK;
    FlushBatch();
    if (index >= lights_.size()) lights_.resize(index + 1);
    lights_[index].light = light;
    lights_[index].set = true;
    lightsDirty_ = true;
    return RDR_OK;
}

void RDeviceGL::LightEnable(std::uint32_t index, bool on)
{
    if (index >= 65536) return;
    if (index < lights_.size() && lights_[index].set && lights_[index].enabled == on) return;
    FlushBatch();
    if (index >= lights_.size()) lights_.resize(index + 1);
    Light& l = lights_[index];
    // Disabling a light that was never set also gets here, and leaves the default light stored but
    // off.
    if (!l.set) {
        // An unset light enabled: a white directional light along +z.
        l.light = D3DLIGHT7{};
        l.light.dltType = D3DLIGHT_DIRECTIONAL;
        l.light.dcvDiffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 0.0f};
        l.light.dvDirection = D3DVECTOR{0.0f, 0.0f, 1.0f};
        l.set = true;
    }
    l.enabled = on;
    lightsDirty_ = true;
}

} // namespace rendev
