// TAB_CONTROL groups TAB_BUTTON controls of which exactly one is selected. Each tab button
// carries its page as its children (attached with the common "parent" or "field" keys): the
// selected tab shows its "active" image and its page, the others their "inactive" image and no
// page (neither drawn nor updated).
//
// Ownership: the tab buttons are controls of the window, which owns them; the tab control only
// refers to them. Either side that is destroyed first unlinks itself from the other.
//
// No script event is fired by a change of tab: scripts react through the tab buttons' own hooks
// (onDown runs before the selection changes, onUp and onClick after).
#pragma once

#include <cstdint>
#include <vector>

#include "gui/GuiLabel.h"

class GuiTabControl;

class GuiTabButton : public GuiButton {
public:
    GuiTabButton() { kind |= kGuiTabButton; }
    ~GuiTabButton() override;

    bool ReadKey(ParconCursor& cursor) override;
    void OnLoaded() override;
    std::unique_ptr<GuiControl> Clone() const override;
    void CopyFrom(const GuiControl& other) override;
    void DrawText(float offsetX, float offsetY) override;
    void OnDown() override;

    void SetActive(bool flag);
    // Drawn highlighted: the mouse is over it and its tab control lets the tabs change.
    bool IsHighlighted() const;

    GuiTabControl* owner = nullptr;
    bool selected = false;
    std::uint32_t fontColorSelect = 0;   // the text colour while hovered (0 until given)
    std::uint32_t fontColorInactive = 0; // the text colour while not selected (0 until given)
};

class GuiTabControl : public GuiControl {
public:
    GuiTabControl() { kind |= kGuiTabControl; }
    ~GuiTabControl() override;

    bool ReadKey(ParconCursor& cursor) override;
    void OnLoaded() override;
    std::unique_ptr<GuiControl> Clone() const override;
    void CopyFrom(const GuiControl& other) override;

    void UpdateTabs();
    // An index outside the tabs leaves no tab selected.
    void SetActiveTab(std::int32_t index);
    // Selects the tab when switching is allowed (see CanChange); a tab not in the list changes
    // nothing.
    void SelectTab(GuiTabButton* tab);
    // Switching is allowed unless it is forbidden while an item hangs on the mouse and one does.
    bool CanChange() const;
    // A tab button being destroyed leaves the list.
    void ForgetTab(GuiTabButton* tab);

    const std::vector<GuiTabButton*>& Tabs() const { return tabs_; }

    std::int32_t activeTab = 0;
    bool canChangeIfMoving = true;

private:
    std::vector<GuiTabButton*> tabs_; // definition order
};
