// Inventory places: the grid keys, the item class rules, the drop test's snapping and answers, the
// free-area search orders, MULTIPLACE stacks, mirror pairs, icons made by `place` and `item` keys,
// and what an icon of a destroyed item or a destroyed place leaves behind.
#include <gtest/gtest.h>

#include <climits>

#include "GameUiTestUtil.h"
#include "game/ui/PlaceMirror.h"
#include "gui/GuiLabel.h"

namespace {

using namespace uitest;

class PlaceTest : public GameUiFixture {
protected:
    // A 4 x 2 bag of 20-pixel cells at screen x 20..99, y 81..120, plus the given keys.
    ItemPlace* Bag(std::vector<std::string> keys = {}, const std::string& kind = "PLACE")
    {
        keys.insert(keys.begin(), "(cells 4 2 1 1 1 1 1 1 1 1)");
        window = Show("w", {Field(kind, "bag", 20, 120, 80, 40, keys)});
        return PlaceOf(window, "bag");
    }
    // The icon's screen position so that its lower-left corner lies at the bag's point (px, py)
    // in cell units from the bag's lower-left corner.
    void Put(ItemIcon& icon, double px, double py)
    {
        icon.MoveTo(static_cast<float>(20.0 + px * 20.0), static_cast<float>(120.0 - py * 20.0));
    }
    GuiWindow* window = nullptr;
};

TEST_F(PlaceTest, CellsKeyReadsRowsFromTheTopAndRefusesSizesOutsideTheByte)
{
    struct Row {
        const char* cells;
        int columns, rows;
        std::vector<bool> usable; // row-major from the bottom row
    };
    const Row rows[] = {
        {"(cells 2 2 1 1 0 0)", 2, 2, {false, false, true, true}},
        {"(cells 3 1 1 0 1)", 3, 1, {true, false, true}},
        {"(cells 127 1)", 127, 1, std::vector<bool>(127, true)},
        {"(cells 128 2)", 0, 0, {}},
        {"(cells 0 3)", 0, 0, {}},
        {"(cells -1 -1)", 0, 0, {}},
    };
    for (const Row& row : rows) {
        GuiWindow* w =
            Show(std::string("c") + std::to_string(&row - rows), {Field("PLACE", "p", 0, 100, 100, 50, {row.cells})});
        ItemPlace* p = PlaceOf(w, "p");
        ASSERT_NE(p, nullptr) << row.cells;
        EXPECT_EQ(p->Columns(), row.columns) << row.cells;
        EXPECT_EQ(p->Rows(), row.rows) << row.cells;
        for (std::size_t i = 0; i < row.usable.size(); ++i)
            EXPECT_EQ(p->CellAt(static_cast<int>(i) % row.columns, static_cast<int>(i) / row.columns)->usable,
                      row.usable[i])
                << row.cells << " cell " << i;
        if (row.columns == 0) {
            // A place without a grid refuses every drop and every placing.
            ItemIcon* icon = IconFor(MakeItem(kSword), w);
            EXPECT_EQ(p->TestDrop(*icon, nullptr, nullptr), ItemPlace::kDropOutside);
            EXPECT_EQ(p->PlaceIcon(*icon, nullptr), 0);
            delete icon;
        } else {
            // A rectangle outside the grid (a saved place from another grid) is refused before
            // any cell is read.
            ItemIcon* icon = IconFor(MakeItem(kSword), w);
            for (const PlaceRect& outside : {PlaceRect{row.columns, 0, row.columns, 0}, PlaceRect{0, -1, 0, 0},
                                             PlaceRect{0, 0, 0, row.rows}, PlaceRect{1, 0, 0, 0}})
                EXPECT_EQ(p->PlaceIcon(*icon, &outside), 0) << row.cells;
            delete icon;
        }
    }
}

TEST_F(PlaceTest, ClassRulesDecideWhichItemsAPlaceTakes)
{
    struct Row {
        std::vector<std::string> keys;
        std::uint32_t type;
        bool accepted;
    };
    const Row rows[] = {
        {{}, kSword, false},
        {{"(acceptClass ALL)"}, kSword, true},
        {{"(acceptClass ALL)"}, kBattery, true},
        {{"(acceptClass ALL)", "(exceptClass WEAPON)"}, kSword, false},
        {{"(acceptClass ALL)", "(exceptClass WEAPON)"}, kShield, true},
        {{"(acceptClass WEAPON ARMOUR_SHIELD)"}, kShield, true},
        {{"(acceptClass WEAPON ARMOUR_SHIELD)"}, kHelmet, false},
        {{"(acceptClass BATTERY)"}, kBattery, true},
    };
    for (const Row& row : rows) {
        ItemPlace* p = Bag(row.keys);
        ASSERT_NE(p, nullptr);
        ItemIcon* icon = IconFor(MakeItem(row.type), window);
        EXPECT_EQ(p->AcceptsItem(*icon), row.accepted) << testing::PrintToString(row.keys) << " " << row.type;
        Put(*icon, 0, 0);
        EXPECT_EQ(p->TestDrop(*icon, nullptr, nullptr) < 2, row.accepted);
        delete icon;
        guiManager.Clear();
    }
    // An icon of every class bit (dClass ALL) is refused by every place, even one that accepts
    // ALL (every bit but the lowest 16).
    window = Show("all", {Field("PLACE", "bag", 20, 120, 80, 40, {"(cells 4 2)", "(acceptClass ALL)"}),
                          Field("DYNAMIC", "star", 0, 20, 20, 20, {"(dClass ALL)"})});
    ItemPlace* p = PlaceOf(window, "bag");
    ASSERT_EQ(window->ItemIcons().size(), 1u);
    auto* star = dynamic_cast<ItemIcon*>(window->ItemIcons().front().get());
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->classBits, 0xffffffffu);
    EXPECT_EQ(p->acceptMask, 0xffff0000u);
    Put(*star, 0, 0);
    EXPECT_GE(p->TestDrop(*star, nullptr, nullptr), 255);
    EXPECT_FALSE(p->highlightFits);
}

TEST_F(PlaceTest, DropTestSnapsToTheNearerGridLineAndCountsWhatLiesUnder)
{
    ItemPlace* p = Bag({"(acceptClass ALL)", "(cells 4 2 1 1 1 0 1 1 1 1)"});
    ASSERT_NE(p, nullptr);
    // Row 1 (top) has its last cell blocked. Two icons lie in the bottom row: a at column 0,
    // b at column 1.
    ItemIcon* a = IconFor(MakeItem(kSword), window);
    ItemIcon* b = IconFor(MakeItem(kSword), window);
    const PlaceRect at0{0, 0, 0, 0}, at1{1, 0, 1, 0};
    ASSERT_EQ(p->PlaceIcon(*a, &at0), 1);
    ASSERT_EQ(p->PlaceIcon(*b, &at1), 1);
    struct Row {
        int size;       // icon size in pixels (cells of 20)
        double px, py;  // icon lower-left corner in cell units
        PlaceRect rect; // left, bottom, right, top
        int result;     // 0 free, 1 one occupant, 2+ refused, -1 outside or unusable
        ItemIcon* occupant;
    };
    const Row rows[] = {
        {20, 2.0, 0.0, {2, 0, 2, 0}, 0, nullptr},
        {20, 2.3, 0.2, {2, 0, 2, 0}, 0, nullptr},  // nearer the left and bottom lines
        {20, 2.7, 0.8, {3, 1, 3, 1}, -1, nullptr}, // snaps up and right: the blocked cell
        {20, 2.5, 1.0, {3, 1, 3, 1}, -1, nullptr}, // a tie snaps by the right edge
        {20, 1.5, 0.0, {2, 0, 2, 0}, 0, nullptr},  // a tie: the right edge goes to line 3
        {40, 2.0, 0.0, {2, 0, 3, 1}, -1, nullptr}, // exactly two cells span two, not three
        {40, 0.0, 0.0, {0, 0, 1, 1}, 2, a},        // over a and b: refused
        {20, 0.0, 0.0, {0, 0, 0, 0}, 1, a},        // over a alone: a swap
        {40, 0.4, 0.3, {0, 0, 1, 1}, 2, a},
        {40, 0.4, 0.6, {0, 1, 1, 2}, -1, nullptr},    // snaps up: past the top row
        {20, -0.6, 0.0, {-1, 0, -1, 0}, -1, nullptr}, // outside the grid
        {20, 3.8, 0.0, {4, 0, 4, 0}, -1, nullptr},
    };
    for (const Row& row : rows) {
        ItemIcon* icon = IconFor(MakeItem(kSword, "", row.size), window);
        icon->Layout(guiManager.ScreenSize(), GuiScreenSize{320, 240});
        Put(*icon, row.px, row.py);
        ItemIcon* occupant = nullptr;
        PlaceRect rect;
        EXPECT_EQ(p->TestDrop(*icon, &occupant, &rect), row.result) << row.px << "," << row.py << " size " << row.size;
        EXPECT_EQ(rect, row.rect) << row.px << "," << row.py << " got " << rect.left << " " << rect.bottom << " "
                                  << rect.right << " " << rect.top;
        EXPECT_EQ(occupant, row.occupant) << row.px << "," << row.py;
        if (row.result >= 0) {
            EXPECT_EQ(p->highlightFits, row.result < 2);
            EXPECT_EQ(p->highlightX, 20 + row.rect.left * 20);
            EXPECT_EQ(p->highlightY, 120 - row.rect.bottom * 20);
        }
        delete icon;
    }
}

TEST_F(PlaceTest, FreeAreaSearchFollowsTheCornerAndFlowFlags)
{
    struct Row {
        const char* placeType;                  // empty: the icons' own autoPlace (LEFT_TOP COLUMN)
        std::vector<std::pair<int, int>> order; // (column, row) of the first icons placed
    };
    const Row rows[] = {
        {"", {{0, 1}, {0, 0}, {1, 1}, {1, 0}, {2, 1}}},
        {"(placeType LEFT_TOP)", {{0, 1}, {0, 0}, {1, 1}, {1, 0}}},
        {"(placeType LEFT_TOP ROW)", {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {0, 0}}},
        {"(placeType RIGHT_TOP)", {{3, 1}, {3, 0}, {2, 1}}},
        {"(placeType LEFT_BOTTOM ROW)", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}}},
        {"(placeType RIGHT_BOTTOM)", {{3, 0}, {3, 1}, {2, 0}}},
        {"(placeType column)", {}}, // no corner bit: nothing found
    };
    for (const Row& row : rows) {
        std::vector<std::string> keys = {"(acceptClass ALL)"};
        if (*row.placeType) keys.push_back(row.placeType);
        ItemPlace* p = Bag(keys);
        ASSERT_NE(p, nullptr);
        for (std::size_t i = 0; i < row.order.size(); ++i) {
            ItemIcon* icon = IconFor(MakeItem(kBattery), window);
            ASSERT_EQ(p->PlaceIcon(*icon, nullptr), 1) << row.placeType << " icon " << i;
            PlaceRect rect;
            ASSERT_TRUE(p->GetIconRect(*icon, &rect));
            EXPECT_EQ(std::make_pair(rect.left, rect.bottom), row.order[i]) << row.placeType << " icon " << i;
        }
        if (row.order.empty()) {
            ItemIcon* icon = IconFor(MakeItem(kBattery), window);
            EXPECT_EQ(p->PlaceIcon(*icon, nullptr), 0);
            delete icon;
        }
        guiManager.Clear();
    }
    // An icon larger than the grid finds nothing.
    ItemPlace* p = Bag({"(acceptClass ALL)"});
    ItemIcon* big = IconFor(MakeItem(kArmour, "", 100), window);
    big->Layout(guiManager.ScreenSize(), GuiScreenSize{320, 240});
    EXPECT_FALSE(p->FindFreeArea(*big, nullptr));
    delete big;
}

TEST_F(PlaceTest, PlaceKeyCopiesIconsUntilThePlaceIsFull)
{
    struct Row {
        int count;
        int expected;
    };
    for (const Row& row : {Row{5, 5}, Row{1, 1}, Row{8, 8}, Row{50, 8}, Row{1000000, 8}}) {
        const std::string place = "(place bag " + std::to_string(row.count) + ")";
        window = Show("k", {Field("PLACE", "bag", 20, 120, 80, 40, {"(cells 4 2)", "(acceptClass ALL)"}),
                            Field("DYNAMIC", "coin", 0, 20, 20, 20, {"(dClass BATTERY)", place})});
        ItemPlace* p = PlaceOf(window, "bag");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(static_cast<int>(p->Icons().size()), row.expected) << place;
        EXPECT_EQ(static_cast<int>(window->ItemIcons().size()), row.expected) << place;
        // The copies land by the search order: column by column from the top-left.
        if (row.expected >= 2) {
            PlaceRect second;
            ASSERT_TRUE(p->GetIconRect(*p->Icons()[1], &second));
            EXPECT_EQ(second, (PlaceRect{0, 0, 0, 0}));
        }
        guiManager.Clear();
    }
    // A place named before it is defined, or a control that is no place, leaves the icon out.
    window = Show("late", {Field("DYNAMIC", "a", 0, 20, 20, 20, {"(place bag)"}), Field("LABEL", "lab", 0, 200, 40, 20),
                           Field("DYNAMIC", "b", 0, 20, 20, 20, {"(place lab)"}),
                           Field("PLACE", "bag", 20, 120, 80, 40, {"(cells 4 2)", "(acceptClass ALL)"})});
    EXPECT_TRUE(PlaceOf(window, "bag")->Icons().empty());
}

TEST_F(PlaceTest, MultiPlaceStacksQuantitiesAndShowsTheSum)
{
    window = Show("m", {Field("LABEL", "count", 200, 40, 60, 20),
                        Field("MULTIPLACE", "stack", 20, 120, 20, 20,
                              {"(cells 1 1)", "(acceptClass BATTERY)", "(label count)"})});
    auto* stack = PlaceOf<MultiPlace>(window, "stack");
    ASSERT_NE(stack, nullptr);
    auto* label = dynamic_cast<GuiLabel*>(window->FindControl("count", kGuiLabel));
    ASSERT_NE(label, nullptr);
    struct Row {
        int quantity;
        int result;
        int total;
    };
    const Row rows[] = {{3, 1, 3}, {4, MultiPlace::kMerged, 7}, {INT_MAX, MultiPlace::kMerged, INT_MAX}};
    Item* first = nullptr;
    for (const Row& row : rows) {
        auto battery = MakeItem(kBattery);
        battery->SetQuantity(row.quantity);
        if (!first) first = battery.get();
        ItemIcon* icon = IconFor(std::move(battery), window);
        const int result = stack->PlaceIcon(*icon, nullptr);
        EXPECT_EQ(result, row.result);
        if (result == MultiPlace::kMerged) {
            // The merged icon holds no item any more: the caller disposes of it.
            EXPECT_EQ(icon->GetItem(), nullptr);
            EXPECT_FALSE(icon->OwnsItem());
            if (icon->window && icon->window->RemoveControl(icon)) delete icon;
        }
        EXPECT_EQ(first->GetQuantity(), row.total);
        EXPECT_EQ(label->Text(), std::to_string(row.total));
        EXPECT_EQ(stack->Icons().size(), 1u);
    }
}

TEST_F(PlaceTest, MirrorPairsBlockWeaponsArmourAndMirrorIcons)
{
    // Two hands of 2 x 2 cells and a smaller third place mirrored by a 1 x 1 one.
    window = Show("hands",
                  {Field("PLACE", "right", 20, 100, 40, 40, {"(cells 2 2)", "(acceptClass ALL)"}),
                   Field("PLACE", "left", 120, 100, 40, 40, {"(cells 2 2)", "(acceptClass ALL)", "(mirror right)"}),
                   Field("PLACE", "tiny", 200, 100, 20, 20, {"(cells 1 1)", "(acceptClass ALL)"}),
                   Field("PLACE", "wide", 200, 200, 60, 40, {"(cells 3 2)", "(acceptClass ALL)", "(mirror tiny)"})});
    ItemPlace* right = PlaceOf(window, "right");
    ItemPlace* left = PlaceOf(window, "left");
    ASSERT_EQ(left->Mirror(), right);
    ASSERT_EQ(right->Mirror(), left);
    EXPECT_EQ(left->MirrorRoleOf(), ItemPlace::kNamedMirror);
    EXPECT_EQ(right->MirrorRoleOf(), ItemPlace::kNamedByMirror);
    const PlaceRect cell{0, 0, 0, 0};
    struct Row {
        std::uint32_t inRight, dropped;
        bool droppedMirror;
        bool free;
    };
    const Row rows[] = {
        {kSword, kSword, false, false},   {kSword, kShield, false, true}, {kShield, kShield, false, false},
        {kShield, kHelmet, false, false}, {kSword, kShield, true, false}, {kBattery, kBattery, false, true},
    };
    for (const Row& row : rows) {
        ItemIcon* inRight = IconFor(MakeItem(row.inRight), window);
        ASSERT_EQ(right->PlaceIcon(*inRight, &cell), 1);
        ItemIcon* dropped = IconFor(MakeItem(row.dropped), window);
        dropped->mirror = row.droppedMirror;
        EXPECT_EQ(left->IsAreaFree(*dropped, cell), row.free) << row.inRight << " " << row.dropped;
        dropped->MoveTo(left->screenX, left->screenY);
        EXPECT_EQ(left->TestDrop(*dropped, nullptr, nullptr) == 0, row.free) << row.inRight << " " << row.dropped;
        delete dropped;
        right->RemoveIcon(*inRight, nullptr);
        if (inRight->window && inRight->window->RemoveControl(inRight)) delete inRight;
    }
    // A mirror icon given to the second place of the pair lies in the first.
    ItemIcon* twoHanded = IconFor(MakeItem(kSword), window);
    twoHanded->mirror = true;
    ASSERT_EQ(right->PlaceIcon(*twoHanded, &cell), 1);
    EXPECT_EQ(twoHanded->place, left);
    // Its faded image in the second place takes the mouse too.
    MoveTo(static_cast<int>(right->screenX) + 5, static_cast<int>(right->screenY) - 5);
    EXPECT_TRUE(twoHanded->IsMouseOver());
    // Cells outside a smaller mirror's grid count as free.
    ItemPlace* wide = PlaceOf(window, "wide");
    ItemIcon* sword = IconFor(MakeItem(kSword), window);
    const PlaceRect outside{2, 1, 2, 1};
    EXPECT_TRUE(wide->IsAreaFree(*sword, outside));
    EXPECT_EQ(wide->PlaceIcon(*sword, &outside), 1);
}

// A place named as mirror by a second place leaves its first pair: a mirror is one pair, both
// sides pointing at each other, so freeing the places in any order leaves no link to a freed one.
TEST_F(PlaceTest, APlaceNamedAsMirrorTwiceKeepsOnlyItsLastPair)
{
    window = Show("hands", {Field("PLACE", "one", 20, 100, 40, 40, {"(cells 2 2)"}),
                            Field("PLACE", "two", 120, 100, 40, 40, {"(cells 2 2)", "(mirror one)"}),
                            Field("PLACE", "three", 200, 100, 40, 40, {"(cells 2 2)", "(mirror one)"}),
                            Field("PLACE", "four", 300, 100, 40, 40, {"(cells 2 2)", "(mirror three)"})});
    ItemPlace* one = PlaceOf(window, "one");
    ItemPlace* two = PlaceOf(window, "two");
    ItemPlace* three = PlaceOf(window, "three");
    ItemPlace* four = PlaceOf(window, "four");
    EXPECT_EQ(one->Mirror(), nullptr);
    EXPECT_EQ(one->MirrorRoleOf(), ItemPlace::kNoMirror);
    EXPECT_EQ(two->Mirror(), nullptr);
    EXPECT_EQ(two->MirrorRoleOf(), ItemPlace::kNoMirror);
    EXPECT_EQ(three->Mirror(), four);
    EXPECT_EQ(four->Mirror(), three);
    EXPECT_EQ(three->MirrorRoleOf(), ItemPlace::kNamedByMirror);
    EXPECT_EQ(four->MirrorRoleOf(), ItemPlace::kNamedMirror);
    guiManager.RemoveWindow(window);
    window = nullptr;
}

TEST_F(PlaceTest, ItemKeyMakesItemsThatFitAndDropsTheOthers)
{
    WriteData("data\\items\\coin.item", "(itemType BATTERY)\n(guiObject (DYNAMIC (size 20 20)))\n");
    WriteData("data\\items\\blade.weapon", "(itemType WEAPON_HIT_SWORD1)\n(guiObject (DYNAMIC (size 20 20)))\n");
    WriteData("data\\items\\bare.item", "(itemType BATTERY)\n");
    window = Show("items", {Field("PLACE", "bag", 20, 120, 40, 20,
                                  {"(cells 2 1)", "(acceptClass BATTERY)", "(item \"data\\\\items\\\\coin.item\" 12)",
                                   "(item \"data\\\\items\\\\blade.weapon\")", "(item \"data\\\\items\\\\bare.item\")",
                                   "(item \"data\\\\items\\\\missing.item\")", "(item \"data\\\\items\\\\coin.item\")",
                                   "(item \"data\\\\items\\\\coin.item\")", "(item \"..\\\\..\\\\etc\\\\passwd\")"})});
    ItemPlace* bag = PlaceOf(window, "bag");
    ASSERT_NE(bag, nullptr);
    // Two coins fit; the weapon is refused by the class rule, the bare item has no icon, the
    // missing file and the path outside the game make nothing, and the third coin finds no room.
    ASSERT_EQ(bag->Icons().size(), 2u);
    ASSERT_NE(bag->GetItem(0), nullptr);
    EXPECT_EQ(bag->GetItem(0)->GetQuantity(), 12);
    EXPECT_EQ(bag->GetItem(1)->GetQuantity(), 1);
    EXPECT_EQ(bag->GetItem(2), nullptr);
    EXPECT_EQ(window->ItemIcons().size(), 2u);
}

TEST_F(PlaceTest, DestroyedItemsAndPlacesLeaveNoLinksBehind)
{
    ItemPlace* p = Bag({"(acceptClass ALL)"});
    // An item destroyed by its owner elsewhere while its icon lies in the place.
    auto sword = MakeItem(kSword);
    ItemIcon* icon = MakeItemIcon(*sword, window);
    ASSERT_EQ(p->PlaceIcon(*icon, nullptr), 1);
    EXPECT_EQ(sword->icon, icon);
    const std::size_t before = window->ItemIcons().size();
    sword.reset();
    EXPECT_TRUE(p->Icons().empty());
    EXPECT_EQ(p->CellAt(0, 1)->icon, nullptr);
    EXPECT_EQ(window->ItemIcons().size(), before - 1);

    // A place destroyed while the hi-tech mirror shows it.
    GuiWindow* hud = Show("hud", {Field("PLACE_MIRROR", "mirror", 0, 20, 20, 20, {"(hiTechMirror)"})});
    ASSERT_NE(GameGui().hiTechMirror, nullptr);
    GameGui().hiTechMirror->SetSource(p);
    EXPECT_EQ(p->mirrorControl, GameGui().hiTechMirror);
    guiManager.RemoveWindow(window);
    window = nullptr;
    EXPECT_EQ(GameGui().hiTechMirror->Source(), nullptr);
    guiManager.RemoveWindow(hud);
    EXPECT_EQ(GameGui().hiTechMirror, nullptr);
}

} // namespace

namespace {

using namespace uitest;

bool Near(std::uint32_t a, std::uint32_t b)
{
    for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
        if (d < -3 || d > 3) return false;
    }
    return true;
}

class PlaceDrawTest : public GameUiFixture {};

TEST_F(PlaceDrawTest, OccupiedCellsAreFilledAndTheDropIsHighlighted)
{
    // The bag: 4 x 2 cells of 20 pixels at x 20..99, y 81..120, taking batteries only.
    GuiWindow* window = Show("w", {Field("PLACE", "bag", 20, 120, 80, 40, {"(cells 4 2)", "(acceptClass BATTERY)"})});
    ItemPlace* bag = PlaceOf(window, "bag");
    ItemIcon* stone = IconFor(MakeItem(kBattery), window);
    const PlaceRect first{0, 0, 0, 0};
    ASSERT_EQ(bag->PlaceIcon(*stone, &first), 1);
    // Fill 0x66334455 and highlights 0x30007711 (fits) and 0x30880000 (refused), each blended
    // over the black screen.
    const std::uint32_t fill = 0x141b22, fits = 0x001603, refused = 0x190000;
    struct Row {
        std::uint32_t carried; // 0: nothing carried
        int x, y;              // the mouse
        std::uint32_t atMouse, atStone, elsewhere;
    };
    const Row rows[] = {
        {0, 70, 110, 0, fill, 0},
        {kBattery, 50, 110, fits, fill, 0},
        {kSword, 50, 110, refused, fill, 0},
        {kBattery, 30, 90, fits, fill, 0},
    };
    for (const Row& row : rows) {
        ItemIcon* carried = nullptr;
        if (row.carried) {
            carried = IconFor(MakeItem(row.carried), window);
            ASSERT_TRUE(ItemHooksOf(window).PickUpIcon(*carried));
        }
        Hover(row.x, row.y);
        const auto img = Draw();
        EXPECT_TRUE(Near(Pixel(img, row.x, row.y), row.atMouse)) << std::hex << Pixel(img, row.x, row.y);
        EXPECT_TRUE(Near(Pixel(img, 25, 115), row.atStone)) << std::hex << Pixel(img, 25, 115);
        EXPECT_TRUE(Near(Pixel(img, 95, 85), row.elsewhere)) << std::hex << Pixel(img, 95, 85);
        if (carried) {
            guiManager.HandWindow().RemoveControl(carried);
            delete carried;
        }
    }
}

} // namespace
