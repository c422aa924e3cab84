// `Npc`: a character that offers services (type string "Npc", class bit 0x800): an Actor that may
// keep a shop and offer repairs, healing and identification. Talking to it opens the actor list,
// whose trade entry calls OpenTrade. The scripts put items on sale (AddItemsToShop) and take them
// off (ClearShop). Prices are the items' own, paid in battery units; the Npc holds none.
//
// The shelves and the game's saves: what lies on the shelves is part of the Npc's saved state
// (NpcState), and a restore puts it back as it was saved. Entering the Npc's location restocks
// the shop (its own item rules run again, then its "evUpdateShop" handler, with the Npc's id, for
// the scripts' goods; what lay there before is gone) except on the entering that follows a
// restore: a loaded game gives back the shelves it saved, so saving and loading is never a way to
// new goods. A restock comes from play (the hero coming back to the location), never from a load.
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
#include "actors/ItemState.h"
#include "scene/ScriptEventHandler.h"

class GuiWindow;

// The saved part of an Npc beyond the actor's: the items on its shop's shelves, each an item
// record with the shelf it lay on and its cells there. Written after the actor's lines as
// "(shop" with one "(obj TYPE" entry per item, then ")"; an Npc with a shop writes the list also
// when the shelves are bare. A record without the list (an Npc without a shop, a save made before
// shelves were kept) restores no shelves: entering the location then restocks them.
struct NpcState : ActorState {
    static constexpr std::uint32_t kNpcFlag = 0x2000;
    NpcState() { flags |= kNpcFlag; }
    void Write(std::string& out, int indent) const override;
    bool ReadKey(ParconCursor& key) override;

    bool hasShop = false;
    std::vector<std::unique_ptr<CarriedItemState>> shop;
};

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
    // Restocks the shop (see the top of this file); the scripts' handler runs last.
    void OnLocationEnter() override;
    std::unique_ptr<GameObjectState> CreateStateRecord() const override;
    // The actor's part, then the items on the shelves.
    void SaveState(GameObjectState& record) const override;
    // The actor's part, then, from a record with a shop list, the shelves as saved: their items
    // made again from the records (one whose file makes no item is left out) and laid on their
    // shelves at their cells.
    void RestoreState(const GameObjectState& record) override;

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
    // "evUpdateShop": the scripts' part of a restock, called with the Npc's id after the shop's own
    // rules ran.
    ScriptEventHandler updateShopHandler;

private:
    // Ends a trade that uses the shop window, takes it out of the GUI and deletes it.
    void DeleteShopWindow();
    // A new AI of the Npc's own, thinking also while the Npc is out of view.
    void MakeOwnAi();
    GuiWindow* shopWindow_ = nullptr;
    // The shelves came from a saved state: the next entering keeps them.
    bool shelvesRestored_ = false;
};
