// The cloth: one program-wide mass-and-spring sheet of 33 x 20 points hanging from its top row,
// shaded against one light and drawn in a camera of its own in front of everything else with
// whatever texture is bound to stage 0. It flutters at its lower edge and can be pushed near the
// mouse. Scripts drive it through ClothInit, ClothUpdate, ClothCalcNormals, ClothRender and
// ClothStop (RegisterClothScriptFunctions).
//
// A point moves by minus its velocity each step; springs are one unit long at rest, so with a
// positive stiffness a stretched spring pulls its points together and a positive gravity moves
// the sheet towards -y.
#pragma once

#include <cstdint>

#include "core/math/Matrix.h"

struct lua_State;

class Cloth {
public:
    static constexpr int kColumns = 33;
    static constexpr int kRows = 20;
    static constexpr int kShadeRows = 2 * kColumns; // rows 0 to 64 used

    // The rest layout: P[c][r] = (16 - c, 11 - r, 0), no velocity.
    void Init();
    // Stores the parameters, then one step. `strength` is the impulse strength, replaced by the
    // step's own for kinds 0 to 2.
    void Update(int mouseX, int mouseY, int kind, float gravity, float damping, float stiffness, float strength);
    // One step: for kinds 0, 1 and 2 a push near the mouse (an 800 x 600 screen), then the springs,
    // the pinned top row and the fluttering bottom row.
    void Step(int mouseX, int mouseY, int kind);
    // The shades of the triangles and points against the light (normalised in place).
    void CalcNormals();
    // Draws the sheet as 32 strips in front of everything, then returns to 2D drawing.
    void Render();

    const Vector3& Position(int c, int r) const { return positions_[c][r]; }
    const Vector3& Velocity(int c, int r) const { return velocities_[c][r]; }
    std::int32_t PointShade(int row, int r) const { return pointShades_[row][r]; }
    std::int32_t TriangleShade(int row, int r) const { return triangleShades_[row][r]; }
    const Vector3& Light() const { return light_; }
    float ImpulseStrength() const { return impulseStrength_; }
    // The colour of a shade: opaque grey.
    static std::uint32_t ShadeColour(std::int32_t shade);

private:
    void Impulse(float u, float v);

    Vector3 positions_[kColumns][kRows];
    Vector3 velocities_[kColumns][kRows];
    Vector3 next_[kColumns][kRows];
    float gravity_ = 0.0f;
    float damping_ = 0.0f;
    float stiffness_ = 0.0f;
    float impulseStrength_ = 0.0f;
    Vector3 light_{0.0f, 0.1f, 1.0f};
    std::int32_t triangleShades_[kShadeRows][kRows] = {};
    std::int32_t pointShades_[kShadeRows][kRows] = {};
};

// The program's one sheet.
Cloth& ProgramCloth();

// Sets the five cloth script functions as globals of the state.
void RegisterClothScriptFunctions(lua_State* L);
