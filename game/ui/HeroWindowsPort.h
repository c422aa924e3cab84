// The hero's windows as the GUI port hands them to the hero: the inventory, characteristics and
// hi-tech windows (game/ui/HeroWindows.h) bound to the hero, read from the hero's "inventory",
// "characteristics" and "hiTech" keyword lists. The hi-tech places of the inventory become the hero's drop targets and
// those of the hi-tech window its quick slots. Every other slot of the GUI port is the GUI manager's.
//
// Ownership: the hero owns its windows; while one is attached the GUI manager holds it, and
// detaching takes it back out (GuiManager::TakeWindow).
#pragma once

#include "gui/GuiSubsystem.h"

class HeroWindowsPort : public GuiManagerPort {
public:
    // A window took the mouse, or an item hangs on it: the world takes no click.
    bool GuiTookMouse() override;
    bool ModalWindowOpen() override;
    bool CursorModeActive() override;
    // An item lying in the world goes onto the mouse (the cursor takes it without a hero).
    bool TakeIntoHand(Object* item) override;
    bool PutInHand(Object* item) override;

    // The hero's windows.
    GuiWindow* CreateHeroWindow(const char* kind, Object* owner, const ParconNode* definition) override;
    void DeleteHeroWindow(GuiWindow* window) override;
    void AttachHeroWindow(GuiWindow* window) override;
    void DetachHeroWindow(GuiWindow* window) override;
    void CloseHeroWindow(GuiWindow* window) override;
    bool HeroWindowIsOpen(GuiWindow* window) override;
    // The characteristics window's labels of the group shown again.
    void RefreshHeroWindow(GuiWindow* window, int labels) override;
    // The places other than "pMain" that take the item (their mirror places first) when the hero
    // can use it, then "pMain".
    int PutInHeroInventory(GuiWindow* window, Object* item, bool usable) override;
    // An item icon's place and cells, by the names of its window and place; the icon put back there.
    bool FindIconPlace(GuiControl* icon, std::string& window, std::string& place, int rect[4]) override;
    bool PutIconAt(GuiControl* icon, GuiWindow* window, const char* place, const int rect[4]) override;
    bool PutNewIconAt(Object* item, GuiWindow* window, const char* place, const int rect[4]) override;

    // Shops: a shop character's window (a NpcShopWindow) and its trades.
    GuiWindow* CreateShopWindow(Object* owner, const ParconNode* definition) override;
    void DeleteShopWindow(GuiWindow* window) override;
    void RegisterWindow(GuiWindow* window) override;
    void RemoveWindow(GuiWindow* window) override;
    bool ShowWindow(GuiWindow* window, bool show) override;
    void RefillShop(GuiWindow* shop) override;
    int AddShopItemsByName(GuiWindow* shop, const std::vector<std::string>& names, int count) override;
    void ClearShopItems(GuiWindow* shop) override;
    std::vector<Object*> ShopItems(GuiWindow* shop) override;
    bool PutInShop(GuiWindow* shop, Object* item, const char* place, const int rect[4]) override;
    void BeginTrade(GuiWindow* shop, GuiWindow* inventory, Object* customer) override;
    void EndTrade(GuiWindow* shop) override;
    // The destinations of a teleport without a fixed one.
    void OpenTeleportWindow(TELEPORT* teleport, Object* actor) override;
};
