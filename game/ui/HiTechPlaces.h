// The GUI elements of hi-tech items:
// - HITECHPLACE: a place for one hi-tech item. As a drop target (an inventory window's place) it
//   tells its owner hero of every icon placed or taken, and the hero mirrors the item's quick icon
//   into the quick slot of the same index; as a quick slot (the hi-tech bar) a click or its
//   shortcut key selects the item in it. Its "on" image shows while the item's ability runs.
// - HITECHPLACE_RUNNING: a slot of the HiTechRunning window that draws the icons of the place
//   holding a running item and stops the item's ability when clicked.
// - HiTechRunning: the window of those slots, one per running item of the hero.
// - DefectiveItems: a warning strip with an image per worn weapon, armour, shield or helmet whose
//   durability is nearly used up.
#pragma once

#include <cstdint>
#include <vector>

#include "actors/Hero.h"
#include "game/ui/ItemPlace.h"
#include "game/ui/ItemWindow.h"
#include "game/ui/PlaceMirror.h"
#include "gui/ShortcutKey.h"

class GuiImage;
class Hero;
class HiTech;

class HiTechPlace : public ItemPlace, public QuickSlotPlace {
public:
    static constexpr std::uint32_t kSelectedColour = 0x661155EEu;
    static constexpr std::uint32_t kSelectedOverColour = 0x883377FFu;
    static constexpr std::uint32_t kOverColour = 0x443377FFu;

    HiTechPlace() { kind |= kGuiHiTechPlace; }
    ~HiTechPlace() override;

    bool ReadKey(ParconCursor& cursor) override;
    void Update(bool takeInput, bool unblocked) override;
    void OnOver() override;
    void OnLeftDown(bool over) override;
    void OnRightDown(bool over) override;
    std::uint32_t GetFillColour() const override;
    void OnIconPlaced(ItemIcon& icon) override;
    void OnIconRemoved(ItemIcon& icon) override;

    // QuickSlotPlace (the hero mirrors the inventory's hi-tech places into the bar).
    bool PutQuickIcon(Item& item) override;
    void TakeQuickIcon(Item& item) override;
    HiTech* HeldHiTech() const override { return FirstHiTech(); }

    // Binds the place to the hero: a drop target is announced as an inventory hi-tech place, a
    // quick slot as a slot of the bar.
    void SetOwner(Hero* hero, bool asDropTarget);
    void ShowRunning();
    void ShowStopped();
    // The hi-tech item of the first icon, null when none.
    HiTech* FirstHiTech() const;

    Hero* owner = nullptr;
    bool dropTarget = true;
    ShortcutKey shortcut;

private:
    bool shownRunning_ = false;
};

class HiTechPlaceRunning : public PlaceMirror {
public:
    HiTechPlaceRunning() { kind |= kGuiHiTechPlaceRunning; }
    ~HiTechPlaceRunning() override;

    void Render() override;
    void OnLeftDown(bool over) override;
    void OnRightDown(bool isOver) override { OnLeftDown(isOver); }

    void SetShown(ItemPlace* place);
    ItemPlace* Shown() const { return shown_; }

private:
    ItemPlace* shown_ = nullptr;
};

class HiTechRunningWindow : public GuiWindow, public ItemHooks {
public:
    HiTechRunningWindow() { kind |= kWindowHiTechRunning; }

    bool ReadKey(ParconCursor& cursor) override;
    bool IsMouseOver() const override;
    int GetDropMode(ItemPlace& /*place*/, ItemIcon& /*icon*/) override { return kDropRefuse; }
    bool SyncWithHero(Actor* hero) override;

    // Slot i shows the place holding the icon of the hero's running item i; the others nothing.
    void Refresh(Hero* hero);
    const std::vector<HiTechPlaceRunning*>& Slots() const { return slots_; }

private:
    std::vector<HiTechPlaceRunning*> slots_; // in file order; the window owns them
};

class DefectiveItemsWindow : public GuiWindow {
public:
    static constexpr float kRowStep = 44.0f;
    static constexpr std::uint32_t kBrokenColour = 0xFFFF4444u;
    static constexpr std::uint32_t kWornColour = 0xFFDDDD77u;

    DefectiveItemsWindow() { kind |= kWindowDefectiveItems; }
    ~DefectiveItemsWindow() override;

    bool ReadKey(ParconCursor& cursor) override;
    void OnLoaded() override;
    // The warning images for the actor's equipped weapons and armour (none: all hidden). The
    // blink of a broken item follows the wall clock's seconds.
    void UpdateFor(Actor* actor, double wallSeconds);

    GuiImage* weaponImage = nullptr;
    GuiImage* armourImage = nullptr;
    GuiImage* shieldImage = nullptr;
    GuiImage* helmetImage = nullptr;
};
