// The window generator's rows for places: a description with cells, classes, items and a mirror
// written as a window file that the game's place kinds read back.
#include <gtest/gtest.h>

#include "GameUiTestUtil.h"

namespace {

using namespace uitest;

class GeneratorRowsTest : public GameUiFixture {};

TEST_F(GeneratorRowsTest, PlaceRowsOfADescriptionLoadAsTheirPlaces)
{
    WriteData("data\\items\\coin.item", "(itemType BATTERY)\n(guiObject (DYNAMIC (size 20 20)))\n");
    const std::string description = R"((window "data\gui\bag.gui"
    (name "bag") (screenSize 320 240) (size 320 240)
    (field PLACE "hand" 200 120 20 40 (cells 1 2) (accept WEAPON_HIT ARMOUR_SHIELD))
    (field PLACE "bag" 20 120 80 40 (cells 4 2 1 1 1 0 1 1 1 1) (accept BATTERY MEDKIT)
        (item "data\items\coin.item" 7) (mirror "hand"))))";
    std::vector<GuiWindowDescription> out;
    std::string error;
    ASSERT_TRUE(ParseGuiWindowDescriptions(description, "bag.guigen", &out, &error)) << error;
    ASSERT_EQ(out.size(), 1u);
    const std::vector<std::string> expected = {"(cells 4 2 1 1 1 0 1 1 1 1)", "(acceptClass \"BATTERY\" \"MEDKIT\")",
                                               "(item \"data\\items\\coin.item\" 7)", "(mirror \"hand\")"};
    EXPECT_EQ(out[0].window.controls[1].keys, expected);
    GuiWindow* window = Add(out[0].window, out[0].path);
    ASSERT_NE(window, nullptr);
    ItemPlace* bag = PlaceOf(window, "bag");
    ASSERT_NE(bag, nullptr);
    EXPECT_EQ(bag->Columns(), 4);
    EXPECT_EQ(bag->Rows(), 2);
    EXPECT_FALSE(bag->CellAt(3, 1)->usable);
    EXPECT_EQ(bag->acceptMask, 0x4020000u);
    EXPECT_EQ(bag->Mirror(), PlaceOf(window, "hand"));
    ASSERT_EQ(bag->Icons().size(), 1u);
    EXPECT_EQ(bag->GetItem(0)->GetQuantity(), 7);
    // A cells row without its sizes is the parser's clear error naming the file; nothing is
    // returned.
    out.clear();
    error.clear();
    EXPECT_FALSE(ParseGuiWindowDescriptions(
        R"((window "data\gui\none.gui" (name "none") (screenSize 320 240) (size 320 240)
            (field PLACE "p" 0 100 40 40 (cells) (accept ALL))))",
        "none.guigen", &out, &error));
    EXPECT_NE(error.find("none.guigen"), std::string::npos) << error;
    EXPECT_TRUE(out.empty());
}

} // namespace
