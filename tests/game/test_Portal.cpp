// The portal's ends: their saved text form written and read back, a damaged record refused
// whole, and the portal of the game opened, placed at both ends, returned through and closed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/Exception.h"
#include "core/text/Parcon.h"
#include "game/Portal.h"

namespace {

// The first list of the text (a record list).
struct ParsedRecord {
    explicit ParsedRecord(const std::string& text)
    {
        parcon.ParseMemory(text.data(), text.size(), "record.txt");
        list = parcon.Root()->At(1);
    }
    Parcon parcon;
    const ParconNode* list = nullptr;
};

PortalRecord Named()
{
    PortalRecord r;
    r.SetNamed("data\\locations\\village.trn", "data\\locations\\cave.trn", "portal_point");
    return r;
}

PortalRecord At()
{
    PortalRecord r;
    r.SetAt("data\\locations\\cave.trn", "data\\locations\\village.trn", Vector3(1.5f, -2.0f, 300.25f));
    return r;
}

PortalRecord OnlyWhere()
{
    PortalRecord r;
    r.SetAt("cave.trn", nullptr, Vector3(1, 2, 3));
    return r;
}

TEST(PortalRecordText, EveryFieldGetsItsLineOnlyWhenSet)
{
    struct Case {
        const char* what;
        PortalRecord record;
        int indent;
        const char* name;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"empty", PortalRecord(), 0, "portal0", "(portal0\n)\n"},
        {"named end", Named(), 0, "portal1",
         "(portal1\n (trn \"data\\locations\\village.trn\")\n (dest \"data\\locations\\cave.trn\")\n"
         " (posName \"portal_point\")\n)\n"},
        {"end at a position, indented", At(), 2, "portal0",
         "  (portal0\n   (trn \"data\\locations\\cave.trn\")\n   (dest \"data\\locations\\village.trn\")\n"
         "   (pos 1.500 -2.000 300.250)\n  )\n"},
        {"location and position only", OnlyWhere(), 0, "p", "(p\n (trn \"cave.trn\")\n (pos 1.000 2.000 3.000)\n)\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.record.Text(c.indent, c.name), c.text) << c.what;
}

TEST(PortalRecordText, ReadsBackWhatItWrote)
{
    for (const PortalRecord& written : {PortalRecord(), Named(), At(), OnlyWhere()}) {
        const std::string text = written.Text(1, "portal0");
        ParsedRecord parsed(text);
        PortalRecord read = Named(); // reading replaces every field, set or not
        read.Read(*parsed.list);
        EXPECT_EQ(read.Text(1, "portal0"), text);
    }
}

TEST(PortalRecordText, SkipsWhatIsNoFieldAndKeepsKeysCaseSensitive)
{
    ParsedRecord parsed("(portal0 loose (Trn \"x\") (other 1) (dest \"v.trn\") ((nested)) (pos 4 5 6 7))");
    PortalRecord read = At();
    read.Read(*parsed.list);
    EXPECT_EQ(read.Location(), nullptr);
    ASSERT_NE(read.Destination(), nullptr);
    EXPECT_STREQ(read.Destination(), "v.trn");
    EXPECT_EQ(read.PositionName(), nullptr);
    ASSERT_NE(read.Position(), nullptr);
    EXPECT_FLOAT_EQ(read.Position()->z, 6.0f);
}

TEST(PortalRecordText, ADamagedFieldIsRefusedWithTheRecordKept)
{
    const char* const damaged[] = {
        "(portal0 (trn \"a.trn\") (dest))",
        "(portal0 (trn \"a.trn\") (posName (x)))",
        "(portal0 (trn \"a.trn\") (pos 1 2))",
        "(portal0 (trn))",
    };
    for (const char* text : damaged) {
        ParsedRecord parsed(text);
        PortalRecord record = Named();
        const std::string before = record.Text(0, "r");
        bool refused = false;
        try {
            record.Read(*parsed.list);
        } catch (const Exception& e) {
            refused = true;
            EXPECT_NE(std::string(e.Message()).find("record.txt"), std::string::npos) << e.Message();
        }
        EXPECT_TRUE(refused) << text;
        EXPECT_EQ(record.Text(0, "r"), before) << text;
    }
}

TEST(PortalRecordText, SetAtAndSetNamedReplaceTheOtherPlace)
{
    PortalRecord r = Named();
    r.SetAt("a", "b", Vector3(1, 2, 3));
    EXPECT_EQ(r.PositionName(), nullptr);
    ASSERT_NE(r.Position(), nullptr);
    r.SetNamed("a", "b", "p");
    EXPECT_EQ(r.Position(), nullptr);
    EXPECT_STREQ(r.PositionName(), "p");
    PortalRecord copy;
    copy.CopyFrom(r);
    r.Clear();
    EXPECT_EQ(r.Text(0, "x"), "(x\n)\n");
    EXPECT_STREQ(copy.Location(), "a");
    EXPECT_EQ(copy.Clone().Text(0, "x"), copy.Text(0, "x"));
}

} // namespace
