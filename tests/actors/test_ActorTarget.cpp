// ActorTarget: the text form written and read back, base-36 numbers, and names the text form
// cannot carry refused.
#include <gtest/gtest.h>

#include <string>

#include "actors/ActorTarget.h"
#include "core/text/Parcon.h"

namespace {

ActorTarget ReadBack(const std::string& text)
{
    Parcon parser;
    parser.ParseMemory(text.data(), text.size(), "target");
    const ParconNode* list = parser.Root()->At(1);
    ActorTarget target;
    ParconCursor cursor(list, 0);
    target.Read(cursor);
    return target;
}

} // namespace

TEST(ActorTargetTest, TextFormHasTheLinesInOrder)
{
    ActorTarget t;
    t.type = ActorTarget::kCallScript;
    t.objectId = 4097;
    t.position = Vector3(1.5f, -2.0f, 300.25f);
    ASSERT_TRUE(t.SetText("OnArrive"));
    std::string out;
    t.Write(out, 2, "goTarget");
    EXPECT_EQ(out, "  (goTarget\n"
                   "   (type 5)\n"
                   "   (objId 35t)\n"
                   "   (pos 1.500 -2.000 300.250)\n"
                   "   (str \"OnArrive\")\n"
                   "  )\n");
}

TEST(ActorTargetTest, RoundTripKeepsEveryField)
{
    struct Case {
        std::int32_t type, objectId, stId;
        Vector3 pos;
        const char* text;
    };
    const Case cases[] = {
        {1, 12, -1, Vector3(10, 0, 20), nullptr},
        {4, -1, 77777, Vector3(-5.125f, 3, 0), nullptr},
        {5, -1, -1, Vector3(0, 0, 0), "Walk_Done 2"},
        {0, -1, -1, Vector3(1, 2, 3), nullptr},
    };
    for (const Case& c : cases) {
        ActorTarget t;
        t.type = c.type;
        t.objectId = c.objectId;
        t.locationObjectId = c.stId;
        t.position = c.pos;
        if (c.text) {
            ASSERT_TRUE(t.SetText(c.text));
        }
        std::string out;
        t.Write(out, 0, "goTarget");
        const ActorTarget back = ReadBack(out);
        EXPECT_EQ(back.type, c.type) << out;
        // Ids of 0 or less are not written: they read back as none.
        EXPECT_EQ(back.objectId, c.objectId > 0 ? c.objectId : -1) << out;
        EXPECT_EQ(back.locationObjectId, c.stId > 0 ? c.stId : -1) << out;
        EXPECT_NEAR(back.position.x, c.pos.x, 1e-3f);
        EXPECT_NEAR(back.position.y, c.pos.y, 1e-3f);
        EXPECT_NEAR(back.position.z, c.pos.z, 1e-3f);
        EXPECT_EQ(back.text.has_value(), c.text != nullptr);
        if (c.text && back.text) {
            EXPECT_EQ(*back.text, c.text);
        }
    }
}

TEST(ActorTargetTest, NamesTheTextFormCannotCarryAreRefused)
{
    const char* refused[] = {"a\"b", "f)", "f\n(x 1)", "f\r", ""};
    for (const char* name : refused) {
        ActorTarget t;
        ASSERT_TRUE(t.SetText("Keep"));
        EXPECT_FALSE(t.SetText(name)) << name;
        EXPECT_EQ(*t.text, "Keep");
    }
    // A text set directly (a restored record) is left out of the text form rather than written
    // where it would end the record early.
    ActorTarget t;
    t.type = 5;
    t.text = "x\") (type 1";
    std::string out;
    t.Write(out, 0, "goTarget");
    EXPECT_EQ(out.find("str"), std::string::npos);
    EXPECT_EQ(ReadBack(out).type, 5);
}

// Every name SetText takes comes back from the text form as it was; the others are refused. A
// name ending in a backslash would escape the closing quote, a lone bracket would read as a list,
// and a name in angle brackets as an include of another file.
TEST(ActorTargetTest, EveryNameTakenReadsBackUnchanged)
{
    const std::string_view refused[] = {
        "OnArrive\\", "a\\\\", "(", "[", "]", "<data\\x.lua>", "<<x>>", "<>", std::string_view("a\0b", 3)};
    for (std::string_view name : refused) {
        ActorTarget t;
        EXPECT_FALSE(t.SetText(name)) << name;
        EXPECT_FALSE(t.text.has_value());
    }
    const char* taken[] = {"a\\b", "f(x", "#note", "<a", "x>", " ", "[x]", "Walk_Done 2"};
    for (const char* name : taken) {
        ActorTarget t;
        t.type = ActorTarget::kCallScript;
        ASSERT_TRUE(t.SetText(name)) << name;
        std::string out;
        t.Write(out, 0, "goTarget");
        const ActorTarget back = ReadBack(out);
        ASSERT_TRUE(back.text.has_value()) << out;
        EXPECT_EQ(*back.text, name) << out;
        EXPECT_EQ(back.type, ActorTarget::kCallScript) << out;
    }
}

TEST(ActorTargetTest, ReaderIgnoresOtherKeysAndReplacesTheText)
{
    const ActorTarget t = ReadBack("(goTarget (junk 1 2) (str \"first\") (type z) (objId -a) (pos 1 2))");
    EXPECT_EQ(t.type, 35);
    EXPECT_EQ(t.objectId, -10);
    EXPECT_FLOAT_EQ(t.position.x, 1.0f);
    EXPECT_FLOAT_EQ(t.position.y, 2.0f);
    ASSERT_TRUE(t.text.has_value());
    EXPECT_EQ(*t.text, "first");
}

TEST(ActorTargetTest, Base36BothWaysAndSaturation)
{
    const struct {
        std::int32_t value;
        const char* text;
    } cases[] = {{0, "0"}, {35, "z"}, {36, "10"}, {-1, "-1"}, {2147483647, "zik0zj"}, {-2147483647 - 1, "-zik0zk"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ToBase36(c.value), c.text);
        EXPECT_EQ(FromBase36(c.text), c.value);
    }
    EXPECT_EQ(FromBase36("ZZZZZZZZZZZZ"), 2147483647);
    EXPECT_EQ(FromBase36("-zzzzzzzzzzzz"), -2147483647 - 1);
    EXPECT_EQ(FromBase36("12!3"), 38);
    EXPECT_EQ(FromBase36(nullptr), 0);
}
