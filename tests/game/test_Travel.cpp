// Travel between locations: the requests of scripts and teleports, the travel carried out in the
// next update with the hero moved over to the named point, a location left behind unloaded by the
// second travel after it, and a loaded location gone to again without reading its file.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "GameFlowTestUtil.h"
#include "actors/Actor.h"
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

TEST_F(Travel, ScriptRequestsAreKeptForTheNextUpdate)
{
    Location* a = game.CreateNewLocation(kA, 0, 0);
    ASSERT_EQ(game.Active(), a);
    struct Case {
        const char* what;
        const char* key;
        const char* position;
        bool quick;
        bool kept;
    };
    const Case cases[] = {
        {"no location", nullptr, "arrival", false, false},
        {"the active location, any case", "DATA\\Locations\\A\\a.TRN", "arrival", false, false},
        {"another location", kB, "arrival", true, true},
        {"a later request replaces it", kC, nullptr, false, true},
    };
    std::optional<std::string> destination, position;
    bool quick = false;
    for (const Case& c : cases) {
        game.RequestTravel(c.key, c.position, c.quick);
        if (c.kept) {
            destination = c.key;
            position = c.position ? std::optional<std::string>(c.position) : std::nullopt;
            quick = c.quick;
        }
        EXPECT_EQ(game.TravelDestination(), destination) << c.what;
        EXPECT_EQ(game.ArrivalPositionName(), position) << c.what;
        EXPECT_FALSE(game.DepartureLocation()) << c.what;
        EXPECT_EQ(game.TravelQuick(), quick) << c.what;
    }
    EXPECT_EQ(game.Active(), a); // nothing moves before the update
}

TEST_F(Travel, ATeleportLeavesFromItsOwnLocation)
{
    Location* a = game.CreateNewLocation(kA, 0, 0);
    TELEPORT* teleport = FirstTeleport(a);
    ASSERT_NE(teleport, nullptr);

    game.RequestTravelFromTeleport(teleport); // no destination chosen: nothing
    EXPECT_FALSE(game.TravelDestination());

    game.RequestTravel(kC, "arrival", false);
    teleport->SetTravelDest(kB); // chosen in the teleport window: no way back named
    teleport->quick = true;
    game.RequestTravelFromTeleport(teleport);
    EXPECT_EQ(game.TravelDestination(), std::optional<std::string>(kB));
    EXPECT_FALSE(game.ArrivalPositionName());
    EXPECT_FALSE(game.DepartureLocation());
    EXPECT_TRUE(game.TravelQuick());

    teleport->SetDest(kB); // a teleport aimed at b arrives at b's teleport aimed back at a
    teleport->quick = false;
    game.RequestTravelFromTeleport(teleport);
    EXPECT_EQ(game.DepartureLocation(), std::optional<std::string>(kA));
    EXPECT_FALSE(game.TravelQuick());
}

TEST_F(Travel, TheHeroArrivesAtTheNamedPointInTheNextUpdate)
{
    Location* a = game.CreateNewLocation(kA, 0, 0);
    auto owned = std::make_unique<Actor>();
    Actor* hero = owned.get();
    const std::int32_t id = Registry(a)->Add(std::move(owned));
    a->camera.targetId = id;
    ASSERT_EQ(a->camera.GetTargetActor(), hero);

    game.RequestTravel(kB, "arrival", false);
    game.Update();
    Location* b = game.Active();
    ASSERT_NE(b, a);
    EXPECT_EQ(Key(b), kB);
    EXPECT_FALSE(game.TravelDestination());
    EXPECT_FALSE(game.ArrivalPositionName());
    EXPECT_EQ(Registry(a)->Find(id, true, 0), nullptr); // taken out of a, not deleted
    EXPECT_EQ(hero->GetLocation(), b);
    EXPECT_NEAR(hero->Position().x, kArrival.x, 0.01f);
    EXPECT_NEAR(hero->Position().z, kArrival.z, 0.01f);
    EXPECT_EQ(game.KeepCount(b), Game::kKeepCount);
    EXPECT_EQ(a->camera.targetId, -1);
    // Still the hero there: it travels on with the next travel.
    EXPECT_EQ(b->camera.GetTargetActor(), hero);
    game.RequestTravel(kC, "arrival", false);
    game.Update();
    EXPECT_EQ(Key(hero->GetLocation()), kC);
}

TEST_F(Travel, ALocationLeftBehindGoesAtTheSecondTravelAndALoadedOneIsReused)
{
    Location* a = game.CreateNewLocation(kA, 0, 0);
    ASSERT_NE(a, nullptr);
    game.RequestTravel(kB, nullptr, false); // no hero: the location changes all the same
    game.Update();
    Location* b = game.Active();
    EXPECT_EQ(Key(b), kB);
    EXPECT_EQ(LoadedKeys(), std::string(kA) + " " + kB) << "a stays for one further travel";

    game.RequestTravel(kC, "no such point", false);
    game.Update();
    EXPECT_EQ(Key(game.Active()), kC);
    EXPECT_EQ(LoadedKeys(), std::string(kB) + " " + kC) << "a is unloaded at the second travel";

    game.RequestTravel(kB, nullptr, false);
    game.Update();
    EXPECT_EQ(game.Active(), b) << "b was still loaded: gone to again, not read again";
    EXPECT_EQ(game.KeepCount(b), Game::kKeepCount);
    EXPECT_EQ(LoadedKeys(), std::string(kB) + " " + kC);

    game.RequestTravel(kB, nullptr, false); // already there
    EXPECT_FALSE(game.TravelDestination());
}

TEST_F(Travel, APersistentLocationIsNeverUnloaded)
{
    Location* a = game.CreateNewLocation(kA, 0, 0);
    a->persistent = true;
    for (const char* key : {kB, kC, kB, kC}) {
        game.RequestTravel(key, nullptr, false);
        game.Update();
    }
    EXPECT_EQ(LoadedKeys(), std::string(kA) + " " + kB + " " + kC);
}

} // namespace
