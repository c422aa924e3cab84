// The least host of the loaded locations: loading one location after another keeps only what
// the game object keeps (the active one, the one left last, and the persistent ones), so a script
// that loads in a loop no longer grows by a location each time.
#include <gtest/gtest.h>

#include <algorithm>

#include "LocationTestUtil.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "tools/location/LocationGenerator.h"

namespace {

using loctest::FlatDescription;
using loctest::GameDir;

bool IsLoaded(const LocationHost& host, const Location* location)
{
    return std::any_of(host.Loaded().begin(), host.Loaded().end(),
                       [location](const auto& l) { return l.get() == location; });
}

TEST(LocationHost, RepeatedLoadsKeepOnlyTheActiveAndTheLastLeft)
{
    GameDir game;
    const LocationDescription d = FlatDescription(3, 3);
    std::string error;
    ASSERT_TRUE(WriteGeneratedLocation(d, ".", &error)) << error;
    LocationHost host;
    Location* previous = nullptr;
    for (int load = 1; load <= 12; ++load) {
        Location* loaded = host.CreateNewLocation(d.path.c_str(), 0, 0);
        ASSERT_EQ(host.ActiveLocation(), loaded);
        EXPECT_EQ(host.Loaded().size(), static_cast<std::size_t>(std::min(load, 2))) << "load " << load;
        // The location just left stays for one further load, as after a travel.
        if (previous) {
            EXPECT_TRUE(IsLoaded(host, previous)) << "load " << load;
        }
        previous = loaded;
    }
    host.FreeAll();
    EXPECT_TRUE(host.Loaded().empty());
}

TEST(LocationHost, PersistentLocationsStayLoaded)
{
    GameDir game;
    const LocationDescription a = FlatDescription(3, 3, "data\\locations\\a\\a.trn");
    const LocationDescription b = FlatDescription(2, 2, "data\\locations\\b\\b.trn");
    std::string error;
    ASSERT_TRUE(WriteGeneratedLocation(a, ".", &error)) << error;
    ASSERT_TRUE(WriteGeneratedLocation(b, ".", &error)) << error;
    LocationHost host;
    Location* kept = host.CreateNewLocation(a.path.c_str(), 0, 0);
    kept->persistent = true;
    Location* other = nullptr;
    for (int load = 0; load < 5; ++load) other = host.CreateNewLocation(b.path.c_str(), 0, 0);
    EXPECT_TRUE(IsLoaded(host, kept));
    EXPECT_EQ(host.Loaded().size(), 3u) << "the persistent one, the active one and the last left";
    // Going back to the persistent location and loading on: the one left goes at the second load.
    host.Activate(kept);
    host.CreateNewLocation(b.path.c_str(), 0, 0);
    EXPECT_TRUE(IsLoaded(host, other));
    host.CreateNewLocation(b.path.c_str(), 0, 0);
    EXPECT_TRUE(IsLoaded(host, kept));
    EXPECT_FALSE(IsLoaded(host, other));
    host.FreeAll();
}

} // namespace
