// `Npc`: a character that offers services (type string "Npc", class bit 0x800): an Actor that may
// keep a shop and offer repairs, healing and identification. Talking to it opens the actor list,
// whose trade entry calls OpenTrade. The scripts put items on sale (AddItemsToShop) and take them
// off (ClearShop); entering the Npc's location refills the shop from its own item rules, so what
// the scripts added before is gone unless they add it again. Prices are the items' own, paid in
// battery units; the Npc holds none.
//
// The shop window is the GUI's (GuiPort): without a GUI an Npc has no shop. The Npc owns the
// window: deleting it (a new "shop" keyword, Free, destruction) first ends a trade that still
// uses it, so the customer's inventory never keeps a trading partner that is gone.
//
// Differences from an Actor: bore frequency 3.5, path searches over 1024 cells each way (a
// character walks its whole location), its own empty script method table before the Actor's, and
// an AI of its own without an "ai" keyword. That AI attacks nobody by itself (it has no enemy
// classes) but answers whoever hits the Npc, walks the walking path the location file or the
// scripts give the Npc, and keeps doing so while the Npc is out of view, so characters go about
// their business where the player does not look. Free leaves a new one, as construction does; an
// "ai" keyword replaces it with the AI of its file (or, without a file, with none).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "actors/Actor.h"
#include "scene/ScriptEventHandler.h"

class GuiWindow;

class Npc : public Actor {
public:
    static constexpr std::uint32_t kClassBit = 0x800;
    // The most items one AddItemsToShop call makes: the counts come from scripts, and every item
    // is a loaded object; a shop window shows far fewer.
    static constexpr int kMaxShopItemsPerCall = 256;

    Npc();
    ~Npc() override;
    Npc(const Npc&) = delete;
    Npc& operator=(const Npc&) = delete;

    // ---------------------------------------------------------------- life cycle
    void Free() override;
    std::unique_ptr<WorldObject> Clone() const override;
    // The Actor's copy; the shop and the services are the definition's, not copied.
    void CopyFrom(const WorldObject& other) override;
    const char* GetClassName() const override { return "Npc"; }
    std::uint32_t GetClassBit() const override { return kClassBit; }
    bool ReadKeyword(ParconCursor& record) override;
    ScriptMethod* FindScriptMethod(const char* name) override;
    void OnLocationEnter() override;

    // ---------------------------------------------------------------- talk and windows
    bool IsTalkable() const override;
    GuiWindow* GetWindow(const char* name) override;
    void AttachWindows() override;
    void DetachWindows() override;

    // ---------------------------------------------------------------- the shop
    // Opens the shop and the customer's inventory side by side for a trade. False (nothing
    // opens) without a shop, without a customer, when the customer has no inventory window
    // (only the hero has one) or when the shop window cannot open.
    bool OpenTrade(Actor* customer);
    // Puts between minimum and maximum items on sale (a maximum below the minimum is the
    // minimum; both kept within 0..kMaxShopItemsPerCall), each made from a name drawn from the
    // list. The number of items drawn; 0 without a shop or names.
    int AddItemsToShop(const std::vector<std::string>& names, int minimum, int maximum);
    // Deletes the items on sale.
    void ClearShop();
    GuiWindow* ShopWindow() const { return shopWindow_; }

    static void RegisterScriptMethods(ScriptMethodRegistry& registry);
    static void InstallScriptMethods();

    bool repair = false;
    bool heal = false;
    bool identify = false;
    // "evUpdateShop": kept for the scripts' shop rules; nothing of the Npc or its shop fires it.
    ScriptEventHandler updateShopHandler;

private:
    // Ends a trade that uses the shop window, takes it out of the GUI and deletes it.
    void DeleteShopWindow();
    // A new AI of the Npc's own, thinking also while the Npc is out of view.
    void MakeOwnAi();
    GuiWindow* shopWindow_ = nullptr;
};
