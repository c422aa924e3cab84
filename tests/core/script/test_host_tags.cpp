// Tags: one userdata per pointer and tag, gc methods run once per object, tag methods.
#include <gtest/gtest.h>

#include <string>

#include "HostTestUtil.h"

using scripttest::HostTest;

namespace {

int deleted = 0;
// Takes ownership of p, which must come from new int as it does in the gc test below.
void CountingDeleter(void* p)
{
    ++deleted;
    delete static_cast<int*>(p);
}

TEST_F(HostTest, SamePointerAndTagGiveTheSameUserdata)
{
    int a = 0, b = 0;
    ScriptPushUserdata(L, &a, scriptTagSprite);
    ScriptPushUserdata(L, &a, scriptTagSprite);
    ScriptPushUserdata(L, &b, scriptTagSprite);
    ScriptPushUserdata(L, &a, scriptTagFont);
    // Stack from the bottom: -4 and -3 are &a as sprite, -2 is &b as sprite, -1 is &a as font. Raw
    // equality compares object identity, so it holds here only where pointer and tag both match.
    EXPECT_TRUE(lua_rawequal(L, -4, -3));
    EXPECT_FALSE(lua_rawequal(L, -4, -2));
    EXPECT_FALSE(lua_rawequal(L, -4, -1));
    EXPECT_EQ(ScriptToUserdata(L, -4, scriptTagSprite), &a);
    EXPECT_EQ(ScriptToUserdata(L, -4, scriptTagFont), nullptr);
    EXPECT_TRUE(ScriptIsUserdata(L, -1, scriptTagFont));
    EXPECT_EQ(ScriptGetTag(L, -1), scriptTagFont);
    lua_settop(L, 0);

    // Equal colours compare equal in scripts.
    ScriptPushUserValue(L, 0xff102030u, scriptTagColour);
    lua_setglobal(L, "c1");
    ScriptPushUserValue(L, 0xff102030u, scriptTagColour);
    lua_setglobal(L, "c2");
    ScriptPushUserValue(L, 0, scriptTagColour);
    lua_setglobal(L, "black");
    // In Lua only nil and false fail a test, so blackIsValue = 1 shows that colour 0 arrives as a
    // real value and not as nil.
    ASSERT_EQ(Run("same = c1 == c2 and 1 or 0; blackIsValue = black and 1 or 0"), 0);
    EXPECT_EQ(Number("same"), 1);
    EXPECT_EQ(Number("blackIsValue"), 1);
    lua_getglobal(L, "c1");
    EXPECT_EQ(ScriptToUserValue(L, -1, scriptTagColour), 0xff102030u);
    lua_pop(L, 1);

    // Other values are not host userdata of any tag.
    lua_newtable(L);
    lua_pushnumber(L, 5);
    lua_newuserdata(L, 8);
    // From -3 to -1: a table, a number and a plain full userdata that was not pushed with a tag.
    for (int i = -3; i <= -1; ++i) EXPECT_EQ(ScriptToUserdata(L, i, scriptTagSprite), nullptr);
    EXPECT_EQ(ScriptGetTag(L, -2), -1);
    lua_settop(L, 0);
}

TEST_F(HostTest, GcMethodRunsOncePerObject)
{
    deleted = 0;
    ScriptSetTagGc(L, scriptTagSprite, CountingDeleter);
    // The state takes over this int: the tag's gc method deletes it, so the test must not.
    int* first = new int(1);
    ScriptPushUserdata(L, first, scriptTagSprite);
    lua_setglobal(L, "s1");
    ScriptPushUserdata(L, first, scriptTagSprite);
    lua_setglobal(L, "s2");
    ASSERT_EQ(Run("collectgarbage() s1 = nil collectgarbage()"), 0);
    EXPECT_EQ(deleted, 0); // s2 still holds the one userdata
    ASSERT_EQ(Run("s2 = nil collectgarbage() collectgarbage()"), 0);
    EXPECT_EQ(deleted, 1);
    // A null pointer has nothing to free.
    ScriptPushUserdata(L, nullptr, scriptTagSprite);
    lua_pop(L, 1);
    ASSERT_EQ(Run("collectgarbage() collectgarbage()"), 0);
    EXPECT_EQ(deleted, 1);

    // Scripts can neither read nor replace a tag's metatable.
    int* second = new int(2);
    ScriptPushUserdata(L, second, scriptTagSprite);
    lua_setglobal(L, "s3");
    // getmetatable returns the __metatable field when there is one, so false, unlike nil, shows
    // that the field is set and hides the real metatable.
    ASSERT_EQ(Run("mt = getmetatable(s3)"), 0);
    lua_getglobal(L, "mt");
    EXPECT_TRUE(lua_isboolean(L, -1) && !lua_toboolean(L, -1));
    lua_pop(L, 1);
    // Closing the state collects the rest.
    CloseScripting();
    // s3 is still a global at this point, so the second int is freed by the close itself: 1
    // becomes 2.
    EXPECT_EQ(deleted, 2);
    StartScripting();
    // The old state is gone, so the fixture's L has to follow the new one before anything else
    // uses it.
    L = ScriptState;
}

TEST_F(HostTest, TagMethodsAndNewTags)
{
    int tag = ScriptNewTag(L);
    EXPECT_TRUE(ScriptIsValidTag(L, tag));
    EXPECT_TRUE(ScriptIsValidTag(L, 0));
    EXPECT_FALSE(ScriptIsValidTag(L, tag + 1));
    EXPECT_FALSE(ScriptSetTagMethod(L, tag, "nosuchevent", [](lua_State*) { return 0; }));
    EXPECT_STREQ(ScriptTagEventField("function"), "__call");
    EXPECT_TRUE(ScriptSetTagMethod(L, tag, "index", [](lua_State* state) {
        lua_pushstring(state, "indexed");
        return 1;
    }));
    static int value;
    ScriptPushUserdata(L, &value, tag);
    lua_setglobal(L, "u");
    ASSERT_EQ(Run("r = u.anything"), 0);
    EXPECT_EQ(String("r"), "indexed");
}

} // namespace
