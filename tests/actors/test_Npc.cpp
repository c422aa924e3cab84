// Npc: the definition keywords, talkability, the shop through the GUI's shop window (a fake GUI
// that keeps the windows, their items, registrations and trade links as state), trades, the
// script counts and their bound, deleting a shop a trade still uses, the location refill and the
// script method table; the Npc's own AI, which answers blows, walks its path also out of view and
// keeps the walking path of a location file.
#include <gtest/gtest.h>

#include "ActorTestUtil.h"
#include "AiTestUtil.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "actors/ActorAi.h"
#include "actors/ActorsSubsystem.h"
#include "actors/Npc.h"
#include "core/engine/GameFlowPort.h"
#include "core/engine/GuiPort.h"
#include "core/script/MethodRegistry.h"
#include "core/text/Parcon.h"
#include "location/GameObjectFacts.h"
#include "location/WalkingPath.h"
#include "objects/GameObjectFactory.h"
#include "objects/ObjectRegistry.h"

namespace {

// One window of the fake GUI. Shops accept the item names of their "(accepts ...)" list and
// restock from their "(rule ...)" list.
struct FakeShop {
    // Set for shop windows only; an inventory made by NewInventory has no owner.
    Object* owner = nullptr;
    // accepts is asked only when scripts add items by name. A refill copies rules into items
    // without that check.
    std::vector<std::string> accepts, rules, items;
    // A deleted window is only marked and stays allocated, so tests and the search for stale links
    // can still read it.
    bool registered = false, open = false, deleted = false;
    FakeShop* partner = nullptr; // an inventory window's trading partner
    // Set on both sides of a trade, while partner is set on the inventory alone. Ending a trade
    // has to clear both.
    FakeShop* linked = nullptr;
    Object* customer = nullptr;
    int refills = 0, madeAndDeleted = 0;
};

// Entry 0 is the list's own name, so the values start at 1. Entries that are not text are skipped,
// and a null list gives an empty result.
std::vector<std::string> Strings(const ParconNode* list)
{
    std::vector<std::string> out;
    for (std::size_t i = 1; list && i < list->Count(); ++i)
        if (const char* t = list->At(i)->Text()) out.push_back(t);
    return out;
}

// Stands in for the GUI by passing its own FakeShop records off as windows. It owns every window
// until it is destroyed, so it must outlive the Npcs, which delete their shops through it.
class FakeShopGui : public GuiPort {
public:
    ~FakeShopGui() override
    {
        for (FakeShop* w : windows) delete w;
    }
    // Of only undoes the cast of As. No real GuiWindow exists behind the pointer, so nothing but
    // this fake may look into it.
    static FakeShop* Of(GuiWindow* w) { return reinterpret_cast<FakeShop*>(w); }
    static GuiWindow* As(FakeShop* w) { return reinterpret_cast<GuiWindow*>(w); }
    FakeShop* NewInventory()
    {
        windows.push_back(new FakeShop);
        return windows.back();
    }

    GuiWindow* CreateShopWindow(Object* owner, const ParconNode* definition) override
    {
        auto* w = NewInventory();
        w->owner = owner;
        // A null definition skips the loop and gives an empty shop. Strings assigns rather than
        // appends, so of two "accepts" lists the later one counts.
        for (std::size_t i = 1; definition && i < definition->Count(); ++i) {
            const ParconNode* n = definition->At(i);
            if (!n->IsList() || !n->Name()) continue;
            if (std::strcmp(n->Name(), "accepts") == 0) w->accepts = Strings(n);
            if (std::strcmp(n->Name(), "rule") == 0) w->rules = Strings(n);
        }
        return As(w);
    }
    void DeleteShopWindow(GuiWindow* window) override
    {
        FakeShop* w = Of(window);
        // Any inventory still trading with it would keep a pointer to a deleted window.
        for (FakeShop* other : windows)
            if (!other->deleted && (other->partner == w || other->linked == w)) ++danglingLinks;
        w->registered = w->open = false;
        w->deleted = true;
        ++deletedWindows;
    }
    void RegisterWindow(GuiWindow* window) override { Of(window)->registered = true; }
    void RemoveWindow(GuiWindow* window) override { Of(window)->registered = Of(window)->open = false; }
    bool ShowWindow(GuiWindow* window, bool show) override
    {
        // Hiding fails under these conditions as well, since show is not looked at before the
        // return.
        if (refuseToOpen || Of(window)->deleted) return false;
        Of(window)->open = show;
        return true;
    }
    void RefillShop(GuiWindow* shop) override
    {
        FakeShop* w = Of(shop);
        // The items are replaced and not added to, which is how a refill drops whatever scripts
        // had put in.
        w->items = w->rules;
        ++w->refills;
    }
    int AddShopItemsByName(GuiWindow* shop, const std::vector<std::string>& names, int count) override
    {
        FakeShop* w = Of(shop);
        int placed = 0;
        for (int i = 0; i < count; ++i) {
            // Takes the names in turn: a count of 3 with a and b asks for a, b, a. The list must
            // not be empty when count is above 0, because the remainder by 0 is undefined.
            const std::string& name = names[static_cast<std::size_t>(i) % names.size()];
            if (std::find(w->accepts.begin(), w->accepts.end(), name) != w->accepts.end()) {
                w->items.push_back(name);
                ++placed;
            } else {
                ++w->madeAndDeleted;
            }
        }
        // The number that found a place, which can be lower than count. Npc::AddItemsToShop
        // reports the number drawn instead.
        return placed;
    }
    void ClearShopItems(GuiWindow* shop) override { Of(shop)->items.clear(); }
    void CloseDocked(int sides, int mode) override { docked.emplace_back(sides, mode); }
    void ShowActorList(const char* window, Object* actor, Object* user) override
    {
        listed.push_back({window ? window : "", actor, user});
    }
    void BeginTrade(GuiWindow* shop, GuiWindow* inventory, Object* customer) override
    {
        Of(inventory)->partner = Of(shop);
        Of(shop)->customer = customer;
        Of(shop)->linked = Of(inventory);
        Of(inventory)->linked = Of(shop);
    }
    void EndTrade(GuiWindow* shop) override
    {
        FakeShop* w = Of(shop);
        // Goes through all windows, so an inventory loses its link even if the shop no longer
        // points back to it. Only the shop is closed; the inventory stays open.
        for (FakeShop* other : windows)
            if (other->partner == w || other->linked == w) other->partner = other->linked = nullptr;
        w->customer = nullptr;
        w->linked = nullptr;
        w->open = false;
    }

    std::vector<FakeShop*> windows;
    std::vector<std::pair<int, int>> docked;
    struct Listed {
        std::string window;
        Object* actor;
        Object* user;
    };
    std::vector<Listed> listed; // actor lists opened
    bool refuseToOpen = false;
    int deletedWindows = 0;
    int danglingLinks = 0;
};

// Sets the port for its own lifetime and leaves none behind. Copying is barred, since the end of a
// copy would take the port away too early.
class ScopedGui {
public:
    explicit ScopedGui(GuiPort* port) { ports::SetGuiPort(port); }
    ~ScopedGui() { ports::SetGuiPort(nullptr); }
    ScopedGui(const ScopedGui&) = delete;
    ScopedGui& operator=(const ScopedGui&) = delete;
};

// A customer with an inventory window (the hero's side of a trade).
class Shopper : public Actor {
public:
    GuiWindow* GetWindow(const char* name) override
    {
        // Compares the exact letter case and answers to "inv" alone. With inventory left null, the
        // customer counts as one who cannot trade.
        return name && std::strcmp(name, "inv") == 0 ? inventory : nullptr;
    }
    GuiWindow* inventory = nullptr;
};

class NpcTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(game.written) << game.error; }
    Npc& Load(const std::vector<std::string>& rows)
    {
        // Each call writes the same file again, so a later reload of an earlier Npc reads the
        // newest rows. The Npcs are held by pointer, so returned references survive the growth of
        // the vector.
        game.WriteActor("data\\actors\\n.npc", rows);
        npcs.push_back(std::make_unique<Npc>());
        npcs.back()->Load("data\\actors\\n.npc", false);
        return *npcs.back();
    }
    FakeShop* Shop(Npc& npc) { return FakeShopGui::Of(npc.ShopWindow()); }

    // The order of these members matters. They are destroyed from last to first: the Npcs delete
    // their shops while the port is still set, then the port is cleared, and only then does the
    // GUI free its windows.
    actortest::ActorGameDir game;
    FakeShopGui gui;
    ScopedGui scoped{&gui};
    std::vector<std::unique_ptr<Npc>> npcs;
};

} // namespace

TEST_F(NpcTest, ANewNpcDiffersFromAnActorWhereItShould)
{
    Npc n;
    EXPECT_STREQ(n.GetClassName(), "Npc");
    EXPECT_EQ(n.GetClassBit(), 0x800u);
    EXPECT_TRUE(n.typeMask & 0x800u);
    EXPECT_TRUE(n.typeMask & Actor::kClassBit);
    EXPECT_FLOAT_EQ(n.boreFrequency, 3.5f);
    EXPECT_EQ(n.pathSearchRadius, 1024);
    EXPECT_EQ(n.ShopWindow(), nullptr);
    EXPECT_FALSE(n.repair || n.heal || n.identify);
    EXPECT_FALSE(n.updateShopHandler.HasFunction());
}

TEST_F(NpcTest, KeywordsAndTheirLetterCase)
{
    // repair and identify are matched in any letter case, while heal and evUpdateShop must be
    // written exactly. Any number but 0 switches a service on, as the 2 and the 7 show.
    const struct {
        const char* row;
        bool repair, heal, identify;
    } cases[] = {
        {"(repair 1)", true, false, false},   {"(REPAIR 2)", true, false, false}, {"(repair 0)", false, false, false},
        {"(heal 1)", false, true, false},     {"(Heal 1)", false, false, false},  {"(identify 1)", false, false, true},
        {"(IdEnTiFy 7)", false, false, true},
    };
    for (const auto& c : cases) {
        Npc& n = Load({c.row});
        EXPECT_EQ(n.repair, c.repair) << c.row;
        EXPECT_EQ(n.heal, c.heal) << c.row;
        EXPECT_EQ(n.identify, c.identify) << c.row;
    }
    Npc& handler = Load({"(evUpdateShop \"OnShop\")"});
    ASSERT_TRUE(handler.updateShopHandler.HasFunction());
    EXPECT_STREQ(handler.updateShopHandler.Function(), "OnShop");
    EXPECT_FALSE(handler.updateShopHandler.oneShot);
    EXPECT_FALSE(Load({"(EvUpdateShop \"OnShop\")"}).updateShopHandler.HasFunction());
}

TEST_F(NpcTest, AShopKeywordMakesTheWindowFromItsListAndASecondReplacesIt)
{
    // Both spellings of the keyword are taken. The second row makes a new window from its own
    // list, so nothing of a.item remains.
    Npc& n = Load({"(SHOP (accepts \"a.item\") (rule \"a.item\"))", "(shop (accepts \"b.item\"))"});
    ASSERT_NE(n.ShopWindow(), nullptr);
    EXPECT_EQ(Shop(n)->accepts, std::vector<std::string>{"b.item"});
    EXPECT_EQ(Shop(n)->owner, &n);
    EXPECT_EQ(gui.deletedWindows, 1); // the first window went
    EXPECT_EQ(n.GetWindow("shop"), n.ShopWindow());
    EXPECT_EQ(n.GetWindow("ShOp"), n.ShopWindow());
    EXPECT_EQ(n.GetWindow("inventory"), nullptr);
    EXPECT_EQ(n.GetWindow(nullptr), nullptr);
}

TEST_F(NpcTest, WithoutAGuiThereIsNoShop)
{
    // Taken away before the load, because the shop window is made while its row is read.
    ports::SetGuiPort(nullptr);
    Npc& n = Load({"(shop (accepts \"a.item\"))"});
    EXPECT_EQ(n.ShopWindow(), nullptr);
    EXPECT_FALSE(n.IsTalkable());
    EXPECT_EQ(n.AddItemsToShop({"a.item"}, 1, 1), 0);
    ports::SetGuiPort(&gui);
}

TEST_F(NpcTest, TalkableWithAServiceOrSomethingToSay)
{
    const struct {
        std::vector<std::string> rows;
        // Either something to say or one service is enough. A shop row without any content counts,
        // and services set to 0 do not.
        bool topics, talkable;
    } cases[] = {
        {{}, false, false},
        {{}, true, true},
        {{"(heal 1)"}, false, true},
        {{"(repair 1)"}, false, true},
        {{"(identify 1)"}, false, true},
        {{"(shop)"}, false, true},
        {{"(heal 0)", "(repair 0)"}, false, false},
    };
    for (const auto& c : cases) {
        Npc& n = Load(c.rows);
        n.hasTalkTopics = c.topics;
        EXPECT_EQ(n.IsTalkable(), c.talkable) << (c.rows.empty() ? "" : c.rows[0]);
    }
}

TEST_F(NpcTest, TalkingToAHealerOpensItsActorList)
{
    Npc& healer = Load({"(heal 1)"});
    Actor user;
    EXPECT_TRUE(healer.Interact(user, true));
    ASSERT_EQ(gui.listed.size(), 1u);
    EXPECT_EQ(gui.listed[0].window, "actor_list");
    EXPECT_EQ(gui.listed[0].actor, &healer);
    EXPECT_EQ(gui.listed[0].user, &user);
    Npc& nobody = Load({});
    nobody.Interact(user, true);
    EXPECT_EQ(gui.listed.size(), 1u); // nothing to offer, nothing to say: no list
}

// A quest giver whose news is told stays someone to talk to: his dialogs read or his quest under
// way, a click on him opens his list.
TEST_F(NpcTest, DialogsReadOrAQuestUnderWayKeepHimTalkable)
{
    // Hands the Npc whatever counts the test has set, so each case decides what its quests and
    // dialogs look like.
    struct Topics : GameFlowPort {
        TalkTopics topics;
        TalkTopics CollectTalkTopics(const char*, const char*) override { return topics; }
    } flow;
    // flow lives on this test's stack, so the port has to be cleared before the test returns or it
    // would point at a dead object.
    ports::SetGameFlowPort(&flow);
    const struct {
        int readDialogs, currentQuests, doneQuests;
        bool talkable;
    } cases[] = {
        {0, 0, 0, false},
        {1, 0, 0, true},
        {0, 1, 0, true},
        {0, 0, 1, false}, // a quest done and told is no reason to talk
    };
    Actor user;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.readDialogs << " read, " << c.currentQuests << " under way");
        flow.topics = {};
        flow.topics.readDialogs = c.readDialogs;
        flow.topics.currentQuests = c.currentQuests;
        flow.topics.doneQuests = c.doneQuests;
        Npc& giver = Load({});
        gui.listed.clear();
        // True even for the case with nothing to offer, so the return value does not tell whether
        // a list opened; the count of lists does.
        EXPECT_TRUE(giver.Interact(user, true));
        // The flag stays false in all four cases, so IsTalkable has to take the read dialogs and
        // the current quests into account besides it.
        EXPECT_FALSE(giver.hasTalkTopics);
        EXPECT_EQ(giver.IsTalkable(), c.talkable);
        EXPECT_EQ(gui.listed.size(), c.talkable ? 1u : 0u);
    }
    ports::SetGameFlowPort(nullptr);
}

TEST_F(NpcTest, OpenTradeNeedsAShopACustomerAndItsInventory)
{
    Npc& bare = Load({});
    Shopper hero;
    FakeShop* inventory = gui.NewInventory();
    hero.inventory = FakeShopGui::As(inventory);
    EXPECT_FALSE(bare.OpenTrade(&hero)); // no shop

    Npc& n = Load({"(shop (accepts \"a.item\"))"});
    EXPECT_FALSE(n.OpenTrade(nullptr));
    Actor enemy; // no inventory window: only the hero trades
    EXPECT_FALSE(n.OpenTrade(&enemy));
    EXPECT_FALSE(Shop(n)->open);
    // The refusals come before any change to the GUI: no docked window was closed and the shop was
    // not opened.
    EXPECT_TRUE(gui.docked.empty());

    gui.refuseToOpen = true;
    EXPECT_FALSE(n.OpenTrade(&hero));
    // A shop window that will not open must leave no trade link, or the inventory would be trading
    // with a shop nobody sees.
    EXPECT_EQ(inventory->partner, nullptr);
    gui.refuseToOpen = false;

    ASSERT_TRUE(n.OpenTrade(&hero));
    EXPECT_TRUE(Shop(n)->open);
    EXPECT_TRUE(inventory->open);
    EXPECT_EQ(inventory->partner, Shop(n));
    EXPECT_EQ(Shop(n)->customer, &hero);
    EXPECT_EQ(Shop(n)->linked, inventory);
    ASSERT_FALSE(gui.docked.empty());
    EXPECT_EQ(gui.docked.back(), std::make_pair(0, 1));
}

TEST_F(NpcTest, ScriptCountsAreDrawnBetweenTheBoundsAndKeptWithinTheLimit)
{
    Npc& n = Load({"(shop (accepts \"a.item\" \"b.item\"))"});
    const std::vector<std::string> names{"a.item", "b.item"};
    // Negative bounds are raised to 0, so -5 to 2 draws 0 to 2. In the last case the maximum is
    // the largest int, where adding 1 to it in int would overflow; the limit must hold there too.
    const struct {
        int minimum, maximum, low, high;
    } cases[] = {
        {3, 1, 3, 3}, // a maximum below the minimum is the minimum
        {2, 2, 2, 2},
        {0, 0, 0, 0},
        {-5, -1, 0, 0},
        {-5, 2, 0, 2},
        {1, 4, 1, 4},
        {1000000, 1000000, Npc::kMaxShopItemsPerCall, Npc::kMaxShopItemsPerCall},
        {0, 2147483647, 0, Npc::kMaxShopItemsPerCall},
    };
    for (const auto& c : cases) {
        // The count is drawn at random, so several rounds give a wrong bound more chances to show.
        for (int round = 0; round < 8; ++round) {
            // Emptied each round, so that the number of items can be compared with this draw
            // alone. Both names are accepted, so every item drawn is also placed.
            n.ClearShop();
            const int drawn = n.AddItemsToShop(names, c.minimum, c.maximum);
            EXPECT_GE(drawn, c.low) << c.minimum << " " << c.maximum;
            EXPECT_LE(drawn, c.high) << c.minimum << " " << c.maximum;
            EXPECT_EQ(static_cast<int>(Shop(n)->items.size()), drawn);
        }
    }
    n.ClearShop();
    // Has to return before the GUI is asked, since the fake cannot take turns through an empty
    // list.
    EXPECT_EQ(n.AddItemsToShop({}, 3, 5), 0);
    EXPECT_TRUE(Shop(n)->items.empty());
    // Names no place takes: the items are made and deleted, the shop stays empty.
    EXPECT_EQ(n.AddItemsToShop({"c.item"}, 2, 2), 2);
    EXPECT_TRUE(Shop(n)->items.empty());
    EXPECT_EQ(Shop(n)->madeAndDeleted, 2);
    Npc& bare = Load({});
    EXPECT_EQ(bare.AddItemsToShop(names, 3, 3), 0);
    // Has no check of its own: without a shop the call must simply do nothing.
    bare.ClearShop();
}

TEST_F(NpcTest, FreeEndsATradeBeforeItDeletesTheShop)
{
    Npc& n = Load({"(shop (accepts \"a.item\"))"});
    Shopper hero;
    FakeShop* inventory = gui.NewInventory();
    hero.inventory = FakeShopGui::As(inventory);
    ASSERT_TRUE(n.OpenTrade(&hero));
    n.Free();
    EXPECT_EQ(n.ShopWindow(), nullptr);
    EXPECT_EQ(gui.deletedWindows, 1);
    // A link still set when the window was deleted would have been counted here, so 0 proves that
    // the trade ended first.
    EXPECT_EQ(gui.danglingLinks, 0);
    EXPECT_EQ(inventory->partner, nullptr);
    EXPECT_EQ(inventory->linked, nullptr);
    n.Free(); // twice: nothing left to delete
    EXPECT_EQ(gui.deletedWindows, 1);

    // Reloading (which frees first) and destroying do the same.
    Npc& again = Load({"(shop (accepts \"a.item\"))"});
    ASSERT_TRUE(again.OpenTrade(&hero));
    again.Load("data\\actors\\n.npc", false);
    EXPECT_EQ(gui.danglingLinks, 0);
    ASSERT_TRUE(again.OpenTrade(&hero));
    // Destroys the Npcs, so n and again may not be used after this line.
    npcs.clear();
    EXPECT_EQ(gui.danglingLinks, 0);
    // One from Free, one from the reload, which frees the old shop, and one from the destruction.
    // The first Npc had no shop left to add a fourth.
    EXPECT_EQ(gui.deletedWindows, 3);
}

TEST_F(NpcTest, LeavingAndEnteringDetachesAttachesAndRestocks)
{
    Npc& n = Load({"(shop (accepts \"a.item\" \"b.item\") (rule \"a.item\"))"});
    n.OnLocationEnter();
    EXPECT_TRUE(Shop(n)->registered);
    EXPECT_EQ(Shop(n)->items, std::vector<std::string>{"a.item"});
    n.AddItemsToShop({"b.item"}, 2, 2);
    // One item from the rule and two from the script.
    EXPECT_EQ(Shop(n)->items.size(), 3u);
    n.OnLocationLeave();
    EXPECT_FALSE(Shop(n)->registered);
    n.OnLocationEnter();
    EXPECT_TRUE(Shop(n)->registered);
    // What the scripts added is gone; the shop's own rules ran again.
    EXPECT_EQ(Shop(n)->items, std::vector<std::string>{"a.item"});
    // One refill for each entering; leaving does not restock.
    EXPECT_EQ(Shop(n)->refills, 2);
}

TEST_F(NpcTest, ShelvesRestoredFromARecordStandOnTheNextEnteringOnly)
{
    // A record with shelves (bare ones here) replaces what the shop held and keeps it through the
    // entering that follows the restore; the entering after that restocks. A record without
    // shelves (an actor's, as saves made before shelves were kept have) leaves the restock to the
    // entering, and so does an Npc freed and loaded again after its restore.
    const struct {
        const char* name;
        bool withShelves, reload;
        // Counted from after the restore: 0 means that the first entering kept the shelves as they
        // were.
        int refillsAfterFirstEntering;
    } cases[] = {{"shelves", true, false, 0}, {"no shelves", false, false, 1}, {"reloaded", true, true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Npc& n = Load({"(shop (accepts \"a.item\") (rule \"a.item\"))"});
        n.OnLocationEnter();
        n.AddItemsToShop({"a.item"}, 2, 2);
        ASSERT_EQ(Shop(n)->items.size(), 3u);
        std::unique_ptr<GameObjectState> record = n.CreateStateRecord();
        auto* saved = dynamic_cast<NpcState*>(record.get());
        ASSERT_NE(saved, nullptr);
        n.SaveState(*saved);
        EXPECT_TRUE(saved->hasShop);
        ActorState actorOnly;
        // The qualified call goes past the Npc's own override, which yields a record without any
        // shelves.
        n.Actor::SaveState(actorOnly);
        n.RestoreState(c.withShelves ? static_cast<const GameObjectState&>(*saved) : actorOnly);
        if (c.reload) n.Load("data\\actors\\n.npc", false);
        // Read after the reload, because a new window starts its count at 0 again.
        const int refills = Shop(n)->refills;
        EXPECT_EQ(Shop(n)->items.size(), c.withShelves ? 0u : 3u); // the record's bare shelves, or a new shop
        n.OnLocationLeave();
        n.OnLocationEnter();
        EXPECT_EQ(Shop(n)->refills - refills, c.refillsAfterFirstEntering);
        n.OnLocationLeave();
        n.OnLocationEnter();
        // The shelves are protected for one entering only, so in each case the second one adds
        // exactly one refill.
        EXPECT_EQ(Shop(n)->refills - refills, c.refillsAfterFirstEntering + 1);
    }
}

TEST_F(NpcTest, CopiesKeepTheirOwnShop)
{
    Npc& n = Load({"(shop)", "(heal 1)", "(walkSpeed 70)"});
    std::unique_ptr<WorldObject> copy = n.Clone();
    auto* c = dynamic_cast<Npc*>(copy.get());
    ASSERT_NE(c, nullptr);
    // The copy takes over the actor's values, such as the walking speed, but neither the shop
    // window nor the services. Two Npcs sharing one window would both delete it.
    EXPECT_FLOAT_EQ(c->walkSpeed, 70.0f);
    EXPECT_EQ(c->ShopWindow(), nullptr);
    EXPECT_FALSE(c->heal);
}

TEST_F(NpcTest, TheFactoryMakesNpcsAndTheirMethodsFallBackToTheActors)
{
    ActorsSubsystem subsystem;
    scriptMethods.RegisterAll();
    game.WriteActor("data\\actors\\m.npc", {"(heal 1)"});
    ObjectRegistry registry(nullptr);
    // Declared after the registry, so the object is destroyed before it.
    std::unique_ptr<GameObject> made;
    CreateGameObject(registry, "data\\actors\\m.npc", nullptr, false, &made);
    auto* n = dynamic_cast<Npc*>(made.get());
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->heal);
    Actor plain;
    for (const char* name : {"walk", "hp", "actHpMax", "removeItem"}) {
        ScriptMethod* m = n->FindScriptMethod(name);
        ASSERT_NE(m, nullptr) << name;
        // Compares pointers: the Npc must find the very entry of the actor's table and not one of
        // its own under the same name.
        EXPECT_EQ(m, plain.FindScriptMethod(name)) << name;
    }
    EXPECT_EQ(n->FindScriptMethod("noSuchMethod"), nullptr);
    // The table is global, so it is emptied for the tests that follow.
    scriptMethods.Clear();
}

// ---------------------------------------------------------------- the Npc's own AI

namespace {

class NpcAiTest : public aitest::AiLocationFixture {
protected:
    // The state list of that name in an object's state text, parsed into parser.
    const ParconNode* StateList(const std::string& text, const char* name)
    {
        // The returned node belongs to parser and is of use only until the next text is parsed
        // into it.
        if (!parser.ParseMemory(text.data(), text.size(), "state")) return nullptr;
        // Starts behind the name in entry 0 and ends when At returns null past the last entry.
        for (std::size_t i = 1; const ParconNode* list = parser.Root()->At(i); ++i)
            if (list->Name() && std::strcmp(list->Name(), name) == 0) return list;
        return nullptr;
    }
    // An actor of the hero's class, listed in the sectors with that class.
    Actor& Hero(const Vector3& at)
    {
        Actor& hero = Spawn(at);
        hero.typeMask |= kTypeHero;
        hero.LinkToSectors();
        return hero;
    }
    Parcon parser;
};

TEST_F(NpcAiTest, AnNpcHasAnAiOfItsOwnThatAttacksNobodyByItself)
{
    Npc made;
    ASSERT_NE(made.ai, nullptr);
    EXPECT_EQ(made.ai->owner, &made);
    EXPECT_TRUE(made.ai->updateOutOfScreen);
    EXPECT_EQ(made.ai->enemyClasses, 0u);

    Npc& npc = Spawn<Npc>(Vector3(-40, 0, -40));
    ASSERT_NE(npc.ai, nullptr); // loading kept one
    EXPECT_EQ(npc.ai->owner, &npc);
    EXPECT_TRUE(npc.ai->updateOutOfScreen);
    Actor& hero = Hero(Vector3(-20, 0, -40));
    // The hero stands only 20 away, but with no enemy classes the AI looks for nobody, and -1
    // means no target.
    npc.ai->Think(0.5f);
    EXPECT_EQ(npc.goTarget.objectId, -1);
    // A blow makes it turn on the attacker.
    npc.TakeDamage(5.0f, nullptr, &hero, 0, 0.0f, false);
    EXPECT_TRUE(npc.ai->provoked);
    EXPECT_EQ(npc.goTarget.objectId, hero.scriptId);
    // Loading again leaves a new AI of its own.
    npc.ai->enemyClasses = kTypeHero;
    // A copy of the path, as Load resets the Npc that holds the original.
    const std::string file = npc.FilePath();
    npc.Load(file.c_str(), false);
    ASSERT_NE(npc.ai, nullptr);
    EXPECT_EQ(npc.ai->enemyClasses, 0u);
    EXPECT_TRUE(npc.ai->updateOutOfScreen);
}

TEST_F(NpcAiTest, AnAiKeywordReplacesTheNpcsOwnAi)
{
    const std::vector<DefinitionRow> rows = {{"enemy", {"HERO"}}, {"hearDist", {"150"}}};
    Npc& guard = Spawn<Npc>(Vector3(-40, 0, -40), &rows);
    ASSERT_NE(guard.ai, nullptr);
    EXPECT_EQ(guard.ai->owner, &guard);
    EXPECT_EQ(guard.ai->enemyClasses, static_cast<std::uint32_t>(kTypeHero));
    EXPECT_FLOAT_EQ(guard.ai->hearDist, 150.0f);
    EXPECT_FALSE(guard.ai->updateOutOfScreen); // the file's value
    const Actor& hero = Hero(Vector3(-20, 0, -40));
    // Without a blow first: the hero is 20 away, well within the 150 of the file, and of the class
    // it names as enemy.
    guard.ai->Think(0.5f);
    EXPECT_EQ(guard.goTarget.objectId, hero.scriptId);
}

TEST_F(NpcAiTest, AnNpcWalksItsPathAlsoOutOfView)
{
    struct Case {
        const char* name;
        bool npc;
        float hiddenTime;
        bool walks;
    };
    // clang-format off
    const Case cases[] = {
        {"npc in view",             true,  0.0f,  true},
        {"npc out of view long",    true,  60.0f, true},
        {"actor in view",           false, 0.0f,  true},
        {"actor out of view long",  false, 60.0f, false},
    };
    // clang-format on
    float z = -80.0f;
    for (const Case& c : cases) {
        Actor& walker = c.npc ? static_cast<Actor&>(Spawn<Npc>(Vector3(-80, 0, z))) : Spawn(Vector3(-80, 0, z));
        // A plain actor starts without an AI, so it gets one here. Its updateOutOfScreen stays as
        // made, which is the difference the hidden cases show.
        if (!c.npc) walker.SetAi(std::make_unique<ActorAi>());
        WalkingPath* path = walker.ai->EditWalkingPath();
        path->InsertNewPoint(Vector3(-20, 0, z), Vector3(1, 0, 0), -1);
        walker.hiddenTime = c.hiddenTime;
        // One step of thinking is enough to set off along the path. The actor hidden for 60
        // seconds must not even start.
        walker.ai->Think(0.5f);
        EXPECT_EQ((walker.state & action::kWalk) != 0, c.walks) << c.name;
        if (c.walks) {
            EXPECT_FLOAT_EQ(walker.destination.x, -20.0f) << c.name;
        }
        // Puts each walker on a line of its own, at -80, -40, 0 and 40, so that none stands in the
        // way of another.
        z += 40.0f;
    }
}

TEST_F(NpcAiTest, TheWalkingPathOfTheLocationFileReachesAnNpcWithoutAnAiKeyword)
{
    Npc& source = Spawn<Npc>(Vector3(-60, 0, -60));
    WalkingPath* path = source.ai->EditWalkingPath();
    path->InsertNewPoint(Vector3(-20, 0, -60), Vector3(0, 0, 1), -1);
    path->InsertNewPoint(Vector3(-20, 0, -20), Vector3(1, 0, 0), -1);
    std::string text;
    source.WriteState(text);
    // Only the "ai" list is taken from the written state, as that is where the path is kept.
    const ParconNode* list = StateList(text, "ai");
    ASSERT_NE(list, nullptr) << text;
    Npc& npc = Spawn<Npc>(Vector3(40, 0, 40));
    ParconCursor record(list, 0);
    EXPECT_TRUE(npc.ReadStateKeyword(record));
    ASSERT_NE(npc.ai->GetWalkingPath(), nullptr);
    EXPECT_EQ(npc.ai->GetWalkingPath()->PointCount(), 2);
    // A plain actor without an AI has nowhere to keep it.
    Actor& plain = Spawn(Vector3(40, 0, -40));
    ParconCursor again(list, 0);
    // The keyword counts as read even though there is no AI to take the path, and reading it must
    // not create one.
    EXPECT_TRUE(plain.ReadStateKeyword(again));
    EXPECT_EQ(plain.ai, nullptr);
}

} // namespace
