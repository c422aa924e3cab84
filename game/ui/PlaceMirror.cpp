/*
 * Shows the item icons of a source place a second time at this control's own position, and answers
 * the cursor with the info of the source's first icon. The link runs both ways, so SetSource is
 * the one place here that changes it, and destruction goes through it too.
 */
#include "game/ui/PlaceMirror.h"

#include <string_view>

#include "core/base/Keyboard.h"
#include "core/text/Parcon.h"
#include "game/ui/GameGuiHooks.h"
#include "game/ui/ItemIcon.h"
#include "game/ui/ItemPlace.h"
#include "game/ui/ItemWindow.h"
#include "gui/GuiManager.h"

PlaceMirror::~PlaceMirror()
{
    SetSource(nullptr);
    GameGui().ForgetControl(this);
}

bool PlaceMirror::ReadKey(ParconCursor& cursor)
{
    const char* keyName = cursor.List()->Name();
    if (keyName && std::string_view(keyName) == "hiTechMirror") {
        if (window && window->manager) GameGui().hiTechMirror = this;
        return true;
    }
    return GuiControl::ReadKey(cursor);
}

void PlaceMirror::SetSource(ItemPlace* place)
{
    // The back link is cleared only while it still names this control, since another mirror may
    // have taken the same place over in the meantime.
    if (source_ && source_->mirrorControl == this) source_->mirrorControl = nullptr;
    source_ = place;
    if (source_) source_->mirrorControl = this;
}

void PlaceMirror::Render()
{
    if (!source_ || !window || !source_->window) return;
    const float dx = screenX - source_->screenX, dy = screenY - source_->screenY;
    for (GuiControl* child : source_->Children())
        if (child->visible) child->RenderImages(dx, dy, 1.0f);
}

void PlaceMirror::OnOver()
{
    GuiControl::OnOver();
    if (!source_ || !window) return;
    if (ItemIcon* icon = source_->FirstIcon())
        ItemHooksOf(window).ShowItemInfo(*icon, keyboard.IsDown(GameGuiHooks::kAltKey));
}
