// The active memo's script functions: which MEMO control the scripts write to, its text, added
// text and font. Without an active memo they do nothing (after reading their arguments).
//
// A memo draws with the font value a script gave it: the value is kept referenced for that memo
// (a registry table keyed by the memo), so collecting the script's own copy never leaves the memo
// drawing with a freed font. A memo's entry is replaced when another memo takes its address.
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"
#include "graphics/BitmapFont.h"
#include "gui/GuiControl.h"
#include "gui/GuiManager.h"
#include "gui/GuiMemo.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/gui/ScriptGuiArgs.h"

namespace {

using namespace gui_args;

// The registry key of the table of fonts kept for the memos.
const char kMemoFontsKey = 0;

void KeepFontForMemo(lua_State* L, const GuiMemo* memo, int fontIndex)
{
    lua_pushlightuserdata(L, const_cast<char*>(&kMemoFontsKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlightuserdata(L, const_cast<char*>(&kMemoFontsKey));
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_pushlightuserdata(L, const_cast<GuiMemo*>(memo));
    lua_pushvalue(L, fontIndex);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

GuiMemo* ActiveMemo() { return activeMemo && activeMemo->Is(kGuiMemo) ? static_cast<GuiMemo*>(activeMemo) : nullptr; }

// A colour value at i, or fallback for anything else.
std::uint32_t OptColour(const ScriptArgs& args, int i, std::uint32_t fallback)
{
    return args.IsUserdata(i, scriptTagColour) ? CheckColourArg(args, i) : fallback;
}

int GUISetActMemo(lua_State* L)
{
    const ScriptArgs args(L, "GUISetActMemo");
    const char* windowName = args.String(1);
    const char* memoName = args.String(2);
    GuiWindow* window = guiManager.FindWindow(windowName);
    if (window) activeMemo = window->FindControl(memoName, kGuiMemo);
    return 0;
}

int GUIActMemoSetText(lua_State* L)
{
    const ScriptArgs args(L, "GUIActMemoSetText");
    const bool hasText = args.IsString(1);
    const char* text = hasText ? args.String(1) : nullptr;
    const std::uint32_t colour = OptColour(args, 2, 0);
    const bool wrap = Flag(args, 3, false);
    GuiMemo* memo = ActiveMemo();
    if (!memo) return 0;
    if (hasText)
        memo->SetText(text, colour, wrap);
    else
        memo->Clear();
    return 0;
}

int GUIActMemoAddText(lua_State* L)
{
    const ScriptArgs args(L, "GUIActMemoAddText");
    if (!args.IsString(1)) return 0;
    const char* text = args.String(1);
    const std::uint32_t colour = OptColour(args, 2, 0);
    const bool wrap = Flag(args, 3, false);
    if (GuiMemo* memo = ActiveMemo()) memo->AddText(text, colour, wrap);
    return 0;
}

int GUIActMemoSetFont(lua_State* L)
{
    const ScriptArgs args(L, "GUIActMemoSetFont");
    auto* font = args.Pointer<BitmapFont>(1, scriptTagFont);
    const float scale = args.IsNumber(2) ? args.Float(2) : 1.0f;
    const float spacing = args.IsNumber(3) ? args.Float(3) : 0.0f;
    const std::uint32_t colour = OptColour(args, 4, 0xffffffffu);
    GuiMemo* memo = ActiveMemo();
    if (!memo) return 0;
    KeepFontForMemo(L, memo, 1);
    memo->SetFont(font, scale, spacing, colour);
    return 0;
}

// clang-format off
const ScriptFunctionEntry kGuiMemoFunctions[] = {
    {"GUISetActMemo", GUISetActMemo},         {"GUIActMemoSetText", GUIActMemoSetText},
    {"GUIActMemoAddText", GUIActMemoAddText}, {"GUIActMemoSetFont", GUIActMemoSetFont},
};
// clang-format on

} // namespace

void RegisterGuiMemoScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kGuiMemoFunctions); }

void ForgetMemoFont(lua_State* L, const void* memo)
{
    if (!L) return;
    lua_pushlightuserdata(L, const_cast<char*>(&kMemoFontsKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, const_cast<void*>(memo));
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}
