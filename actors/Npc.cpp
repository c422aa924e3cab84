/*
 * Gives an actor its shop, service flags and a replaceable AI, and keeps the shop window's
 * lifetime in one place. The definition's keywords create the window through the GUI port, and the
 * shop methods do nothing once its pointer is null. Entering a location refills the shelves and
 * then calls the script handler, unless a restore has just filled them. Trading needs windows on
 * both sides, the shop's and the customer's inventory.
 */
#include "actors/Npc.h"

#include <algorithm>
#include <cstring>

#include "actors/ActorAi.h"
#include "core/engine/GuiPort.h"
#include "core/math/Random.h"
#include "core/script/MethodRegistry.h"
#include "core/text/Parcon.h"
#include "platform/Ascii.h"

namespace {

ScriptClassMethods* npcMethods = nullptr;

constexpr float kNpcBoreFrequency = 3.5f;

} // namespace

Npc::Npc()
{
    typeMask |= kClassBit;
    boreFrequency = kNpcBoreFrequency;
    // Path searches of a character cover its whole location (an Actor searches 12 cells each way).
    pathSearchRadius = kWholeLocation;
    MakeOwnAi();
}

void Npc::MakeOwnAi()
{
    auto own = std::make_unique<ActorAi>();
    own->updateOutOfScreen = true;
    SetAi(std::move(own));
}

Npc::~Npc() { DeleteShopWindow(); }

void Npc::DeleteShopWindow()
{
    if (!shopWindow_) return;
    GuiWindow* window = shopWindow_;
    // Cleared before the GUI calls, so code reached from them that asks this Npc for its shop
    // finds none.
    shopWindow_ = nullptr;
    // A customer's inventory window links to the shop while they trade: the trade ends first,
    // so nothing keeps pointing at the window once it is deleted.
    ports::Gui().EndTrade(window);
    ports::Gui().DeleteShopWindow(window);
}

void Npc::Free()
{
    DeleteShopWindow();
    // A flag left set would make a reused Npc skip the first restock of its next shop.
    shelvesRestored_ = false;
    Actor::Free();
    // The Actor's Free deletes the AI: a freed Npc is as a new one, with its own AI again.
    MakeOwnAi();
}

std::unique_ptr<WorldObject> Npc::Clone() const
{
    auto copy = std::make_unique<Npc>();
    copy->CopyFrom(*this);
    return copy;
}

void Npc::CopyFrom(const WorldObject& other) { Actor::CopyFrom(other); }

bool Npc::ReadKeyword(ParconCursor& record)
{
    const char* key = record.List() ? record.List()->Name() : nullptr;
    if (!key) return Actor::ReadKeyword(record);
    if (platform::EqualNoCase(key, "shop")) {
        // The old window goes first, since the assignment below would otherwise lose the only
        // pointer to it here.
        DeleteShopWindow();
        shopWindow_ = ports::Gui().CreateShopWindow(this, record.List());
    } else if (platform::EqualNoCase(key, "repair")) {
        repair = record.NextInt() != 0;
    } else if (std::strcmp(key, "heal") == 0) {
        heal = record.NextInt() != 0;
    } else if (platform::EqualNoCase(key, "identify")) {
        identify = record.NextInt() != 0;
    } else if (std::strcmp(key, "evUpdateShop") == 0) {
        updateShopHandler.SetFunction(record.NextString());
        // Each restock calls the handler again, so it must outlast its first call.
        updateShopHandler.oneShot = false;
    } else {
        return Actor::ReadKeyword(record);
    }
    return true;
}

void Npc::OnLocationEnter()
{
    Actor::OnLocationEnter();
    if (!shopWindow_) return;
    // The flag covers one entering: after a restore the first visit keeps the shelves, the second
    // restocks them.
    if (shelvesRestored_) {
        shelvesRestored_ = false;
        return;
    }
    ports::Gui().RefillShop(shopWindow_);
    // Last: the scripts may do anything here, even remove this Npc (which waits while the engine
    // is busy).
    updateShopHandler.Call(NumberArgument(scriptId));
}

bool Npc::IsTalkable() const
{
    return Actor::IsTalkable() || HasTalkHistory() || shopWindow_ || repair || heal || identify;
}

GuiWindow* Npc::GetWindow(const char* name)
{
    // Does not fall back on the Actor's lookup: "inv" gives null here, so an Npc passed to
    // OpenTrade as the customer is refused.
    return name && platform::EqualNoCase(name, "shop") ? shopWindow_ : nullptr;
}

void Npc::AttachWindows()
{
    if (shopWindow_) ports::Gui().RegisterWindow(shopWindow_);
}

void Npc::DetachWindows()
{
    if (shopWindow_) ports::Gui().RemoveWindow(shopWindow_);
}

bool Npc::OpenTrade(Actor* customer)
{
    if (!shopWindow_ || !customer) return false;
    GuiWindow* inventory = customer->GetWindow("inv");
    if (!inventory) return false;
    GuiPort& gui = ports::Gui();
    gui.CloseDocked(0, 1);
    // The shop is shown before the inventory, so a refusal here leaves the inventory unopened and
    // no trade begun.
    if (!gui.ShowWindow(shopWindow_, true)) return false;
    gui.ShowWindow(inventory, true);
    gui.BeginTrade(shopWindow_, inventory, customer);
    return true;
}

int Npc::AddItemsToShop(const std::vector<std::string>& names, int minimum, int maximum)
{
    if (!shopWindow_ || names.empty()) return 0;
    const int low = std::clamp(minimum, 0, kMaxShopItemsPerCall);
    // Taking the larger bound before clamping keeps high from falling below low: 5 and 2 give 5
    // and 5, so exactly 5 items, while -3 and 400 give a draw between 0 and 256.
    const int high = std::clamp(std::max(maximum, minimum), 0, kMaxShopItemsPerCall);
    const int count = low == high ? low : RandomInt(low, high);
    if (count <= 0) return 0;
    ports::Gui().AddShopItemsByName(shopWindow_, names, count);
    return count;
}

void Npc::ClearShop()
{
    if (shopWindow_) ports::Gui().ClearShopItems(shopWindow_);
}

// ---------------------------------------------------------------- script methods

void Npc::RegisterScriptMethods(ScriptMethodRegistry& r)
{
    npcMethods = r.BeginClass();
    npcMethods->className = "Npc";
    npcMethods->base = Actor::ScriptMethods();
    ScriptMethodRegistry::SortClass(npcMethods);
}

void Npc::InstallScriptMethods() { ScriptMethodRegistry::SetRegistrar(ScriptClassId::Npc, RegisterScriptMethods); }

ScriptMethod* Npc::FindScriptMethod(const char* name)
{
    // The table is null until RegisterScriptMethods has run; lookups then go straight to the
    // Actor's.
    if (npcMethods)
        if (ScriptMethod* m = ScriptMethodRegistry::FindMethod(npcMethods, name)) return m;
    return Actor::FindScriptMethod(name);
}
