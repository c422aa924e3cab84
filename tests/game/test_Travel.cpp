// Travel between locations: the requests of scripts and teleports, the travel carried out in the
// next update with the hero moved over to the named point (a travel to the location active then
// does nothing), a location left behind unloaded by the second travel after it, and a loaded
// location gone to again without reading its file.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "GameFlowTestUtil.h"
#include "actors/Actor.h"
#include "core/script/EngineBusy.h"
#include "objects/ObjectRegistry.h"
#include "scene/BaseObject.h"
#include "scene/Teleport.h"

namespace {

using namespace gameflowtest;

class Travel : public GameWorld {
protected:
    TELEPORT* FirstTeleport(Location* location)
    {
        std::vector<BASE_OBJECT*> found;
        location->CollectDevObjects(BASE_OBJECT::kTeleport, found);
        return found.empty() ? nullptr : dynamic_cast<TELEPORT*>(found.front());
    }
    static ObjectRegistry* Registry(Location* location)
    {
        return dynamic_cast<ObjectRegistry*>(location->objects.get());
    }
};

TEST_F(Travel, ATravelGoesInTheNextUpdateToWhereTheHeroWasSentLast)
{
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> sent; // destination, arrival point
        const char* arrives;
        Vector3 at;
    };
    const Case cases[] = {
        {"no location", {{nullptr, "arrival"}}, kA, Vector3()},
        {"the active location, any case", {{"DATA\\Locations\\A\\a.TRN", "arrival"}}, kA, Vector3()},
        {"another location", {{kB, "arrival"}}, kB, kArrival},
        {"a later request takes its place", {{kB, "arrival"}, {kC, nullptr}}, kC, Vector3(-100.0f, 0.0f, -100.0f)},
    };
    for (const Case& c : cases) {
        game.Free();
        Location* a = game.CreateNewLocation(kA, 0, 0);
        auto owned = std::make_unique<Actor>();
        Actor* hero = owned.get();
        a->camera.targetId = Registry(a)->Add(std::move(owned));
        for (const auto& [destination, point] : c.sent) game.Travel().Request(destination, point, false);
        EXPECT_EQ(game.Active(), a) << c.what << ": nothing moves before the update";
        game.Update();
        EXPECT_EQ(Key(game.Active()), c.arrives) << c.what;
        EXPECT_EQ(Key(hero->GetLocation()), c.arrives) << c.what;
        if (game.Active() != a) {
            EXPECT_NEAR(hero->Position().x, c.at.x, 0.01f) << c.what;
            EXPECT_NEAR(hero->Position().z, c.at.z, 0.01f) << c.what;
        }
    }
}

TEST_F(Travel, ATravelToTheActiveLocationIsDecidedInItsTurn)
{
    // Asked while the engine is busy, behind a location request: a travel back to the location
    // active when it was asked goes, since another location is active when it runs.
    Location* a = game.CreateNewLocation(kA, 0, 0);
    {
        const EngineBusy hook;
        game.CreateNewLocation(kB, 0, 0);
        game.Travel().Request(kA, nullptr, false);
    }
    game.Update();
    EXPECT_EQ(game.Active(), a);
    // The other way round: the travel to b asked first, b loaded after it by a request of its
    // own, then a travel to b, which finds b active.
    {
        const EngineBusy hook;
        game.Travel().Request(kB, nullptr, false);
        game.CreateNewLocation(kC, 0, 0);
        game.Travel().Request(kC, nullptr, false);
    }
    game.Update();
    EXPECT_EQ(Key(game.Active()), kC);
}

TEST_F(Travel, ATeleportLeavesFromItsOwnLocation)
{
    // b's teleport leads back to a and stands away from the origin.
    game.CreateNewLocation(kB, 0, 0);
    TELEPORT* back = FirstTeleport(game.Active());
    ASSERT_NE(back, nullptr);
    back->SetDest(kA);
    const Vector3 backAt = back->GetPosition();
    Location* a = game.CreateNewLocation(kA, 0, 0);
    TELEPORT* teleport = FirstTeleport(a);
    ASSERT_NE(teleport, nullptr);
    struct Case {
        const char* what;
        bool aimed; // aimed at b (else: only b chosen as the trip's destination)
        bool quick;
        Vector3 at; // where the hero arrives in b
    };
    const Case cases[] = {
        {"aimed at b: at b's teleport aimed back", true, false, backAt},
        {"a quick trip finds no quick teleport aimed back", true, true, Vector3()},
        {"chosen in the teleport window: no way back named", false, false, Vector3()},
    };
    for (const Case& c : cases) {
        game.Travel().Request(kA, nullptr, false);
        game.Update();
        ASSERT_EQ(game.Active(), a) << c.what;
        auto owned = std::make_unique<Actor>();
        Actor* hero = owned.get();
        a->camera.targetId = Registry(a)->Add(std::move(owned));
        game.RequestTravelFromTeleport(teleport); // no destination chosen: nothing
        teleport->SetDest(c.aimed ? kB : nullptr);
        teleport->SetTravelDest(kB);
        teleport->quick = c.quick;
        game.RequestTravelFromTeleport(teleport);
        game.Update();
        ASSERT_EQ(Key(hero->GetLocation()), kB) << c.what;
        EXPECT_NEAR(hero->Position().x, c.at.x, 0.01f) << c.what;
        EXPECT_NEAR(hero->Position().z, c.at.z, 0.01f) << c.what;
        teleport->SetTravelDest(nullptr);
    }
}

TEST_F(Travel, TheHeroArrivesAtTheNamedPointInTheNextUpdate)
{
    Location* a = game.CreateNewLocation(kA, 0, 0);
    auto owned = std::make_unique<Actor>();
    Actor* hero = owned.get();
    const std::int32_t id = Registry(a)->Add(std::move(owned));
    a->camera.targetId = id;
    ASSERT_EQ(a->camera.GetTargetActor(), hero);

    game.Travel().Request(kB, "arrival", false);
    game.Update();
    Location* b = game.Active();
    ASSERT_NE(b, a);
    EXPECT_EQ(Key(b), kB);
    EXPECT_EQ(Registry(a)->Find(id, true, 0), nullptr); // taken out of a, not deleted
    EXPECT_EQ(hero->GetLocation(), b);
    EXPECT_NEAR(hero->Position().x, kArrival.x, 0.01f);
    EXPECT_NEAR(hero->Position().z, kArrival.z, 0.01f);
    EXPECT_EQ(a->camera.targetId, -1);
    // Still the hero there: it travels on with the next travel.
    EXPECT_EQ(b->camera.GetTargetActor(), hero);
    game.Travel().Request(kC, "arrival", false);
    game.Update();
    EXPECT_EQ(Key(hero->GetLocation()), kC);
}

TEST_F(Travel, ALocationLeftBehindGoesAtTheSecondTravelAndALoadedOneIsReused)
{
    Location* a = game.CreateNewLocation(kA, 0, 0);
    ASSERT_NE(a, nullptr);
    game.Travel().Request(kB, nullptr, false); // no hero: the location changes all the same
    game.Update();
    Location* b = game.Active();
    EXPECT_EQ(Key(b), kB);
    EXPECT_EQ(LoadedKeys(), std::string(kA) + " " + kB) << "a stays for one further travel";

    game.Travel().Request(kC, "no such point", false);
    game.Update();
    EXPECT_EQ(Key(game.Active()), kC);
    EXPECT_EQ(LoadedKeys(), std::string(kB) + " " + kC) << "a is unloaded at the second travel";

    game.Travel().Request(kB, nullptr, false);
    game.Update();
    EXPECT_EQ(game.Active(), b) << "b was still loaded: gone to again, not read again";
    EXPECT_EQ(LoadedKeys(), std::string(kB) + " " + kC);

    game.Travel().Request(kB, nullptr, false); // already there: nothing, not even ageing
    game.Update();
    EXPECT_EQ(game.Active(), b);
    EXPECT_EQ(LoadedKeys(), std::string(kB) + " " + kC);

    // Arrived at again, b counts from the start: it stays for one further travel.
    game.Travel().Request(kC, nullptr, false);
    game.Update();
    EXPECT_EQ(LoadedKeys(), std::string(kB) + " " + kC);
    game.Travel().Request(kA, nullptr, false);
    game.Update();
    EXPECT_EQ(LoadedKeys(), std::string(kA) + " " + kC);
}

TEST_F(Travel, APersistentLocationIsNeverUnloaded)
{
    Location* a = game.CreateNewLocation(kA, 0, 0);
    a->persistent = true;
    for (const char* key : {kB, kC, kB, kC}) {
        game.Travel().Request(key, nullptr, false);
        game.Update();
    }
    EXPECT_EQ(LoadedKeys(), std::string(kA) + " " + kB + " " + kC);
}

} // namespace
