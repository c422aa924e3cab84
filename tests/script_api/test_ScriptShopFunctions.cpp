// The shop script functions: wrong arguments raise the argument error naming the function and
// the argument; without a location (or an NPC of that id) the calls do nothing and the script
// goes on.
#include <gtest/gtest.h>

#include "ScriptApiTestUtil.h"

namespace {

using ScriptShopFunctionsTest = scriptapitest::ScriptApiFixture;

TEST_F(ScriptShopFunctionsTest, WrongArgumentsAreReported)
{
    ExpectArgErrors({
        {"AddItemsToShop()", "AddItemsToShop", 1},
        {"AddItemsToShop({}, {'a'})", "AddItemsToShop", 1},
        {"AddItemsToShop(3)", "AddItemsToShop", 2},
        {"AddItemsToShop(3, 'data\\\\items\\\\sword.txt')", "AddItemsToShop", 2},
        {"AddItemsToShop(3, {'a'}, {})", "AddItemsToShop", 3},
        {"AddItemsToShop(3, {'a'}, 1, 'many')", "AddItemsToShop", 4},
        {"RemoveItemsFromShop()", "RemoveItemsFromShop", 1},
        {"RemoveItemsFromShop('shop')", "RemoveItemsFromShop", 1},
    });
}

TEST_F(ScriptShopFunctionsTest, WithoutALocationNothingHappens)
{
    ExpectValues({
        {"AddItemsToShop(3, {'a', 'b'}, 2, 5)", "nil"},
        {"AddItemsToShop(3, {})", "nil"},
        {"RemoveItemsFromShop(3)", "nil"},
    });
}

} // namespace
