/*
 * Creates controls from the kind name in a definition by searching one table, whose creators can
 * be set at run time through RegisterGuiControlKind.
 */
#include "gui/GuiControlFactory.h"

#include <cstring>

#include "core/text/Parcon.h"
#include "gui/GuiControl.h"
#include "gui/GuiEdit.h"
#include "gui/GuiLabel.h"
#include "gui/GuiList.h"
#include "gui/GuiMemo.h"
#include "gui/GuiScrollBar.h"
#include "gui/GuiSwitchButton.h"
#include "gui/GuiTabControl.h"

namespace {

// A null creator marks a kind whose name is known but which cannot be created until one is
// registered.
struct KindRow {
    const char* kind;
    GuiControlCreator create;
};

template <typename T>
std::unique_ptr<GuiControl> Make()
{
    return std::make_unique<T>();
}

// The kinds in the order they are compared (case-sensitive).
KindRow kinds[] = {
    {"OBJECT", Make<GuiControl>},
    {"BUTTON", Make<GuiButton>},
    {"BUTTON_EX", Make<GuiButtonEx>},
    {"LABEL", Make<GuiLabel>},
    {"MEMO", Make<GuiMemo>},
    {"EDIT", Make<GuiEdit>},
    {"PLACE", nullptr},
    {"PLACE_MIRROR", nullptr},
    {"MULTIPLACE", nullptr},
    {"HITECHPLACE", nullptr},
    {"HITECHPLACE_RUNNING", nullptr},
    {"DYNAMIC", nullptr},
    {"SCROLL_BAR", Make<GuiScrollBar>},
    {"SCROLL_BAR_ELEMENT", Make<GuiScrollBarElement>},
    {"TAB_BUTTON", Make<GuiTabButton>},
    {"TAB_CONTROL", Make<GuiTabControl>},
    {"LIST", Make<GuiList>},
    {"LIST_TAG", Make<GuiListTag>},
    {"TASK_LIST", nullptr},
    {"DIALOG_LIST", nullptr},
    {"DIALOG_FROM_LIST", nullptr},
    {"ACTOR_LIST", nullptr},
    {"BUTTON_SOUND", Make<GuiButtonSound>},
};

} // namespace

// Fills or replaces the creator of a listed kind; it adds no rows, so an unlisted or null name
// returns false.
bool RegisterGuiControlKind(const char* kindName, GuiControlCreator creator)
{
    for (KindRow& row : kinds)
        if (kindName && std::strcmp(row.kind, kindName) == 0) {
            row.create = creator;
            return true;
        }
    return false;
}

std::unique_ptr<GuiControl> CreateGuiControl(ParconCursor& cursor, GuiWindow* window, const char* kindName)
{
    // A name given by the caller leaves the cursor unread here; otherwise the kind is the cursor's
    // next string.
    const char* kind = kindName ? kindName : cursor.NextString();
    if (!kind) return nullptr;
    for (const KindRow& row : kinds) {
        if (std::strcmp(row.kind, kind) != 0) continue;
        if (!row.create) return nullptr;
        std::unique_ptr<GuiControl> control = row.create();
        // Must be set before Load: keys such as "parent", "field" and "default" act through the
        // window and would do nothing without it.
        control->window = window;
        control->Load(cursor);
        return control;
    }
    return nullptr;
}
