// The game objects as placed, which the developer's save in place writes: the entries of the
// location's object list in one normal form, changed only by what the editor places and takes away.
#include <gtest/gtest.h>

#include <string>

#include "RootsUtil.h"
#include "TestUtil.h"
#include "core/text/Parcon.h"
#include "location/PlacedObjects.h"

namespace {

PlacedObjects ReadText(const std::string& text)
{
    Parcon parcon;
    parcon.ParseMemory(text.data(), text.size(), "test.dyn");
    PlacedObjects placed;
    if (parcon.Root()) placed.Read(*parcon.Root());
    return placed;
}

// Whatever form an object list was written in, its entries come out in one form, and that form
// read back gives the same text again: a file saved twice with no edit between is the same.
TEST(PlacedObjects, AListReadAndWrittenAgainIsTheSame)
{
    struct Case {
        const char* what;
        std::string text;
        std::string normal;
    };
    const Case cases[] = {
        {"the generator's form",
         "(obj \"data\\actors\\hero.hero\" (id 1)\n (pos -320.000 0.000 -180.000)\n (trace)\n)\n",
         "(obj \"data\\actors\\hero.hero\"\n (id 1)\n (pos -320.000 0.000 -180.000)\n (trace)\n)\n"},
        {"the game's form, nested lists",
         "(obj \"a.npc\"\n (id 2)\n (walkingPath\n  (point (pos 1 0 2))\n  (point (pos 3 0 4))\n )\n)\n",
         "(obj \"a.npc\"\n (id 2)\n (walkingPath\n  (point\n   (pos 1 0 2)\n  )\n  (point\n   (pos 3 0 4)\n  )\n "
         ")\n)\n"},
        {"a quote in a text", "(obj \"a.npc\" (id 3) (name \"the \\\"old\\\" one\"))",
         "(obj \"a.npc\"\n (id 3)\n (name \"the \\\"old\\\" one\")\n)\n"},
        {"a comment and blank lines", "# placed by hand\n\n(obj \"b.chest\" (id 4) (pos 1e2 0 -5))\n",
         "(obj \"b.chest\"\n (id 4)\n (pos 1e2 0 -5)\n)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string once = ReadText(c.text).Text();
        EXPECT_EQ(once, c.normal);
        EXPECT_EQ(ReadText(once).Text(), once);
    }
}

// The editor's drops replace the entry of the same id, or add one; what it deletes goes; an entry
// that does not read changes nothing.
TEST(PlacedObjects, TheEditorsDropsAndDeletionsChangeOnlyTheirOwnEntries)
{
    PlacedObjects placed = ReadText("(obj \"h.hero\" (id 1) (pos 0 0 0))\n(obj \"r.enemy\" (id 3) (pos 5 0 5))\n");
    EXPECT_TRUE(placed.Place("(obj \"r.enemy\"\n (id 3)\n (pos 7 0 9)\n)\n"));
    EXPECT_TRUE(placed.Place("(obj \"c.chest\"\n (id 8)\n (pos 1 0 1)\n)\n"));
    EXPECT_TRUE(placed.Place("(obj \"x.item\" (pos 2 0 2))"));
    EXPECT_FALSE(placed.Place("(obj \"y.item\" (id 9"));
    EXPECT_FALSE(placed.Place(""));
    placed.Unplace("(obj \"h.hero\" (id 1) (pos 40 0 40))");
    EXPECT_EQ(placed.Text(), "(obj \"r.enemy\"\n (id 3)\n (pos 7 0 9)\n)\n"
                             "(obj \"c.chest\"\n (id 8)\n (pos 1 0 1)\n)\n"
                             "(obj \"x.item\"\n (pos 2 0 2)\n)\n");
}

// The list of a location comes from its object-list file the first time it is asked for, and is
// kept for the run; a file that does not read gives none (nothing is taken for what it placed).
TEST(PlacedObjects, TheListOfALocationIsReadFromItsFileOnce)
{
    testutil::ScopedRoots roots;
    std::filesystem::create_directories(roots.Game("data/locations/placed"));
    testutil::WriteFile(roots.Game("data/locations/placed/placed.dyn"), "(obj \"h.hero\" (id 1) (pos 0 0 0))\n");
    testutil::WriteFile(roots.Game("data/locations/placed/broken.dyn"), "(obj \"h.hero\" (id 1) (pos 0 0 0\n");
    PlacedObjects* placed = PlacedObjectsOf("data\\locations\\placed\\placed.dyn");
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->Count(), 1u);
    placed->Place("(obj \"c.chest\" (id 2) (pos 1 0 1))");
    testutil::WriteFile(roots.Game("data/locations/placed/placed.dyn"), "");
    EXPECT_EQ(PlacedObjectsOf("DATA/locations/placed/PLACED.dyn"), placed) << "one list a file, kept for the run";
    EXPECT_EQ(placed->Count(), 2u);

    std::string why;
    EXPECT_EQ(PlacedObjectsOf("data\\locations\\placed\\broken.dyn", &why), nullptr);
    EXPECT_NE(why.find("broken.dyn"), std::string::npos) << why;
    PlacedObjects* none = PlacedObjectsOf("data\\locations\\placed\\missing.dyn");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->Count(), 0u) << "a location without an object list placed nothing";
}

} // namespace
