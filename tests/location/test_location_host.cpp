// The default host of the loaded locations (before and without the game): loading one location
// after another keeps only what the game keeps (the active one, the one left last, and the
// persistent ones), one location per key under any spelling of its path, the list in key order.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "LocationTestUtil.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "tools/location/LocationGenerator.h"

namespace {

using loctest::FlatDescription;
using loctest::GameDir;

std::string PathOf(const std::string& n) { return "data\\locations\\" + n + "\\" + n + ".trn"; }

// The names of the host's locations in list order, the active one marked with a "*".
std::string Listed(const LocationHost& host)
{
    std::string out;
    for (const auto& l : host.Loaded()) {
        out += out.empty() ? "" : " ";
        out += std::string(l->GetName()) + (l.get() == host.ActiveLocation() ? "*" : "");
    }
    return out;
}

TEST(LocationHost, LoadsKeepTheActiveTheLastLeftThePersistentAndOneCopyPerKey)
{
    GameDir game;
    std::string error;
    for (const char* n : {"a", "b", "c", "p"})
        ASSERT_TRUE(WriteGeneratedLocation(FlatDescription(2, 2, PathOf(n).c_str()), ".", &error)) << error;
    std::ofstream("data/locations/p/p.trn", std::ios::app) << "\n(persistent 1)\n";
    const struct {
        std::string load;
        std::string listed; // after the load
    } steps[] = {
        {PathOf("a"), "a*"},
        {PathOf("b"), "a b*"},
        {PathOf("c"), "b c*"},            // a goes at the second load after it was left
        {"DATA/Locations/C/c.TRN", "c*"}, // c again: its copy is replaced; b goes
        {PathOf("b"), "b* c"},            // in key order, not in load order
        {PathOf("p"), "b p*"},
        {PathOf("a"), "a* p"},
        {"data/locations/a/a.trn", "a* p"}, // one a
        {PathOf("b"), "a b* p"},
        {PathOf("c"), "b c* p"}, // p stays, whatever is loaded
    };
    LocationHost& host = GetLocationHost(); // the default host: no game is installed
    for (const auto& step : steps) {
        Location* loaded = host.CreateNewLocation(step.load.c_str(), 0, 0);
        ASSERT_NE(loaded, nullptr) << step.load;
        EXPECT_EQ(host.ActiveLocation(), loaded) << step.load;
        EXPECT_EQ(host.LoadedAt(loctest::ActiveIndexOf(host)), loaded) << step.load;
        EXPECT_EQ(host.FindLoadedLocation(step.load.c_str(), nullptr), loaded) << step.load;
        EXPECT_EQ(Listed(host), step.listed) << step.load;
    }
    host.FreeAll();
    EXPECT_TRUE(host.Loaded().empty());
    EXPECT_EQ(host.ActiveLocation(), nullptr);
    EXPECT_EQ(loctest::ActiveIndexOf(host), -1);
}

TEST(LocationHost, AReloadReplacesTheActiveLocationUnderAnySpelling)
{
    GameDir game;
    std::string error;
    for (const char* n : {"a", "b"})
        ASSERT_TRUE(WriteGeneratedLocation(FlatDescription(2, 2, PathOf(n).c_str()), ".", &error)) << error;
    LocationHost& host = GetLocationHost(); // the default host: no game is installed
    host.CreateNewLocation(PathOf("a").c_str(), 0, 0);
    for (const char* path : {"data\\locations\\b\\b.trn", "data/locations/b/B.trn", "data\\locations\\a\\a.trn"}) {
        Location* reloaded = host.ReloadLocation(path, 0, 0);
        EXPECT_EQ(host.ActiveLocation(), reloaded) << path;
        EXPECT_EQ(host.LoadedCount(), 1) << path << ": the reloaded location went, whatever its key";
    }
    EXPECT_ANY_THROW(host.ReloadLocation(PathOf("missing").c_str(), 0, 0));
    EXPECT_EQ(Listed(host), "a*") << "a file that cannot be read keeps the active location";
    EXPECT_FALSE(host.ActiveLocation()->persistent);
    host.FreeAll();
}

} // namespace
