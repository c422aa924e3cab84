// Render-state, colour and drawing script functions.
#include <array>

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/DrawInternal.h"
#include "core/engine/MaterialState.h"
#include "core/engine/ScriptDraw.h"
#include "core/script/RuntimeFunctions.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/ScriptObjectArgs.h"

namespace {

// A point argument that must be a table.
Vector3 CheckTablePoint(const ScriptArgs& args, int index) { return Vector3().FromVector3d(args.TableVector(index)); }

// N number arguments from index 1 on.
template <int N>
std::array<float, N> CheckNumbers(const ScriptArgs& args)
{
    std::array<float, N> numbers;
    // Script arguments count from 1 and the array from 0, so with N = 3 arguments 1, 2 and 3 land
    // in slots 0, 1 and 2.
    for (int i = 0; i < N; ++i) numbers[i] = args.Float(i + 1);
    return numbers;
}

// Reads count numbers from the table at index, keys 0 .. count - 1; entries that are not
// numbers read as 0.
void ReadZeroBasedNumbers(lua_State* L, int index, float* out, int count)
{
    // The loop starts at key 0, while a plain Lua list starts at key 1: with count 6, the list {1,
    // 2, 3, 4, 5, 6} reads as 0, 1, 2, 3, 4, 5 and its last entry is lost. Scripts have to write
    // the first entry as [0] = value.
    for (int i = 0; i < count; ++i) {
        lua_rawgeti(L, index, i);
        // lua_isnumber also accepts a string that converts to a number, so "0.5" reads as 0.5.
        out[i] = lua_isnumber(L, -1) ? static_cast<float>(lua_tonumber(L, -1)) : 0.0f;
        // Each value is popped before the next is fetched, so the stack does not grow and ends as
        // it began.
        lua_pop(L, 1);
    }
}

// The optional texture-coordinate table at index (read only with that many arguments).
const float* OptionalUV(const ScriptArgs& args, int index, float* buffer, int count)
{
    // Null tells the draw call that there are no texture coordinates. Otherwise the result points
    // into the caller's buffer, which has to live until the drawing is done.
    if (args.Count() < index) return nullptr;
    args.Table(index);
    ReadZeroBasedNumbers(args.State(), index, buffer, count);
    return buffer;
}

// ------------------------------------------------------------------ render states

int SetRenderState(lua_State* L)
{
    const ScriptArgs args(L, "SetRenderState");
    if (ApplyRenderStateText(args.String(1)) != StateTextError::None) args.Error(1, "syntax");
    return 0;
}

int SetBlending(lua_State* L)
{
    const ScriptArgs args(L, "SetBlending");
    // The error cases have no break and rely on args.Error not returning; if it did, a bad source
    // factor would run on into the dfactor and syntax errors.
    switch (ApplyBlendText(args.String(1))) {
    case StateTextError::None: break;
    case StateTextError::SourceFactor: args.Error(1, "sfactor");
    case StateTextError::DestFactor: args.Error(1, "dfactor");
    case StateTextError::Syntax: args.Error(1, "syntax");
    }
    return 0;
}

int SetAmbientLight(lua_State* L)
{
    const auto [r, g, b] = CheckNumbers<3>(ScriptArgs(L, "SetAmbientLight"));
    // The colour is stored before the device is looked at, so it is kept even when there is no
    // device to take it.
    AmbientLightColor = PackColor(r, g, b, 1.0f);
    if (renderDevice) renderDevice->SetRenderState(D3DRENDERSTATE_AMBIENT, AmbientLightColor);
    return 0;
}

int SetVertexColor(lua_State* L)
{
    const auto [r, g, b, a] = CheckNumbers<4>(ScriptArgs(L, "SetVertexColor"));
    // Only the global changes here; nothing is sent to the device.
    GlobalVertexColor = PackColor(r, g, b, a);
    return 0;
}

// ------------------------------------------------------------------ colours

int RGBA(lua_State* L)
{
    const ScriptArgs args(L, "RGBA");
    const Vector3d c = args.Vector(1);
    // The alpha follows the colour: after its table or after its three numbers.
    const int alphaIndex = args.IsTable(1) ? 2 : 4;
    // RGBA({...}, 0.5) finds its alpha at index 2 and RGBA(1, 0, 0, 0.5) at index 4. RGBA(1, 0, 0)
    // has three arguments, fewer than 4, so its alpha is 1.
    const double a = args.Count() >= alphaIndex ? args.Number(alphaIndex) : 1.0;
    const std::uint32_t colour =
        PackColor(static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z), static_cast<float>(a));
    // The tag is what CheckColourArg and DrawTriangle test for, so the colour travels through
    // scripts as tagged userdata, not as a plain number.
    ScriptPushUserValue(L, colour, scriptTagColour);
    return 1;
}

int RGBAToTab(lua_State* L)
{
    const std::uint32_t c = CheckColourArg(ScriptArgs(L, "RGBAToTab"), 1);
    lua_newtable(L);
    // The packed colour holds alpha in the top byte, then red, green and blue. 0x80FF0000 gives r
    // = 1, g = 0, b = 0 and a = 128 / 255, about 0.502.
    lua_pushnumber(L, ((c >> 16) & 0xffu) / 255.0);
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

// HUDBegin([width [, height]]): absent or nil sizes are 0.
int HUDBegin(lua_State* L)
{
    const ScriptArgs args(L, "HUDBegin");
    const std::int32_t w = args.OptInt(1, 0);
    const std::int32_t h = args.OptInt(2, 0);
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
    const ScriptArgs args(L, "DrawLine");
    const Vector3 a = CheckTablePoint(args, 1);
    const Vector3 b = CheckTablePoint(args, 2);
    const std::uint32_t c = CheckColourArg(args, 3);
    // All arguments are read before any device state changes. Clearing texture stage 0 keeps the
    // last bound texture off the line, and the identity world matrix makes the points world
    // coordinates.
    if (renderDevice) renderDevice->SetTexture(0, 0);
    SetWorldIdentity();
    DrawPrimLine(a, b, c);
    return 0;
}

int DrawMarker(lua_State* L)
{
    const ScriptArgs args(L, "DrawMarker");
    const Vector3 p = CheckTablePoint(args, 1);
    const std::uint32_t c = CheckColourArg(args, 2);
    const float size = args.Float(3);
    if (renderDevice) renderDevice->SetTexture(0, 0);
    SetWorldIdentity();
    DrawPrimMarker(p, c, size);
    return 0;
}

int DrawTriangle(lua_State* L)
{
    const ScriptArgs args(L, "DrawTriangle");
    const Vector3 a = CheckTablePoint(args, 1);
    const Vector3 b = CheckTablePoint(args, 2);
    const Vector3 c = CheckTablePoint(args, 3);
    std::uint32_t colours[3];
    bool perVertex = false;
    if (args.IsUserdata(4, scriptTagColour)) {
        colours[0] = colours[1] = colours[2] = CheckColourArg(args, 4);
    } else if (args.IsTable(4)) {
        perVertex = true;
        // The corner colours sit at keys 0, 1 and 2. A plain list {c1, c2, c3} has nothing at key
        // 0 and ends in the argument error.
        for (int i = 0; i < 3; ++i) {
            lua_rawgeti(L, 4, i);
            const bool ok = ScriptIsUserdata(L, -1, scriptTagColour);
            colours[i] = ok ? static_cast<std::uint32_t>(ScriptToUserValue(L, -1, scriptTagColour)) : 0u;
            lua_pop(L, 1);
            if (!ok) args.Error(4);
        }
    } else {
        args.Error(4);
    }
    // Three corners with two coordinates each; the rectangles below need 8 for their four corners.
    float uvBuffer[6];
    const float* uv = OptionalUV(args, 5, uvBuffer, 6);
    SetWorldIdentity();
    if (perVertex)
        DrawPrimTriangleColors(a, b, c, colours, uv);
    else
        DrawPrimTriangle(a, b, c, colours[0], uv);
    return 0;
}

int DrawRectangle(lua_State* L)
{
    const ScriptArgs args(L, "DrawRectangle");
    const Vector3 corner = CheckTablePoint(args, 1);
    const float w = args.Float(2);
    const float h = args.Float(3);
    const std::uint32_t colour = CheckColourArg(args, 4);
    float uvBuffer[8];
    const float* uv = OptionalUV(args, 5, uvBuffer, 8);
    SetWorldIdentity();
    DrawPrimRect(corner, w, h, colour, uv);
    return 0;
}

int DrawBillboard(lua_State* L)
{
    const ScriptArgs args(L, "DrawBillboard");
    const Vector3 p = CheckTablePoint(args, 1);
    const float w = args.Float(2);
    const float h = args.Float(3);
    const float angle = args.Float(4);
    const std::uint32_t colour = CheckColourArg(args, 5);
    float uvBuffer[8];
    const float* uv = OptionalUV(args, 6, uvBuffer, 8);
    // The device is checked only after the arguments, so a wrong argument is still reported when
    // there is no device.
    if (!renderDevice) return 0;
    renderDevice->SetWorld(drawdetail::BillboardMatrix(p, angle));
    // The matrix already places the billboard at p, so the rectangle is given around the local
    // origin: w = 4 and h = 2 start it at (-2, -1, 0).
    DrawPrimRect(Vector3(-w / 2.0f, -h / 2.0f, 0.0f), w, h, colour, uv);
    // Puts the world matrix back, so that later drawing which sets none, such as DrawCross, does
    // not inherit the billboard's placement.
    SetWorldIdentity();
    return 0;
}

int DrawCross(lua_State* L)
{
    const ScriptArgs args(L, "DrawCross");
    const Vector3 a = CheckTablePoint(args, 1);
    const Vector3 b = CheckTablePoint(args, 2);
    const Vector3 up = CheckTablePoint(args, 3);
    const std::uint32_t colour = CheckColourArg(args, 4);
    const float width = args.Float(5);
    DrawPrimCross(a, b, up, colour, width);
    return 0;
}

} // namespace

std::uint32_t CheckColourArg(const ScriptArgs& args, int index)
{
    return static_cast<std::uint32_t>(args.UserValue(index, scriptTagColour));
}

void SetWorldIdentity()
{
    // Without a device this does nothing, so callers need no check of their own. It relies on a
    // default-constructed Matrix43 being the identity.
    if (renderDevice) {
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

// Registers the HUD and drawing functions as well as the colour ones.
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
