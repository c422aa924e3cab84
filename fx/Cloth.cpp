/*
 * Steps, shades and draws one sheet of points joined by springs, mostly on behalf of script
 * functions. Each step turns the old positions and velocities into new ones, CalcNormals turns
 * positions into grey shades, and Render draws both. Nothing recomputes the shades by itself, so a
 * frame needs Update, then CalcNormals, then Render, or the sheet is drawn with the light of an
 * earlier shape. Init lays out the points and has to run before the first step.
 */
#include "fx/Cloth.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/MaterialState.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"
#include "graphics/BackgroundCamera.h"
#include "location/Location.h"

namespace {

// Below this a spring has no direction to pull along: two points on top of each other.
constexpr float kMinSpringLength = 1e-6f;

// 32 strips of 40 vertices make 1280, which Render locks as one block.
constexpr int kStrips = Cloth::kColumns - 1;
constexpr int kStripVertices = 2 * Cloth::kRows;

// The low eight bits give 256 even steps from -0.5 (0) to 0.49609375 (255).
float RandomFactor() { return static_cast<float>(std::rand() & 255) / 256.0f - 0.5f; }

} // namespace

// Neighbours start exactly one unit apart, x from 16 down to -16 and y from 11 down to -8, so no
// spring pulls until something disturbs the sheet. Shades and light are left as they were.
void Cloth::Init()
{
    for (int c = 0; c < kColumns; ++c)
        for (int r = 0; r < kRows; ++r) {
            positions_[c][r] = Vector3(16.0f - c, 11.0f - r, 0.0f);
            velocities_[c][r] = Vector3();
        }
}

void Cloth::Update(int mouseX, int mouseY, int kind, float gravity, float damping, float stiffness, float strength)
{
    gravity_ = gravity;
    damping_ = damping;
    stiffness_ = stiffness;
    impulseStrength_ = strength;
    Step(mouseX, mouseY, kind);
}

void Cloth::Step(int mouseX, int mouseY, int kind)
{
    // Only the upper end is clamped. A negative mouse position gives a negative share, and Impulse
    // then skips the cells that fall outside the sheet.
    const float u = std::min(static_cast<float>(mouseX) / 800.1f, 1.0f);
    const float v = std::min(static_cast<float>(mouseY) / 600.1f, 1.0f);
    static constexpr float kStrengths[3] = {0.001f, 0.005f, 0.02f};
    if (kind >= 0 && kind <= 2) {
        impulseStrength_ = kStrengths[kind];
        Impulse(u, v);
    }

    for (int c = 0; c < kColumns; ++c)
        for (int r = 0; r < kRows; ++r) next_[c][r] = positions_[c][r];

    // Results go to next_, so every spring in this step sees the old positions and the order of
    // the points does not matter.
    for (int c = 0; c < kColumns; ++c)
        for (int r = 0; r < kRows; ++r) {
            const Vector3& p = positions_[c][r];
            Vector3 force(0.0f, gravity_, 0.0f);
            const int neighbours[4][2] = {{c - 1, r}, {c + 1, r}, {c, r + 1}, {c, r - 1}};
            for (const auto& n : neighbours) {
                if (n[0] < 0 || n[0] >= kColumns || n[1] < 0 || n[1] >= kRows) continue;
                const Vector3 d = p - positions_[n[0]][n[1]];
                const float length = d.Length();
                // A spring of no length (or a broken sheet) pulls nowhere rather than dividing by 0.
                if (!(length > kMinSpringLength) || !std::isfinite(length)) continue;
                // d points from the neighbour to this point. One division by the length makes it a
                // direction, the other weakens the pull with distance. With stiffness 0.1 and a
                // length of 2, the factor is 0.1 * 1 / 4 = 0.025 and the pull 0.05 towards the
                // neighbour; at length 0.5 the sign turns and it pushes away.
                force += d * (stiffness_ * (length - 1.0f) / (length * length));
            }
            Vector3& velocity = velocities_[c][r];
            // Damping is the share of the old velocity that is kept: 1 keeps it all, 0 none.
            velocity = velocity * damping_ + force;
            next_[c][r] = p - velocity;
        }

    for (int c = 0; c < kColumns; ++c)
        for (int r = 0; r < kRows; ++r) positions_[c][r] = next_[c][r];
    // This must follow the copy, because the loop above moves the top row like any other. The
    // lower edge is shifted directly, odd columns to +z and even ones to -z, so the springs carry
    // a ripple upwards.
    for (int c = 0; c < kColumns; ++c) {
        positions_[c][0] = Vector3(16.0f - c, 11.0f, 0.0f);
        positions_[c][kRows - 1].z += (c % 2 == 1) ? 0.05f : -0.05f;
    }
}

// Pushes the up to four cells around the grid point nearest the mouse. Columns count against x, so
// u is mirrored: 0 gives column 31 and 1 gives column 0. For u = v = 0.5 the cells are columns 15
// and 14, rows 9 and 8; point (15, 9) belongs to all four and gathers every push.
void Cloth::Impulse(float u, float v)
{
    const float fx = RandomFactor();
    const float fy = RandomFactor();
    const float fz = RandomFactor();
    const int cx = 31 - static_cast<int>(std::floor(31.0f * u + 0.5f));
    const int cy = static_cast<int>(std::floor(18.0f * v + 0.5f));
    for (int r : {cy, cy - 1})
        for (int c : {cx, cx - 1}) {
            // A cell needs its right and lower neighbours.
            if (c < 0 || c >= kColumns - 1 || r < 0 || r >= kRows - 1) continue;
            const Vector3 e1 = positions_[c][r] - positions_[c][r + 1];
            const Vector3 e2 = positions_[c + 1][r] - positions_[c][r + 1];
            Vector3 n = Vector3::Cross(e1, e2);
            // The random factors bend the normal, and normalising afterwards leaves only its
            // direction random.
            n = Vector3(n.x * fx, n.y * fy, n.z * fz);
            const float length = n.Length();
            if (!(length > 0.0001f) || !std::isfinite(length)) continue;
            n *= 1.0f / length;
            // The normal enters the push twice, here and below, so its sign cancels and the push
            // never has a negative z. On a flat sheet with strength 0.02 it is 0.022 along +z,
            // which moves the points towards -z.
            const float s = Vector3::Dot(n, Vector3(0.0f, 0.0f, 1.1f));
            const Vector3 push = n * (s * impulseStrength_);
            velocities_[c][r] += push;
            velocities_[c + 1][r] += push;
            velocities_[c][r + 1] += push;
            velocities_[c + 1][r + 1] += push;
        }
}

void Cloth::CalcNormals()
{
    if (!light_.NormalizeSafe() || !std::isfinite(light_.LengthSquared())) light_ = Vector3(0.0f, 0.0f, 1.0f);
    // Gives 0 for a triangle without area or one facing away from the light, else up to 255. The
    // flat sheet under the default light has d = 0.995, which truncates to 253.
    const auto shade = [this](const Vector3& e1, const Vector3& e2) -> std::int32_t {
        Vector3 n = Vector3::Cross(e1, e2);
        const float length = n.Length();
        if (!(length > 0.0001f) || !std::isfinite(length)) return 0;
        const float d = Vector3::Dot(n * (1.0f / length), light_);
        return d > 0.0f ? static_cast<std::int32_t>(d * 255.0f) : 0;
    };
    for (int e = 0; e < kColumns - 1; ++e) {
        const int i = 2 * e;
        // Strip e owns shade rows 2e and 2e + 1. The top points have no triangle above them and
        // count as fully lit.
        triangleShades_[i][0] = triangleShades_[i + 1][0] = 255;
        for (int j = 1; j < kRows; ++j) {
            triangleShades_[i][j] =
                shade(positions_[e][j - 1] - positions_[e][j], positions_[e + 1][j - 1] - positions_[e][j]);
            triangleShades_[i + 1][j] =
                shade(positions_[e + 1][j] - positions_[e + 1][j - 1], positions_[e][j] - positions_[e + 1][j - 1]);
        }
    }
    // Row 64 repeats row 63 so that the last pair averaged below is complete.
    for (int j = 0; j < kRows; ++j) {
        triangleShades_[64][j] = triangleShades_[63][j];
        pointShades_[0][j] = triangleShades_[0][j];
    }
    // The right edge of one strip and the left edge of the next get the same average, rows 1 and 2
    // for the first two strips, so no seam shows between them.
    for (int i = 2; i <= 64; i += 2)
        for (int j = 0; j < kRows; ++j)
            pointShades_[i - 1][j] = pointShades_[i][j] = (triangleShades_[i - 1][j] + triangleShades_[i][j]) / 2;
}

// The product copies one byte into red, green and blue: 0x80 gives 0xFF808080. The mask keeps
// larger values out of the alpha byte.
std::uint32_t Cloth::ShadeColour(std::int32_t shade)
{
    return 0xFF000000u + (static_cast<std::uint32_t>(shade) & 0xFFu) * 0x010101u;
}

void Cloth::Render()
{
    RDevice* device = renderDevice;
    if (!device) return;
    const int width = GetScreenWidth();
    const int height = GetScreenHeight();
    BackgroundCamera camera;
    camera.Reset();
    camera.pos = Vector3(0.0f, -1.0f, 15.4f);
    camera.aspect = width > 0 ? static_cast<float>(height) / static_cast<float>(width) : 1.0f;
    camera.sx = camera.right = width;
    camera.sy = camera.bottom = height;
    // Only the depth is cleared: the picture stays, and nothing drawn earlier can hide the sheet.
    device->Clear(D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    camera.Apply(device);
    device->SetWorld(Matrix43());

    if (primVertexBuffer) {
        const auto count = static_cast<std::uint32_t>(kStrips * kStripVertices);
        std::uint32_t first = 0;
        if (auto* v = static_cast<PrimVertex*>(device->LockVertexBuffer(primVertexBuffer, &first, count))) {
            // Each strip runs from the bottom row up, alternating its left and right column, the
            // order a triangle strip needs.
            for (int c = 0; c < kStrips; ++c)
                for (int r = kRows - 1; r >= 0; --r) {
                    const float tv = static_cast<float>(r) / static_cast<float>(kRows - 1);
                    for (int side = 0; side < 2; ++side) {
                        const Vector3& p = positions_[c + side][r];
                        const std::uint32_t colour = ShadeColour(pointShades_[2 * c + side][r]);
                        *v++ =
                            PrimVertex{p.x,  p.y,  p.z,    0.0f,
                                       0.0f, 1.0f, colour, static_cast<float>(c + side) / static_cast<float>(kStrips),
                                       tv};
                    }
                }
            device->UnlockVertexBuffer(primVertexBuffer);
            device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
            device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
            // Both faces of the sheet can turn to the camera, so neither is culled.
            device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
            device->SetRenderState(D3DRENDERSTATE_AMBIENT, 0xFF000000u);
            for (int c = 0; c < kStrips; ++c)
                device->DrawPrimitiveVB(D3DPT_TRIANGLESTRIP, primVertexBuffer,
                                        first + static_cast<std::uint32_t>(c * kStripVertices), kStripVertices);
            // Later drawing expects culling again, and the two-sided bit is cleared to agree with
            // it.
            device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW);
            renderStateWord &= ~kStateTwoSided;
            device->SetRenderState(D3DRENDERSTATE_AMBIENT, ambientColour);
        }
    }
    BeginHUD(0, 0);
}

Cloth& ProgramCloth()
{
    static Cloth cloth;
    return cloth;
}

namespace {

int ClothInit(lua_State*)
{
    ProgramCloth().Init();
    return 0;
}

int ClothUpdate(lua_State* L)
{
    ScriptArgs args(L, "ClothUpdate");
    // Any other number of arguments is no call to step the sheet.
    if (args.Count() != 7) return 0;
    float values[7];
    for (int i = 0; i < 7; ++i) {
        // The step comes after this loop, so all seven arguments are tested before the sheet
        // changes. Script arguments count from 1.
        if (!args.IsNumber(i + 1)) ScriptRaiseError(L, "ClothUpdate: argument %d is not a number", i + 1);
        values[i] = args.Float(i + 1);
    }
    const auto whole = [&](int i) { return args.Int(i + 1); };
    ProgramCloth().Update(whole(0), whole(1), whole(2), values[3], values[4], values[5], values[6]);
    return 0;
}

int ClothCalcNormals(lua_State*)
{
    ProgramCloth().CalcNormals();
    return 0;
}

int ClothRender(lua_State*)
{
    ProgramCloth().Render();
    return 0;
}

// Does nothing, but is registered so that scripts can call it; the sheet keeps its state.
int ClothStop(lua_State*) { return 0; }

} // namespace

void RegisterClothScriptFunctions(lua_State* L)
{
    if (!L) return;
    RegisterScriptFunction(L, "ClothInit", ClothInit);
    RegisterScriptFunction(L, "ClothUpdate", ClothUpdate);
    RegisterScriptFunction(L, "ClothCalcNormals", ClothCalcNormals);
    RegisterScriptFunction(L, "ClothRender", ClothRender);
    RegisterScriptFunction(L, "ClothStop", ClothStop);
}
