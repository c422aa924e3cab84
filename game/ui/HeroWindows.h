// The hero's windows: the inventory, the characteristics and the hi-tech bar. Each is an
// ItemWindow owned by the hero, made by HeroWindowsPort from the hero's keyword lists.
//
// HeroInventoryWindow: the backpack and the equipment; refuses equipment the hero cannot use,
// tints the icons by usability, uses a med kit or a hi-tech item on a right click, tells the
// price of every service while trading, and identifies,
// repairs and charges items in the item cursor modes: at once on a right click (or by the item
// scanner), through the service's dialog on a left click. While the hero fights with his standard
// weapon (no weapon item in hand) its picture, dimmed, stands in the empty weapon slot and the
// pointer on it tells its tooltip: the player sees what the hero fights with. The stand-in is no
// item of the window: nothing picks it up, drops on it or saves it.
//
// HeroCharacteristicsWindow: labels of the hero's statistics, named by the window file under keys
// of their own, and one add-point button per characteristic that spends a free point. The hero's
// code calls the updaters when the shown values change; showing the window refreshes them all.
//
// HeroHiTechWindow: the pop-up bar of quick slots; any left click (and a right click outside it)
// closes it again, and nothing can be dropped into it.
#pragma once

#include <cstdint>

#include "game/ui/ItemWindow.h"
#include "gui/GuiLabel.h"

class HeroInventoryWindow : public ItemWindow {
public:
    HeroInventoryWindow() { kind |= kWindowHeroInventory; }
    ~HeroInventoryWindow() override;

    void Free() override;
    bool Update(bool takeInput, bool unblocked) override;
    void OnShow(bool fireEvents) override;
    bool PassesClicks() const override { return tradePartner == nullptr; }
    // The icon standing in the weapon slot for the standard weapon, or null (none shown).
    const ItemIcon* StandardWeaponStandIn() const;
    void OnItemRemoved(ItemPlace& place, ItemIcon& icon) override;
    int GetDropMode(ItemPlace& place, ItemIcon& icon) override;
    // A left click picks the icon up; a right click uses its item: a med kit heals the hero (one
    // at full life is told so, "msg.unhurt"), a hi-tech item (the mender in its slot) is selected
    // and its ability started, or stopped when it runs and stops on reuse. Other items take no
    // right click (false).
    bool ClickIcon(ItemIcon& icon, bool rightButton) override;
    bool IdentifyIcon(ItemIcon& icon, bool rightButton, bool byScanner) override;
    bool RepairIcon(ItemIcon& icon, bool rightButton, bool byScanner) override;
    bool ChargeIcon(ItemIcon& icon, bool rightButton, bool byScanner) override;
    bool ShowItemInfo(ItemIcon& icon, bool altHeld) override;

    // White for an item the owner can use, else reddish.
    void TintIcons();
    // Ends the trade on both sides: the shop forgets its customer and this window (the window
    // closes or goes with its hero while the shop stays).
    void LeaveTrade();

    GuiWindow* tradePartner = nullptr; // the shop window of the trade, not owned

private:
    // Keeps the stand-in in step with the owner's standard weapon and the weapon slot; tells its
    // tooltip while the pointer is on it.
    void UpdateStandIn(bool takeInput);
    // The equipment place that takes the icon (not the backpack, not a hi-tech place), or null.
    ItemPlace* SlotFor(const ItemIcon& icon) const;
    // The stand-in: the window's icon of that name, found afresh each time (an item that goes
    // takes its icons with it).
    ItemIcon* StandIn() const;
};

class AddPointButton : public GuiButton {
public:
    std::unique_ptr<GuiControl> Clone() const override;
    void CopyFrom(const GuiControl& other) override;
    void OnClick() override;
    void OnDown() override;
    void OnUp() override;
    void OnChangeOver() override;
    // "off" when inactive, "on" when active and neither hovered nor pressed, else "on_over".
    void RefreshPicture();

    int characteristic = 5; // none
};

class HeroCharacteristicsWindow : public ItemWindow {
public:
    HeroCharacteristicsWindow() { kind |= kWindowHeroCharacteristics; }

    bool ReadKey(ParconCursor& cursor) override;
    void OnLoaded() override;
    void OnShow(bool fireEvents) override;
    bool PassesClicks() const override { return true; }

    void UpdateExperience();
    void UpdateCharacteristic(int index);
    void UpdateFreePoints();
    void UpdateLife();
    void UpdateEnergy();
    void UpdateResist(int energyKind);
    void UpdateFight();
    void UpdateArmour();
    void UpdateDamage();
    void UpdateAll();
    // A group of the GUI port's HeroLabels.
    void Refresh(int labels);

    GuiLabel* baseLabel[4] = {};
    GuiLabel* currentLabel[4] = {};
    AddPointButton* addPoint[4] = {};
    GuiLabel *levelLabel = nullptr, *expLabel = nullptr, *expNextLabel = nullptr, *freePointsLabel = nullptr;
    GuiLabel *lifeMaxLabel = nullptr, *lifeLabel = nullptr, *energyMaxLabel = nullptr, *energyLabel = nullptr;
    GuiLabel* resistLabel[3] = {};
    GuiLabel *fightLabel = nullptr, *armourLabel = nullptr, *damageLabel = nullptr;
    std::uint32_t colorBase = 0, colorNow = 0, colorInactive = 0;

private:
    GuiLabel* ReadLabel(ParconCursor& cursor);
};

class HeroHiTechWindow : public ItemWindow {
public:
    HeroHiTechWindow() { kind |= kWindowHeroHiTech; }

    bool Update(bool takeInput, bool unblocked) override;
    int GetDropMode(ItemPlace& /*place*/, ItemIcon& /*icon*/) override { return kDropRefuse; }
    bool DropIcon(ItemPlace& /*place*/, ItemIcon& /*icon*/, const PlaceRect& /*rect*/) override { return false; }
    bool ShowItemInfo(ItemIcon& icon, bool altHeld) override;
};

// The requirement line of the item info: light blue when the owner can use the item (or there is
// no owner), else light red.
void AddRequirementInfo(const Item& item, const Actor* owner);
