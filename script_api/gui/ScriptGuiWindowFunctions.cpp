// GUI window script functions: loading window files, opening, closing and drawing windows, the
// scripts' current window, the window's visibility hook, full-screen pictures, and the manager's
// update and render switches.
//
// A window that a script names and no live window has makes these functions return nothing and
// change nothing. A window's own script events may close or remove windows while it opens or
// closes: the result is read from a fresh lookup afterwards, never from a window that may be gone.
#include <memory>
#include <string>

#include "core/engine/Display.h"
#include "core/io/TextUtil.h"
#include "core/script/ScriptArgs.h"
#include "gui/GuiControl.h"
#include "gui/GuiManager.h"
#include "gui/GuiPictureWindow.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/gui/ScriptGuiArgs.h"

namespace {

using namespace gui_args;

// Whether the live window of that name is open now.
bool IsOpenNow(const std::string& name)
{
    const GuiWindow* window = guiManager.FindWindow(name.c_str());
    return window && window->visible;
}

int AddGUI(lua_State* L)
{
    const ScriptArgs args(L, "AddGUI");
    const char* file = args.String(1);
    const char* className = args.Type(2) == LUA_TSTRING ? args.String(2) : nullptr;
    const bool asTemplate = Flag(args, 3, false);
    GuiWindow* window = guiManager.AddGUI(file, className, asTemplate);
    if (!window) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushstring(L, window->name.c_str());
    return 1;
}

int GUIVisible(lua_State* L)
{
    const ScriptArgs args(L, "GUIVisible");
    GuiWindow* window = WindowArg(args, 1);
    if (!window) return 0;
    if (!IsFlag(args, 2)) return PushFlagResult(L, window->visible);
    const std::string name = window->name;
    guiManager.ShowWindow(window, Flag(args, 2, false), Flag(args, 3, false), Flag(args, 4, true));
    return PushFlagResult(L, IsOpenNow(name));
}

int GUIChangeVisible(lua_State* L)
{
    const ScriptArgs args(L, "GUIChangeVisible");
    GuiWindow* window = WindowArg(args, 1);
    if (!window) return 0;
    const std::string name = window->name;
    guiManager.ShowWindow(window, !window->visible, Flag(args, 2, window->modal), Flag(args, 3, window->drawn));
    return PushFlagResult(L, IsOpenNow(name));
}

int GUIClear(lua_State* /*L*/)
{
    // Closing the windows leaves what the mouse carries on it.
    guiManager.Clear(true);
    return 0;
}

int GUISetAct(lua_State* L)
{
    const ScriptArgs args(L, "GUISetAct");
    const char* name = args.String(1);
    GuiWindow* window = guiManager.FindWindow(name);
    scriptCurrentWindow = window ? window : guiManager.FindWindow(name, true);
    return 0;
}

int GUIOnChangeVis(lua_State* L)
{
    const ScriptArgs args(L, "GUIOnChangeVis");
    GuiWindow* window = WindowArg(args, 1);
    if (!window) return 0;
    window->onChangeVis.SetFunction(args.Type(2) == LUA_TSTRING ? args.String(2) : nullptr);
    return 0;
}

int GUISetRender(lua_State* L)
{
    const ScriptArgs args(L, "GUISetRender");
    GuiWindow* window = WindowArg(args, 1);
    if (window) window->drawn = Flag(args, 2, false);
    return 0;
}

int GUIRender(lua_State* L)
{
    const ScriptArgs args(L, "GUIRender");
    GuiWindow* window = WindowArg(args, 1);
    if (window) window->Render();
    return 0;
}

// A picture over the whole screen, opened and not drawn by the pass: the scripts draw it with
// GUIRender. The options name its fitting (compared without regard to case); others are ignored.
int SetGUIImage(lua_State* L)
{
    const ScriptArgs args(L, "SetGUIImage");
    const char* file = args.String(1);
    std::uint32_t fit = 0;
    for (int i = 2; i <= args.Count(); ++i) {
        if (args.Type(i) != LUA_TSTRING) continue;
        const char* option = args.String(i);
        if (EqualNoCase(option, "STRETCH_WIDTH"))
            fit |= GuiImageWindow::kFitWidth;
        else if (EqualNoCase(option, "STRETCH_HEIGHT"))
            fit |= GuiImageWindow::kFitHeight;
        else if (EqualNoCase(option, "CONST_PROPORTION"))
            fit |= GuiImageWindow::kFitConstProportion;
    }
    auto window = std::make_unique<GuiImageWindow>();
    window->SetImage(nullptr, 0.0f, 0.0f, static_cast<float>(GetScreenWidth()), static_cast<float>(GetScreenHeight()),
                     file, 0, fit);
    GuiWindow* raw = window.get();
    guiManager.RegisterWindow(std::move(window), false);
    guiManager.ShowWindow(raw, true, false, false);
    return 0;
}

// The manager's switches: with a flag the switch is set; 1 while it is on, else nothing.
int GUIEnableUpdate(lua_State* L)
{
    const ScriptArgs args(L, "GUIEnableUpdate");
    guiManager.updateEnabled = Flag(args, 1, guiManager.updateEnabled);
    return PushFlagOrNothing(L, guiManager.updateEnabled);
}

int GUIEnableRender(lua_State* L)
{
    const ScriptArgs args(L, "GUIEnableRender");
    guiManager.renderEnabled = Flag(args, 1, guiManager.renderEnabled);
    return PushFlagOrNothing(L, guiManager.renderEnabled);
}

int GUIIsModal(lua_State* L) { return PushFlagResult(L, guiManager.ModalHead() != nullptr); }

// clang-format off
const ScriptFunctionEntry kGuiWindowFunctions[] = {
    {"AddGUI", AddGUI},                     {"GUIVisible", GUIVisible},
    {"GUIChangeVisible", GUIChangeVisible}, {"GUIClear", GUIClear},
    {"GUISetAct", GUISetAct},               {"GUIOnChangeVis", GUIOnChangeVis},
    {"GUISetRender", GUISetRender},         {"GUIRender", GUIRender},
    {"GUIEnableUpdate", GUIEnableUpdate},   {"GUIEnableRender", GUIEnableRender},
    {"GUIIsModal", GUIIsModal},             {"SetGUIImage", SetGUIImage},
};
// clang-format on

} // namespace

void RegisterGuiWindowScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kGuiWindowFunctions); }
