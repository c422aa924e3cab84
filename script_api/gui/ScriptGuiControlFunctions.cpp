// GUI control script functions: the texts of labels, buttons and edit fields, the edit fields'
// width share, and the images and window of the control whose script event is running (the ObjEv
// functions).
//
// A window or control that does not exist makes these functions do nothing and return nothing;
// the ObjEv functions do nothing outside a control's event, before reading their arguments.
// Texts are kept as data: a "%s" in a caption is drawn as those two characters.
#include <cmath>

#include "core/script/ScriptArgs.h"
#include "gui/GuiControl.h"
#include "gui/GuiEdit.h"
#include "gui/GuiLabel.h"
#include "gui/GuiManager.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/gui/ScriptGuiArgs.h"

namespace {

using namespace gui_args;

int ObjEvSetOneImageAlpha(lua_State* L)
{
    GuiControl* control = currentEventControl;
    if (!control) return 0;
    const ScriptArgs args(L, "ObjEvSetOneImageAlpha");
    const char* image = args.String(1);
    const std::int32_t alpha = args.Int(2);
    const float seconds = IsFlag(args, 3) ? args.Float(3) : 0.0f;
    control->SetOneImageAlpha(image, alpha, std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f, false);
    return 0;
}

int ObjEvImageFHeight(lua_State* L)
{
    GuiControl* control = currentEventControl;
    if (!control) return 0;
    const ScriptArgs args(L, "ObjEvImageFHeight");
    const char* image = args.String(1);
    if (IsFlag(args, 2)) control->SetImageFHeight(image, args.Float(2));
    return 0;
}

int ObjEvGUISetVis(lua_State* L)
{
    GuiControl* control = currentEventControl;
    if (!control || !control->window || !control->window->manager) return 0;
    const ScriptArgs args(L, "ObjEvGUISetVis");
    control->window->manager->ShowWindow(control->window, Flag(args, 1, false), Flag(args, 2, false), true);
    return 0;
}

int GUISetObjText(lua_State* L)
{
    const ScriptArgs args(L, "GUISetObjText");
    GuiControl* control = ControlArg(args);
    if (!control) return 0;
    const char* text = args.String(3);
    if (control->Is(kGuiLabel)) {
        auto* label = static_cast<GuiLabel*>(control);
        label->SetText(text);
        label->AlignText();
    } else if (control->Is(kGuiEdit)) {
        auto* edit = static_cast<GuiEdit*>(control);
        edit->SetText(text);
        edit->UpdateLayout();
    }
    return 0;
}

int GUIObjText(lua_State* L)
{
    const ScriptArgs args(L, "GUIObjText");
    GuiControl* control = ControlArg(args);
    if (!control) return 0;
    if (control->Is(kGuiLabel)) {
        const auto* label = static_cast<const GuiLabel*>(control);
        if (!label->HasText()) return 0;
        lua_pushlstring(L, label->Text().data(), label->Text().size());
        return 1;
    }
    if (control->Is(kGuiEdit)) {
        const std::string text = static_cast<const GuiEdit*>(control)->GetText();
        if (text.empty()) return 0;
        lua_pushlstring(L, text.data(), text.size());
        return 1;
    }
    return 0;
}

// The edit field's share of its width that its text may fill; with a number it is set (kept to
// 0..1). Nothing for other kinds.
int GUIEditMaxWidthFactor(lua_State* L)
{
    const ScriptArgs args(L, "GUIEditMaxWidthFactor");
    GuiControl* control = ControlArg(args);
    if (!control || !control->Is(kGuiEdit)) return 0;
    auto* edit = static_cast<GuiEdit*>(control);
    if (IsFlag(args, 3)) edit->SetMaxWidthFactor(args.Float(3));
    lua_pushnumber(L, edit->maxWidthFactor);
    return 1;
}

// clang-format off
const ScriptFunctionEntry kGuiControlFunctions[] = {
    {"ObjEvSetOneImageAlpha", ObjEvSetOneImageAlpha}, {"ObjEvImageFHeight", ObjEvImageFHeight},
    {"ObjEvGUISetVis", ObjEvGUISetVis},               {"GUISetObjText", GUISetObjText},
    {"GUIObjText", GUIObjText},                       {"GUIEditMaxWidthFactor", GUIEditMaxWidthFactor},
};
// clang-format on

} // namespace

void RegisterGuiControlScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kGuiControlFunctions); }
