// The hero's windows as the GUI port hands them to the hero: item windows bound to the hero,
// read from the hero's "inventory", "characteristics" and "hiTech" keyword lists. The hi-tech
// places of the inventory become the hero's drop targets and those of the hi-tech window its
// quick slots. Every other slot of the GUI port goes to the port this one wraps.
//
// Ownership: the hero owns its windows; while one is attached the GUI manager holds it, and
// detaching takes it back out (GuiManager::TakeWindow).
#pragma once

#include "core/engine/GuiPort.h"

class HeroWindowsPort : public GuiPort {
public:
    explicit HeroWindowsPort(GuiPort& inner) : inner_(inner) {}

    void Setup() override { inner_.Setup(); }
    void Update() override { inner_.Update(); }
    void Render() override { inner_.Render(); }
    void Clear() override { inner_.Clear(); }
    void SetCursorImage(const char* name) override { inner_.SetCursorImage(name); }
    void ClearCursorImage() override { inner_.ClearCursorImage(); }
    void SetInfoText(const char* text) override { inner_.SetInfoText(text); }
    bool MouseCarriesItem() override { return inner_.MouseCarriesItem(); }
    void RenderCursorWindow() override { inner_.RenderCursorWindow(); }
    void RenderWindow(void* window) override { inner_.RenderWindow(window); }
    void* CreatePictureWindow(const char* image, int width, int height) override
    {
        return inner_.CreatePictureWindow(image, width, height);
    }
    void DeleteWindow(void* window) override { inner_.DeleteWindow(window); }
    void OpenTeleportWindow(TELEPORT* teleport, Object* actor) override { inner_.OpenTeleportWindow(teleport, actor); }
    // A window took the mouse, or an item hangs on it: the world takes no click.
    bool GuiTookMouse() override;
    bool ModalWindowOpen() override;
    bool CursorModeActive() override;
    void ShowInfoText(const char* text, std::uint32_t colour) override { inner_.ShowInfoText(text, colour); }
    bool GuiTakesKeyboard() override { return inner_.GuiTakesKeyboard(); }
    void ShowActorList(const char* window, Object* actor, Object* user) override
    {
        inner_.ShowActorList(window, actor, user);
    }
    void CloseDocked(int sides, int mode) override { inner_.CloseDocked(sides, mode); }
    void RefreshHeroWindow(GuiWindow* window, int labels) override { inner_.RefreshHeroWindow(window, labels); }
    void OpenHeroWindowInCursorMode(GuiWindow* window, std::uint32_t mode) override
    {
        inner_.OpenHeroWindowInCursorMode(window, mode);
    }
    GuiWindow* CreateShopWindow(Object* owner, const ParconNode* definition) override
    {
        return inner_.CreateShopWindow(owner, definition);
    }
    void DeleteShopWindow(GuiWindow* window) override { inner_.DeleteShopWindow(window); }
    void RegisterWindow(GuiWindow* window) override { inner_.RegisterWindow(window); }
    void RemoveWindow(GuiWindow* window) override { inner_.RemoveWindow(window); }
    bool ShowWindow(GuiWindow* window, bool show) override { return inner_.ShowWindow(window, show); }
    void RefillShop(GuiWindow* shop) override { inner_.RefillShop(shop); }
    int AddShopItemsByName(GuiWindow* shop, const std::vector<std::string>& names, int count) override
    {
        return inner_.AddShopItemsByName(shop, names, count);
    }
    void ClearShopItems(GuiWindow* shop) override { inner_.ClearShopItems(shop); }
    void BeginTrade(GuiWindow* shop, GuiWindow* inventory, Object* customer) override
    {
        inner_.BeginTrade(shop, inventory, customer);
    }
    void EndTrade(GuiWindow* shop) override { inner_.EndTrade(shop); }

    // The hero's windows.
    GuiWindow* CreateHeroWindow(const char* kind, Object* owner, const ParconNode* definition) override;
    void DeleteHeroWindow(GuiWindow* window) override;
    void AttachHeroWindow(GuiWindow* window) override;
    void DetachHeroWindow(GuiWindow* window) override;
    void CloseHeroWindow(GuiWindow* window) override;
    bool HeroWindowIsOpen(GuiWindow* window) override;
    // The places other than "pMain" that take the item (their mirror places first) when the hero
    // can use it, then "pMain".
    int PutInHeroInventory(GuiWindow* window, Object* item, bool usable) override;

private:
    GuiPort& inner_;
};
