/*
 * Keeps a row of tab buttons in step with one index, activeTab. A "tab" key makes a button in the
 * window and links it with the control both ways. A press runs from the button's OnDown to
 * SelectTab, which asks CanChange, finds the button's index and lets UpdateTabs set the flag,
 * children and image of each tab. The links are plain pointers, so each destructor clears the one
 * the other side holds.
 */
#include "gui/GuiTabControl.h"

#include <algorithm>

#include "core/engine/ScriptDraw.h"
#include "core/text/Parcon.h"
#include "graphics/BitmapFont.h"
#include "graphics/GraphicsSubsystem.h"
#include "gui/GuiManager.h"
#include "gui/GuiWindow.h"

namespace {

constexpr std::uint32_t kShadowColour = 0x99000000u;

std::uint32_t NextColour(ParconCursor& cursor)
{
    // Read one by one in declaration order: as arguments of a single call the four reads could run
    // in any order and mix up the channels.
    const float r = cursor.NextFloat(), g = cursor.NextFloat(), b = cursor.NextFloat(), a = cursor.NextFloat();
    return PackColor(r, g, b, a);
}

} // namespace

// ------------------------------------------------------------------ TAB_BUTTON

GuiTabButton::~GuiTabButton()
{
    if (owner) owner->ForgetTab(this);
}

bool GuiTabButton::ReadKey(ParconCursor& cursor)
{
    const char* keyName = cursor.List()->Name();
    if (!keyName) return false;
    const std::string_view key(keyName);
    if (key == "fontColorSelect")
        fontColorSelect = NextColour(cursor);
    else if (key == "fontColorInactive")
        fontColorInactive = NextColour(cursor);
    else
        return GuiButton::ReadKey(cursor);
    return true;
}

void GuiTabButton::OnLoaded()
{
    GuiButton::OnLoaded();
    // Colours not given are the label's own (which may be the window's default).
    if (fontColorSelect == 0) fontColorSelect = fontColor;
    // 0 stands for not given, so a colour key that packs to 0 falls back to fontColor too.
    if (fontColorInactive == 0) fontColorInactive = fontColor;
}

std::unique_ptr<GuiControl> GuiTabButton::Clone() const
{
    auto control = std::make_unique<GuiTabButton>();
    control->CopyFrom(*this);
    return control;
}

void GuiTabButton::CopyFrom(const GuiControl& other)
{
    GuiButton::CopyFrom(other);
    if (const auto* o = dynamic_cast<const GuiTabButton*>(&other)) {
        // A copy belongs to no tab control: the control's list holds the tabs it read.
        selected = o->selected;
        fontColorSelect = o->fontColorSelect;
        fontColorInactive = o->fontColorInactive;
    }
}

bool GuiTabButton::IsHighlighted() const { return over && owner && owner->CanChange(); }

void GuiTabButton::DrawText(float offsetX, float offsetY)
{
    if (!HasText() || !engineMainFont) return;
    SetGuiFilter(linearFilter);
    // Screen y grows upward here, so a positive offsetY moves the text down.
    const float tx = textX + offsetX, ty = textY - offsetY;
    // The text is passed through "%s", so a percent sign in it is not read as a format.
    const auto draw = [&](float px, float py, std::uint32_t colour) {
        DrawTextf(engineMainFont, Vector3(px, py, textZ), fontSize, fontSize, fontOffset, colour, "%s", Text().c_str());
    };
    if (IsHighlighted()) {
        // The shadow goes first so that the text covers it. At scale 1, text at (100, 50) is drawn
        // highlighted at (99, 51) with its shadow at (102, 48).
        if (fontShadow) draw(tx + 2.0f * scaleX, ty - 2.0f * scaleY, kShadowColour);
        draw(tx - scaleX, ty + scaleY, fontColorSelect); // one scaled pixel left and up
    } else if (!selected) {
        draw(tx, ty, fontColorInactive);
    } else {
        if (fontShadow) draw(tx + 2.0f * scaleX, ty - 2.0f * scaleY, kShadowColour);
        draw(tx, ty, fontColor);
    }
}

void GuiTabButton::OnDown()
{
    GuiButton::OnDown();
    if (owner) owner->SelectTab(this);
}

void GuiTabButton::SetActive(bool flag)
{
    selected = flag;
    SetShowChildren(flag);
    // Forced: the named image shows at once and every other one hides, even when the tab has
    // no image of that name.
    SetOneImageAlpha(flag ? "active" : "inactive", 255, 0.0f, true);
}

// ------------------------------------------------------------------ TAB_CONTROL

GuiTabControl::~GuiTabControl()
{
    for (GuiTabButton* tab : tabs_)
        if (tab->owner == this) tab->owner = nullptr;
}

bool GuiTabControl::ReadKey(ParconCursor& cursor)
{
    const char* keyName = cursor.List()->Name();
    if (!keyName) return false;
    const std::string_view key(keyName);
    if (key == "tab") {
        if (window)
            if (auto* tab = dynamic_cast<GuiTabButton*>(window->CreateControl(cursor, "TAB_BUTTON"))) {
                tab->owner = this;
                // The place in this list is the index activeTab refers to, so the order of the
                // "tab" keys decides it.
                tabs_.push_back(tab);
            }
    } else if (key == "activeTab") {
        // May stand before or after the tabs, since it is applied once in OnLoaded.
        activeTab = cursor.NextInt();
    } else if (key == "canChangeIfMoving") {
        canChangeIfMoving = cursor.NextInt() != 0;
    } else {
        return GuiControl::ReadKey(cursor);
    }
    return true;
}

void GuiTabControl::OnLoaded()
{
    GuiControl::OnLoaded();
    UpdateTabs();
}

std::unique_ptr<GuiControl> GuiTabControl::Clone() const
{
    auto control = std::make_unique<GuiTabControl>();
    control->CopyFrom(*this);
    return control;
}

void GuiTabControl::CopyFrom(const GuiControl& other)
{
    GuiControl::CopyFrom(other);
    if (const auto* o = dynamic_cast<const GuiTabControl*>(&other)) {
        // The tabs stay with the source: a copy refers to none.
        activeTab = o->activeTab;
        canChangeIfMoving = o->canChangeIfMoving;
    }
}

void GuiTabControl::UpdateTabs()
{
    // The unselected tabs are told as well, which hides the page shown before. With three tabs and
    // activeTab 1 the calls get false, true, false.
    for (std::size_t i = 0; i < tabs_.size(); ++i) tabs_[i]->SetActive(static_cast<std::int32_t>(i) == activeTab);
}

void GuiTabControl::SetActiveTab(std::int32_t index)
{
    // CanChange is not asked here; that check belongs to SelectTab, the path of a press.
    activeTab = index;
    UpdateTabs();
}

bool GuiTabControl::CanChange() const
{
    // Without a window or manager no carried item can be looked up, so switching is allowed.
    if (canChangeIfMoving || !window || !window->manager) return true;
    return window->manager->GetCarriedItem() == nullptr;
}

void GuiTabControl::SelectTab(GuiTabButton* tab)
{
    if (!CanChange()) return;
    const auto it = std::find(tabs_.begin(), tabs_.end(), tab);
    if (it == tabs_.end()) return;
    SetActiveTab(static_cast<std::int32_t>(it - tabs_.begin()));
}

void GuiTabControl::ForgetTab(GuiTabButton* tab)
{
    // Called from the tab's destructor: the pointer is compared, never followed.
    tabs_.erase(std::remove(tabs_.begin(), tabs_.end(), tab), tabs_.end());
}
