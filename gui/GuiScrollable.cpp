#include "gui/GuiScrollable.h"

#include <string_view>

#include "core/text/Parcon.h"
#include "gui/GuiScrollBar.h"
#include "gui/GuiWindow.h"

GuiScrollable::~GuiScrollable()
{
    for (GuiScrollBar* bar : {verticalBar, horizontalBar})
        if (bar) bar->ForgetOwner(this);
}

bool GuiScrollable::ReadKey(ParconCursor& cursor)
{
    const char* keyName = cursor.List()->Name();
    if (!keyName || std::string_view(keyName) != "scrollBar") return GuiButton::ReadKey(cursor);
    // The bar becomes a control of the same window; the attachment takes only with a "type".
    if (window)
        if (auto* bar = dynamic_cast<GuiScrollBar*>(window->CreateControl(cursor, "SCROLL_BAR"))) AttachScrollBar(bar);
    return true;
}

std::unique_ptr<GuiControl> GuiScrollable::Clone() const
{
    auto control = std::make_unique<GuiScrollable>();
    control->CopyFrom(*this);
    return control;
}

bool GuiScrollable::AttachScrollBar(GuiScrollBar* bar)
{
    if (!bar) return false;
    GuiScrollBar** slot = bar->type == GuiScrollBar::kTypeVertical     ? &verticalBar
                          : bar->type == GuiScrollBar::kTypeHorizontal ? &horizontalBar
                                                                       : nullptr;
    if (!slot) return false;
    if (*slot && *slot != bar) (*slot)->ForgetOwner(this);
    // A bar serves one owner: the one it leaves forgets it, or it would keep a bar it no longer
    // hears of when the bar dies.
    if (bar->owner && bar->owner != this) bar->owner->DetachScrollBar(bar);
    *slot = bar;
    bar->owner = this;
    return true;
}

void GuiScrollable::DetachScrollBar(const GuiScrollBar* bar)
{
    if (verticalBar == bar) verticalBar = nullptr;
    if (horizontalBar == bar) horizontalBar = nullptr;
}
