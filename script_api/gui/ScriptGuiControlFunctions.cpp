// GUI control script functions: the texts of labels, buttons and edit fields, and the images and
// window of the control whose script event is running (the ObjEv functions).
//
// A window or control that does not exist makes these functions do nothing and return nothing;
// the ObjEv functions do nothing outside a control's event, before reading their arguments.
// Texts are kept as data: a "%s" in a caption is drawn as those two characters.
#include <cmath>

#include "core/script/ScriptArgs.h"
#include "gui/GuiControl.h"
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
    return 0;
}

// clang-format off
const ScriptFunctionEntry kGuiControlFunctions[] = {
    {"ObjEvSetOneImageAlpha", ObjEvSetOneImageAlpha}, {"ObjEvImageFHeight", ObjEvImageFHeight},
    {"ObjEvGUISetVis", ObjEvGUISetVis},               {"GUISetObjText", GUISetObjText},
    {"GUIObjText", GUIObjText},
};
// clang-format on

} // namespace

void RegisterGuiControlScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kGuiControlFunctions); }
