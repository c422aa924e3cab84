// Render-state, colour and drawing script functions.
#include <array>

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/DrawInternal.h"
#include "core/engine/MaterialState.h"
#include "core/engine/ScriptDraw.h"
#include "core/script/RuntimeFunctions.h"
#include "core/script/ScriptHost.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/ScriptObjectArgs.h"

namespace {

// A point argument that must be a table.
Vector3 CheckTablePoint(lua_State* L, const char* fn, int index)
{
    // The stack top is taken here as the argument count, so call this before anything is pushed
    // for the result.
    return Vector3().FromVector3d(CheckTableVectorArg(L, fn, index, lua_gettop(L)));
}

// N number arguments from index 1 on.
template <int N>
std::array<float, N> CheckNumbers(lua_State* L, const char* fn)
{
    // The count is read once and passed to each check; numbers[0] comes from argument 1,
    // numbers[1] from argument 2 and so on.
    const int n = lua_gettop(L);
    std::array<float, N> numbers;
    for (int i = 0; i < N; ++i)
        numbers[i] = static_cast<float>(ScriptCheckNumber(L, fn, i + 1, n));
    return numbers;
}


// Reads count numbers from the table at index, keys 0 .. count - 1; entries that are not
// numbers read as 0.
void ReadZeroBasedNumbers(lua_State* L, int index, float* out, int count)
{
    for (int i = 0; i < count; ++i) {
        // Keys start at 0, not at Lua's usual 1: for a table written {5, 6}, out[0] reads the
        // absent key 0 and becomes 0, out[1] becomes 5 and out[2] becomes 6. The raw read skips
        // metamethods.
        lua_rawgeti(L, index, i);
        // lua_isnumber also accepts a string that converts to a number, so "0.5" reads as 0.5.
        out[i] = lua_isnumber(L, -1) ? static_cast<float>(lua_tonumber(L, -1)) : 0.0f;
        lua_pop(L, 1);
    }
}

// The optional texture-coordinate table at index (read only with that many arguments).
const float* OptionalUV(lua_State* L, const char* fn, int index, float* buffer, int count)
{
    // Only a missing argument means no coordinates; an explicit nil still counts as an argument
    // and raises the error below.
    if (lua_gettop(L) < index)
        return nullptr;
    if (!lua_istable(L, index))
        ScriptArgError(L, fn, index, nullptr);
    ReadZeroBasedNumbers(L, index, buffer, count);
    // The result points into the caller's buffer, which must therefore live until the drawing call
    // has used it.
    return buffer;
}

// ------------------------------------------------------------------ render states

int SetRenderState(lua_State* L)
{
    // lua_isstring is also true for numbers, so a number passes here and reaches the parser as
    // text.
    if (lua_gettop(L) < 1 || !lua_isstring(L, 1))
        ScriptArgError(L, "SetRenderState", 1, nullptr);
    // Whatever the parser rejects is reported with the one detail "syntax"; SetBlending tells its
    // failures apart.
    if (ApplyRenderStateText(lua_tostring(L, 1)) != StateTextError::None)
        ScriptArgError(L, "SetRenderState", 1, "syntax");
    return 0;
}

int SetBlending(lua_State* L)
{
    if (lua_gettop(L) < 1 || !lua_isstring(L, 1))
        ScriptArgError(L, "SetBlending", 1, nullptr);
    switch (ApplyBlendText(lua_tostring(L, 1))) {
    case StateTextError::None: break;
    // The error cases have no break because ScriptArgError is relied on not to return; otherwise
    // control would run on into the next case.
    case StateTextError::SourceFactor: ScriptArgError(L, "SetBlending", 1, "sfactor");
    case StateTextError::DestFactor: ScriptArgError(L, "SetBlending", 1, "dfactor");
    case StateTextError::Syntax: ScriptArgError(L, "SetBlending", 1, "syntax");
    }
    return 0;
}

int SetAmbientLight(lua_State* L)
{
    const auto [r, g, b] = CheckNumbers<3>(L, "SetAmbientLight");
    // The packed colour is kept in the global even without a device; the device is told only when
    // there is one. Alpha is fixed at 1.
    AmbientLightColor = PackColor(r, g, b, 1.0f);
    if (renderDevice)
        renderDevice->SetRenderState(D3DRENDERSTATE_AMBIENT, AmbientLightColor);
    return 0;
}

// Stores the packed colour in the global and makes no device call, so it works without a device.
int SetVertexColor(lua_State* L)
{
    const auto [r, g, b, a] = CheckNumbers<4>(L, "SetVertexColor");
    GlobalVertexColor = PackColor(r, g, b, a);
    return 0;
}

// ------------------------------------------------------------------ colours

int RGBA(lua_State* L)
{
    const int n = lua_gettop(L);
    Vector3d c;
    if (!GetScriptVector(L, c, 1, n))
        ScriptArgError(L, "RGBA", 1, nullptr);
    double a = 1.0;
    // The place of the optional alpha depends on the form of the colour: RGBA({x=1, y=0, z=0},
    // 0.5) takes it from argument 2, RGBA(1, 0, 0, 0.5) from argument 4. When it is left out,
    // alpha stays 1.
    if (lua_istable(L, 1)) {
        if (n > 1)
            a = ScriptCheckNumber(L, "RGBA", 2, n);
    } else if (n > 3) {
        a = ScriptCheckNumber(L, "RGBA", 4, n);
    }
    const std::uint32_t colour = PackColor(static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z),
                                           static_cast<float>(a));
    // The tag makes the value a colour for CheckColourArg, which refuses a plain number.
    ScriptPushUserValue(L, colour, scriptTagColour);
    return 1;
}

// Unpacks the bytes from the top as alpha, red, green, blue and scales each to 0 .. 1. For
// 0xFF804000 that gives a = 1, r = 128/255 (about 0.502), g = 64/255 (about 0.251) and b = 0.
int RGBAToTab(lua_State* L)
{
    const std::uint32_t c = CheckColourArg(L, "RGBAToTab", 1);
    lua_newtable(L);
    lua_pushnumber(L, ((c >> 16) & 0xffu) / 255.0);
    // The value is on top and the table just below it, hence -2; lua_setfield pops the value, so
    // the table is on top again for the next field and at the return.
    lua_setfield(L, -2, "r");
    lua_pushnumber(L, ((c >> 8) & 0xffu) / 255.0);
    lua_setfield(L, -2, "g");
    lua_pushnumber(L, (c & 0xffu) / 255.0);
    lua_setfield(L, -2, "b");
    lua_pushnumber(L, ((c >> 24) & 0xffu) / 255.0);
    lua_setfield(L, -2, "a");
    return 1;
}

// ------------------------------------------------------------------ HUD and drawing

// An optional size argument of HUDBegin: absent or nil gives 0.
std::int32_t OptionalSize(lua_State* L, int index, int n)
{
    if (n < index || lua_isnil(L, index))
        return 0;
    return ScriptNumberToInt(ScriptCheckNumber(L, "HUDBegin", index, n));
}

int HUDBegin(lua_State* L)
{
    const int n = lua_gettop(L);
    // The two sizes are independent: HUDBegin(nil, 480) passes 0 and 480.
    const std::int32_t w = OptionalSize(L, 1, n);
    const std::int32_t h = OptionalSize(L, 2, n);
    BeginHUD(w, h);
    return 0;
}

int HUDEnd(lua_State* /*L*/)
{
    EndHUD();
    return 0;
}

int DrawLine(lua_State* L)
{
    const Vector3 a = CheckTablePoint(L, "DrawLine", 1);
    const Vector3 b = CheckTablePoint(L, "DrawLine", 2);
    const std::uint32_t c = CheckColourArg(L, "DrawLine", 3);
    // Stage 0 is cleared so that a texture left from earlier drawing does not colour the line. All
    // arguments are checked before this, so a bad one leaves the device state unchanged.
    if (renderDevice)
        renderDevice->SetTexture(0, 0);
    // With an identity world matrix the two points are taken as world coordinates.
    SetWorldIdentity();
    DrawPrimLine(a, b, c);
    return 0;
}

int DrawMarker(lua_State* L)
{
    const int n = lua_gettop(L);
    const Vector3 p = CheckTablePoint(L, "DrawMarker", 1);
    const std::uint32_t c = CheckColourArg(L, "DrawMarker", 2);
    const float size = static_cast<float>(ScriptCheckNumber(L, "DrawMarker", 3, n));
    if (renderDevice)
        renderDevice->SetTexture(0, 0);
    SetWorldIdentity();
    DrawPrimMarker(p, c, size);
    return 0;
}

// Argument 4 is either one colour for the whole triangle or a table with a colour for each corner
// at keys 0, 1 and 2. Unlike DrawLine, this leaves the current texture bound, which the optional
// coordinates can then address.
int DrawTriangle(lua_State* L)
{
    const Vector3 a = CheckTablePoint(L, "DrawTriangle", 1);
    const Vector3 b = CheckTablePoint(L, "DrawTriangle", 2);
    const Vector3 c = CheckTablePoint(L, "DrawTriangle", 3);
    std::uint32_t colours[3];
    bool perVertex = false;
    if (ScriptIsUserdata(L, 4, scriptTagColour)) {
        colours[0] = colours[1] = colours[2] = static_cast<std::uint32_t>(ScriptToUserValue(L, 4, scriptTagColour));
    } else if (lua_istable(L, 4)) {
        perVertex = true;
        for (int i = 0; i < 3; ++i) {
            lua_rawgeti(L, 4, i);
            const bool ok = ScriptIsUserdata(L, -1, scriptTagColour);
            // The value is copied out before the pop, and the entry is popped before the error is
            // raised. A missing or untagged entry is an error, not a default colour.
            colours[i] = ok ? static_cast<std::uint32_t>(ScriptToUserValue(L, -1, scriptTagColour)) : 0u;
            lua_pop(L, 1);
            if (!ok)
                ScriptArgError(L, "DrawTriangle", 4, nullptr);
        }
    } else {
        ScriptArgError(L, "DrawTriangle", 4, nullptr);
    }
    // Two coordinates for each of the three corners.
    float uvBuffer[6];
    const float* uv = OptionalUV(L, "DrawTriangle", 5, uvBuffer, 6);
    SetWorldIdentity();
    if (perVertex)
        DrawPrimTriangleColors(a, b, c, colours, uv);
    else
        DrawPrimTriangle(a, b, c, colours[0], uv);
    return 0;
}

int DrawRectangle(lua_State* L)
{
    const int n = lua_gettop(L);
    const Vector3 corner = CheckTablePoint(L, "DrawRectangle", 1);
    const float w = static_cast<float>(ScriptCheckNumber(L, "DrawRectangle", 2, n));
    const float h = static_cast<float>(ScriptCheckNumber(L, "DrawRectangle", 3, n));
    const std::uint32_t colour = CheckColourArg(L, "DrawRectangle", 4);
    // Two coordinates for each of the four corners.
    float uvBuffer[8];
    const float* uv = OptionalUV(L, "DrawRectangle", 5, uvBuffer, 8);
    SetWorldIdentity();
    DrawPrimRect(corner, w, h, colour, uv);
    return 0;
}

int DrawBillboard(lua_State* L)
{
    const int n = lua_gettop(L);
    const Vector3 p = CheckTablePoint(L, "DrawBillboard", 1);
    const float w = static_cast<float>(ScriptCheckNumber(L, "DrawBillboard", 2, n));
    const float h = static_cast<float>(ScriptCheckNumber(L, "DrawBillboard", 3, n));
    const float angle = static_cast<float>(ScriptCheckNumber(L, "DrawBillboard", 4, n));
    const std::uint32_t colour = CheckColourArg(L, "DrawBillboard", 5);
    float uvBuffer[8];
    const float* uv = OptionalUV(L, "DrawBillboard", 6, uvBuffer, 8);
    // The device test comes after the argument checks, so a wrong call raises its error even when
    // nothing can be drawn.
    if (!renderDevice)
        return 0;
    renderDevice->SetWorld(drawdetail::BillboardMatrix(p, angle));
    // The matrix carries the position and angle, so the rectangle is laid around the local origin:
    // w = 2 and h = 4 put its corner at (-1, -2, 0).
    DrawPrimRect(Vector3(-w / 2.0f, -h / 2.0f, 0.0f), w, h, colour, uv);
    // Puts the world matrix back so that later drawing is not moved by the billboard's.
    SetWorldIdentity();
    return 0;
}

// Only checks and converts the arguments; unlike DrawLine, it sets neither texture nor world
// matrix itself.
int DrawCross(lua_State* L)
{
    const int n = lua_gettop(L);
    const Vector3 a = CheckTablePoint(L, "DrawCross", 1);
    const Vector3 b = CheckTablePoint(L, "DrawCross", 2);
    const Vector3 up = CheckTablePoint(L, "DrawCross", 3);
    const std::uint32_t colour = CheckColourArg(L, "DrawCross", 4);
    const float width = static_cast<float>(ScriptCheckNumber(L, "DrawCross", 5, n));
    DrawPrimCross(a, b, up, colour, width);
    return 0;
}

}  // namespace

// The tag test must come first, since the value is read as a colour without further checks.
std::uint32_t CheckColourArg(lua_State* L, const char* functionName, int index)
{
    if (!ScriptIsUserdata(L, index, scriptTagColour))
        ScriptArgError(L, functionName, index, nullptr);
    return static_cast<std::uint32_t>(ScriptToUserValue(L, index, scriptTagColour));
}

void SetWorldIdentity()
{
    if (renderDevice) {
        // Relies on a default-constructed Matrix43 being the identity.
        Matrix43 identity;
        renderDevice->SetWorld(identity);
    }
}

void RegisterRenderStateScriptFunctions(lua_State* L)
{
    static const ScriptFunctionEntry kFunctions[] = {
        {"SetRenderState", SetRenderState},
        {"SetBlending", SetBlending},
        {"SetAmbientLight", SetAmbientLight},
        {"SetVertexColor", SetVertexColor},
    };
    RegisterScriptFunctions(L, kFunctions);
}

// Besides the two colour functions, this registers the HUD and drawing functions; a new one in
// this file becomes callable from scripts only through an entry in one of these two tables.
void RegisterColourScriptFunctions(lua_State* L)
{
    static const ScriptFunctionEntry kFunctions[] = {
        {"RGBA", RGBA},
        {"RGBAToTab", RGBAToTab},
        {"HUDBegin", HUDBegin},
        {"HUDEnd", HUDEnd},
        {"DrawLine", DrawLine},
        {"DrawMarker", DrawMarker},
        {"DrawTriangle", DrawTriangle},
        {"DrawRectangle", DrawRectangle},
        {"DrawBillboard", DrawBillboard},
        {"DrawCross", DrawCross},
    };
    RegisterScriptFunctions(L, kFunctions);
}
