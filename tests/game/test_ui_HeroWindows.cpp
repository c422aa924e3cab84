// The hero's windows read from generated window files: the characteristics window's labels and
// add-point buttons, the inventory's refusal of equipment the hero cannot use, the standard
// weapon standing in its empty weapon slot and its identify operation, the hi-tech bar's refusals
// and closing clicks, and the modal item dialog's placement (the middle of the screen, wherever
// the mouse is) and its hold on the other windows' input.
#include <gtest/gtest.h>

#include "GameUiTestUtil.h"
#include "game/ui/HeroWindows.h"
#include "game/ui/HiTechPlaces.h"
#include "game/ui/ItemDialog.h"
#include "graphics/BitmapFont.h"
#include "graphics/GraphicsSubsystem.h"
#include "gui/GuiFramedWindow.h"
#include "gui/GuiMemo.h"
#include "tests/graphics/FontFixtures.h"

namespace {

using namespace uitest;

// A control of the window under a key of its own: (key words... KIND (name ...) ...).
GeneratedGuiControl HeroPart(const std::string& key, const std::string& kind, const std::string& name, int x, int y,
                             int w = 40, int h = 16)
{
    GeneratedGuiControl c = Field(kind, name, x, y, w, h);
    c.partKey = key + " " + kind;
    return c;
}

constexpr std::uint32_t kBase = 0xFF00FF00u, kNow = 0xFFFF0000u, kInactive = 0xFF7F7F7Fu;

class HeroWindowsTest : public GameUiFixture {
protected:
    template <typename T>
    T* LoadHeroWindow(const std::string& name, std::vector<GeneratedGuiControl> controls,
                      std::vector<std::string> keys = {}, int height = 0)
    {
        // height: of a strip along the bottom of the screen (0: the whole screen).
        GeneratedGuiWindow w = guitest::FullScreenWindow(name);
        if (height > 0) w.size = std::array<int, 2>{320, height};
        w.controls = std::move(controls);
        w.keys = std::move(keys);
        const std::string path = "data\\gui\\" + name + ".gui";
        WriteWindow(w, path);
        auto window = std::make_unique<T>();
        window->manager = &guiManager;
        window->owner = &hero;
        window->LoadFile(path.c_str());
        T* raw = window.get();
        guiManager.RegisterWindow(std::move(window), false);
        return raw;
    }

    HeroCharacteristicsWindow* Characteristics()
    {
        std::vector<GeneratedGuiControl> controls = {
            HeroPart("labPoints STRENGTH BASE", "LABEL", "strB", 200, 20),
            HeroPart("labPoints STRENGTH NOW", "LABEL", "strN", 250, 20),
            HeroPart("labPoints ENDURANCE BASE", "LABEL", "endB", 200, 40),
            HeroPart("labPoints ENDURANCE NOW", "LABEL", "endN", 250, 40),
            HeroPart("labPoints LUCK BASE", "LABEL", "luck", 200, 60),
            HeroPart("labFreePoints", "LABEL", "free", 200, 80),
            HeroPart("labLevelVal", "LABEL", "lvl", 200, 100),
            HeroPart("labLifeVal BASE", "LABEL", "lifeMax", 200, 120),
            HeroPart("labLifeVal NOW", "LABEL", "life", 250, 120),
            HeroPart("labResistVal en1", "LABEL", "r1", 200, 140),
            HeroPart("labResistVal EN2", "LABEL", "r2", 250, 140),
            HeroPart("labResistVal en4", "LABEL", "r4", 200, 160),
            HeroPart("labArmourVal", "LABEL", "arm", 250, 160),
            HeroPart("labDamageVal", "LABEL", "dmg", 200, 180),
            HeroPart("labFightVal", "LABEL", "fight", 250, 180),
        };
        for (const auto& [key, name, y] : {std::tuple{"STRENGTH", "addStr", 40}, std::tuple{"LUCK", "addLuck", 80}}) {
            GeneratedGuiControl button = HeroPart(std::string("addPointBut ") + key, "BUTTON", name, 10, y, 20, 20);
            for (const char* image : {"off", "on", "on_over"})
                button.images.push_back(
                    guitest::Solid(std::string("data\\gui\\ap_") + image, 0x808080, 0, 0, 20, 20, image));
            controls.push_back(button);
        }
        return LoadHeroWindow<HeroCharacteristicsWindow>(
            "char", controls,
            {"(fontColorBase 0 1 0 1)", "(fontColorNow 1 0 0 1)", "(fontColorInactive 0.5 0.5 0.5 1)"});
    }

    std::string Text(GuiWindow* window, const char* name)
    {
        auto* label = dynamic_cast<GuiLabel*>(window->FindControl(name, 0));
        return label ? label->Text() : "(none)";
    }
    std::uint32_t Colour(GuiWindow* window, const char* name)
    {
        auto* label = dynamic_cast<GuiLabel*>(window->FindControl(name, 0));
        return label ? label->fontColor : 0;
    }
    int Alpha(GuiControl* control, const char* image)
    {
        const GuiImage* found = control->images.Find(image);
        return found ? found->alpha : -1;
    }

    Hero hero;
};

TEST_F(HeroWindowsTest, CharacteristicsLabelsComeFromTheWindowFile)
{
    hero.baseCharacteristics[0] = 18;
    hero.characteristics[0] = 21; // raised by a worn bonus
    hero.freePoints = 0;
    hero.level = 4;
    hero.lifeMax = 120.2f;
    hero.hp = 80.5f;
    hero.resistances[0] = 75.0f;
    hero.resistances[1] = 74.9f;
    hero.armour = 0.5f;
    hero.fightSkill = 12.5f;
    HeroCharacteristicsWindow* window = Characteristics();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->Is(kWindowHeroCharacteristics));
    EXPECT_EQ(window->baseLabel[3], window->FindControl("endB", 0));
    EXPECT_EQ(window->FindControl("luck", 0), nullptr) << "an unknown characteristic makes no label";
    EXPECT_EQ(window->FindControl("r4", 0), nullptr) << "an unknown energy kind makes no label";
    guiManager.ShowWindow(window, true);

    struct Row {
        const char* label;
        const char* text;
        std::uint32_t colour;
    };
    const Row rows[] = {
        {"strB", "18", kBase},    {"strN", "21", kNow},      {"endB", "20", kBase},     {"endN", "20", kBase},
        {"free", "0", kInactive}, {"lvl", "4", 0xffffffffu}, {"lifeMax", "121", kBase}, {"life", "81", kNow},
        {"r1", "max", kBase},     {"r2", "74 %", kBase},     {"arm", "0", kInactive},   {"fight", "12", 0xffffffffu},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Text(window, r.label), r.text) << r.label;
        EXPECT_EQ(Colour(window, r.label), r.colour) << r.label;
    }
    hero.resistances[0] = 0.0f;
    window->UpdateResist(0);
    EXPECT_EQ(Text(window, "r1"), "0 %");
    EXPECT_EQ(Colour(window, "r1"), kInactive);
}

TEST_F(HeroWindowsTest, DamageLabelShowsTheUsableWeaponWithTheBonus)
{
    HeroCharacteristicsWindow* window = Characteristics();
    ASSERT_NE(window, nullptr);
    auto weapon = MakeItem<Weapon>(kSword, "sword");
    struct Row {
        float low, high;
        int requirement; // strength needed
        const char* text;
    };
    const Row rows[] = {{4, 4, 0, "6"}, {4, 9, 0, "6 - 11"}, {4, 9, 99, "2"}, {0.2f, 0.2f, 0, "2"}};
    hero.damageBonus = 2.7f;
    for (const Row& r : rows) {
        weapon->damageMin = r.low;
        weapon->damageMax = r.high;
        weapon->requirementIndex = r.requirement > 0 ? 0 : 5;
        weapon->requirementValue = r.requirement;
        hero.weapon = weapon.get();
        window->UpdateDamage();
        EXPECT_EQ(Text(window, "dmg"), r.text) << r.low << ".." << r.high << " needing " << r.requirement;
    }
    hero.weapon = nullptr;
    window->UpdateDamage();
    EXPECT_EQ(Text(window, "dmg"), "2");
}

TEST_F(HeroWindowsTest, AddPointButtonSpendsOneFreePoint)
{
    hero.freePoints = 1;
    HeroCharacteristicsWindow* window = Characteristics();
    ASSERT_NE(window, nullptr);
    guiManager.ShowWindow(window, true);
    AddPointButton* add = window->addPoint[0];
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->active);
    EXPECT_EQ(Alpha(add, "on"), 255);
    EXPECT_EQ(Alpha(add, "off"), 0);
    EXPECT_EQ(Text(window, "free"), "1");

    // A button of an unknown characteristic spends nothing.
    auto* luck = dynamic_cast<AddPointButton*>(window->FindControl("addLuck", 0));
    ASSERT_NE(luck, nullptr);
    EXPECT_EQ(luck->characteristic, 5);
    Click(20, 70, &hero);
    EXPECT_EQ(hero.freePoints, 1);
    EXPECT_EQ(hero.baseCharacteristics[0], 15);

    Click(20, 30, &hero);
    EXPECT_EQ(hero.freePoints, 0);
    EXPECT_EQ(hero.baseCharacteristics[0], 16);
    EXPECT_EQ(Text(window, "strB"), "16");
    EXPECT_EQ(Text(window, "free"), "0");
    for (AddPointButton* button : {add, luck}) {
        EXPECT_FALSE(button->active);
        EXPECT_EQ(Alpha(button, "off"), 255);
        EXPECT_EQ(Alpha(button, "on"), 0);
        EXPECT_EQ(Alpha(button, "on_over"), 0);
    }
    // Nothing left: the click does nothing.
    Click(20, 30, &hero);
    EXPECT_EQ(hero.freePoints, 0);
    EXPECT_EQ(hero.baseCharacteristics[0], 16);
}

TEST_F(HeroWindowsTest, InventoryRefusesEquipmentTheHeroCannotUse)
{
    auto* window = LoadHeroWindow<HeroInventoryWindow>(
        "inv",
        {Field("PLACE", "pMain", 10, 100, 80, 40, {GuiCellsKey(4, 2, {}), "(inventory 1)", GuiAcceptKey({"ALL"})}),
         Field("PLACE", "helmet", 200, 100, 20, 20, {GuiCellsKey(1, 1, {}), GuiAcceptKey({"ALL"})})});
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->PassesClicks()) << "not trading";
    ItemPlace* main = PlaceOf(window, "pMain");
    ItemPlace* helmet = PlaceOf(window, "helmet");
    ASSERT_NE(main, nullptr);
    ASSERT_NE(helmet, nullptr);
    auto heavy = MakeItem(kHelmet, "heavy helmet");
    heavy->requirementIndex = 0;
    heavy->requirementValue = 40;
    auto light = MakeItem(kHelmet, "light helmet");
    ItemIcon* heavyIcon = IconFor(std::move(heavy), window);
    ItemIcon* lightIcon = IconFor(std::move(light), window);
    ASSERT_NE(heavyIcon, nullptr);
    ASSERT_NE(lightIcon, nullptr);
    struct Row {
        ItemPlace* place;
        ItemIcon* icon;
        int mode;
    };
    const Row rows[] = {{helmet, heavyIcon, ItemHooks::kDropRefuse},
                        {main, heavyIcon, ItemHooks::kDropNormal},
                        {helmet, lightIcon, ItemHooks::kDropNormal},
                        {main, lightIcon, ItemHooks::kDropNormal}};
    for (const Row& r : rows) EXPECT_EQ(window->GetDropMode(*r.place, *r.icon), r.mode) << r.place->name;
    hero.characteristics[0] = 40;
    EXPECT_EQ(window->GetDropMode(*helmet, *heavyIcon), ItemHooks::kDropNormal) << "strong enough now";
    delete heavyIcon;
    delete lightIcon;
}

TEST_F(HeroWindowsTest, TheStandardWeaponStandsInTheEmptyWeaponSlotAndTellsItsTooltip)
{
    GuiMemo* memo = ShowInfoMemo();
    ASSERT_NE(memo, nullptr);
    // The hero fights with his standard weapon, a blade with a picture.
    auto blade = MakeItem<Weapon>(kSword, "blade");
    blade->save = false;
    Weapon& standard = *blade;
    hero.standardWeapon = std::move(blade);
    hero.DrawStandardWeapon();
    ASSERT_EQ(hero.weapon, &standard);
    auto* window = LoadHeroWindow<HeroInventoryWindow>(
        "inv",
        {Field("PLACE", "pMain", 10, 100, 80, 40, {GuiCellsKey(4, 2, {}), "(inventory 1)", GuiAcceptKey({"ALL"})}),
         Field("PLACE", "pWeapon", 200, 100, 20, 40, {GuiCellsKey(1, 2, {}), GuiAcceptKey({"WEAPON_HIT"})})});
    ASSERT_NE(window, nullptr);
    guiManager.ShowWindow(window, true);
    ItemPlace* slot = PlaceOf(window, "pWeapon");
    ASSERT_NE(slot, nullptr);
    Hover(210, 80, &hero);
    const ItemIcon* standIn = window->StandardWeaponStandIn();
    ASSERT_NE(standIn, nullptr);
    EXPECT_EQ(standIn->GetItem(), &standard);
    EXPECT_TRUE(slot->Icons().empty()) << "no item of the slot";
    EXPECT_NEAR(standIn->screenX + standIn->screenW / 2.0f, slot->screenX + slot->screenW / 2.0f, 1.0f);
    ASSERT_GE(memo->Paragraphs().size(), 1u);
    EXPECT_EQ(memo->Paragraphs()[0].text, "blade");
    // A click on it picks nothing up.
    Click(210, 80, &hero);
    EXPECT_EQ(Carried(), nullptr);
    EXPECT_EQ(window->StandardWeaponStandIn(), standIn);

    // A sword in the slot: the hero fights with it, the stand-in goes; taken out, it is back.
    const PlaceRect cells{0, 0, 0, 1};
    auto sword = MakeItem<Weapon>(kSword, "sword");
    ItemIcon* swordIcon = IconFor(std::move(sword), window);
    ASSERT_NE(swordIcon, nullptr);
    ASSERT_NE(slot->PlaceIcon(*swordIcon, &cells), 0);
    Hover(211, 81, &hero);
    EXPECT_EQ(window->StandardWeaponStandIn(), nullptr);
    Click(210, 80, &hero);
    ASSERT_EQ(Carried(), swordIcon);
    Click(20, 90, &hero); // into the backpack
    ASSERT_EQ(Carried(), nullptr);
    ASSERT_EQ(hero.weapon, &standard);
    Hover(210, 80, &hero);
    EXPECT_NE(window->StandardWeaponStandIn(), nullptr);
    // Without a standard weapon there is nothing to stand in.
    hero.PutAwayWeapon(nullptr);
    hero.standardWeapon.reset();
    Hover(211, 81, &hero);
    EXPECT_EQ(window->StandardWeaponStandIn(), nullptr);
}

TEST_F(HeroWindowsTest, ScannerIdentifiesForNothing)
{
    auto* window = LoadHeroWindow<HeroInventoryWindow>(
        "inv",
        {Field("PLACE", "pMain", 10, 100, 80, 40, {GuiCellsKey(4, 2, {}), "(inventory 1)", GuiAcceptKey({"ALL"})})});
    ASSERT_NE(window, nullptr);
    auto sword = MakeItem<Weapon>(kSword, "sword");
    Weapon* raw = sword.get();
    ItemIcon* icon = IconFor(std::move(sword), window);
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(window->IdentifyIcon(*icon, true, true)) << "already identified";
    raw->SetUnidentified(true);
    EXPECT_TRUE(window->IdentifyIcon(*icon, false, true));
    EXPECT_FALSE(raw->unidentified);
    // Not the hero's window: nothing happens and the manager tries the next icon.
    Actor other;
    window->owner = &other;
    raw->SetUnidentified(true);
    EXPECT_FALSE(window->IdentifyIcon(*icon, false, true));
    EXPECT_TRUE(raw->unidentified);
    delete icon;
}

TEST_F(HeroWindowsTest, CursorModeButtonsAreFoundByTheirModeBits)
{
    auto* window = LoadHeroWindow<HeroInventoryWindow>(
        "inv", {Field("BUTTON_EX", "repair", 10, 40, 20, 20, {"(cursorMode \"repair\")"}),
                Field("BUTTON_EX", "identify", 40, 40, 20, 20, {"(cursorMode \"identify\")"}),
                Field("BUTTON", "plain", 70, 40, 20, 20)});
    ASSERT_NE(window, nullptr);
    struct Row {
        std::uint32_t mask;
        bool found;
    };
    const Row rows[] = {{1, true}, {2, false}, {4, true}, {6, true}, {8, false}, {0, false}};
    for (const Row& r : rows) EXPECT_EQ(window->HasCursorModeButton(r.mask), r.found) << r.mask;
}

TEST_F(HeroWindowsTest, RightButtonRepairsAndChargesForWhatTheBatteriesBuy)
{
    auto* window = LoadHeroWindow<HeroInventoryWindow>(
        "inv",
        {Field("PLACE", "pMain", 10, 100, 80, 40, {GuiCellsKey(4, 2, {}), "(inventory 1)", GuiAcceptKey({"ALL"})})});
    ASSERT_NE(window, nullptr);
    auto batteries = MakeItem(kBattery, "battery");
    Item* battery = batteries.get();
    hero.AddItem(std::move(batteries));
    struct Row {
        std::int32_t money;
        bool byScanner;
        float durability;        // after the repair of 12.5 of 40 (price 200)
        std::int32_t usages;     // after the charge of 2 of 5 (30 a usage)
        std::int32_t moneyAfter; // after both
    };
    const Row rows[] = {
        {30, false, 24.0f, 2, 0},     // the repair takes all; no usage is left to pay for
        {1000, false, 40.0f, 5, 842}, // full repair 68, full charge 90
        {1, false, 12.5f, 2, 1},      // nothing affordable: nothing paid, nothing changed
        {0, true, 12.5f, 5, 0},       // the scanner's charge is free, its repair paid
    };
    for (const Row& r : rows) {
        battery->SetQuantity(r.money);
        auto sword = MakeItem<Weapon>(kSword, "sword");
        sword->durability = 12.5f;
        sword->maxDurability = 40.0f;
        sword->price = 200;
        Weapon* swordRaw = sword.get();
        ItemIcon* swordIcon = IconFor(std::move(sword), window);
        auto device = MakeItem<HiTech>(kHiTechType, "device");
        device->usagesLeft = 2;
        device->maxUsages = 5;
        device->chargeCostPerUsage = 30;
        HiTech* deviceRaw = device.get();
        ItemIcon* deviceIcon = IconFor(std::move(device), window);
        ASSERT_NE(swordIcon, nullptr);
        ASSERT_NE(deviceIcon, nullptr);
        EXPECT_TRUE(window->RepairIcon(*swordIcon, !r.byScanner, r.byScanner)) << r.money;
        EXPECT_TRUE(window->ChargeIcon(*deviceIcon, !r.byScanner, r.byScanner)) << r.money;
        EXPECT_FALSE(window->ChargeIcon(*swordIcon, true, false)) << "not a hi-tech item";
        EXPECT_FLOAT_EQ(swordRaw->durability, r.durability) << r.money;
        EXPECT_EQ(deviceRaw->usagesLeft, r.usages) << r.money;
        EXPECT_EQ(hero.GetBatteryCount(), r.moneyAfter) << r.money;
        EXPECT_FALSE(guiManager.ModalOpen()) << "no dialog for a right click";
        delete swordIcon;
        delete deviceIcon;
    }
}

TEST_F(HeroWindowsTest, HiTechBarRefusesDropsAndClosesOnClicks)
{
    auto* bar = LoadHeroWindow<HeroHiTechWindow>(
        "bar", {Field("HITECHPLACE", "q1", 10, 230, 20, 20, {GuiCellsKey(1, 1, {}), GuiAcceptKey({"ALL"})})});
    ASSERT_NE(bar, nullptr);
    ItemPlace* slot = PlaceOf(bar, "q1");
    ASSERT_NE(slot, nullptr);
    auto item = MakeItem<HiTech>(kHiTechType, "scanner");
    ItemIcon* icon = IconFor(std::move(item), bar);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(bar->GetDropMode(*slot, *icon), ItemHooks::kDropRefuse);
    delete icon;

    // The bar covers the whole screen here, so a right click is over it and keeps it open; a
    // left click anywhere closes it.
    guiManager.ShowWindow(bar, true);
    Click(20, 220, &hero, platform::kMouseRight);
    EXPECT_TRUE(bar->visible);
    Click(200, 100, &hero);
    EXPECT_FALSE(bar->visible);
}

// The script side of a key that toggles a window, as the world script's hi-tech key does.
int ToggleNamed(lua_State* L)
{
    GuiWindow* window = guiManager.FindWindow(lua_tostring(L, 1));
    if (window) guiManager.ShowWindow(window, !window->visible);
    return 0;
}

// The bar closes on the press of any left click, and a key of another window toggles it on its
// click, which comes with the release: the key's click must not open again the bar that its own
// press closed, while a click elsewhere still closes it and the key opens it again afterwards.
TEST_F(HeroWindowsTest, HiTechBarKeyOfAnotherWindowClosesTheOpenBar)
{
    RegisterScriptFunction(L, "ToggleNamed", ToggleNamed);
    Lua("function ToggleBar() ToggleNamed('bar') end");
    // The key at the top of the screen, the bar a strip along the bottom.
    ASSERT_NE(Show("keys", {Field("BUTTON", "key", 10, 30, 40, 16, {"(onClick \"ToggleBar\")"})}), nullptr);
    auto* bar = LoadHeroWindow<HeroHiTechWindow>(
        "bar", {Field("HITECHPLACE", "q1", 10, 30, 20, 20, {GuiCellsKey(1, 1, {}), GuiAcceptKey({"ALL"})})}, {}, 60);
    ASSERT_NE(bar, nullptr);
    struct Row {
        const char* what;
        bool openBefore;
        int x, y; // where the left click lands
        bool openAfter;
    };
    const Row rows[] = {
        {"the key opens the closed bar", false, 20, 22, true},
        {"the key closes the open bar", true, 20, 22, false},
        {"a click elsewhere closes the open bar", true, 200, 100, false},
        {"a click on the bar closes it", true, 200, 220, false},
        {"a click elsewhere leaves the closed bar closed", false, 200, 100, false},
    };
    for (const Row& r : rows) {
        Frame({}); // the last click's press ends
        guiManager.ShowWindow(bar, r.openBefore);
        ASSERT_EQ(bar->visible, r.openBefore) << r.what;
        Click(r.x, r.y, &hero);
        EXPECT_EQ(bar->visible, r.openAfter) << r.what;
        // Once that press is over the key toggles the bar again.
        Click(20, 22, &hero);
        EXPECT_EQ(bar->visible, !r.openAfter) << r.what << ", then the key";
    }
}

class HeroTestDialog : public ItemDialog {
protected:
    void Fill() override
    {
        AddLine(kLineLabel, "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", 0, 0.7f, 10.0f); // 126 pixels
        AddLine(kLineLabel, "bb", 0, 0.5f, 0.0f);
        AddCancelLine();
    }
};

class HeroDialogTest : public HeroWindowsTest {
protected:
    void SetUp() override
    {
        HeroWindowsTest::SetUp();
        auto sizeable = std::make_unique<GuiSizeable>();
        sizeable->name = "sizeable";
        sizeable->refW = 320;
        sizeable->refH = 240;
        sizeable->frameSize = 30;
        sizeable->manager = &guiManager;
        guiManager.RegisterWindow(std::move(sizeable), true);
        // "b" is 6 pixels wide, the glyphs 16 high.
        testutil::WriteFile(dir.path() / "font.tga", fontfix::FontTga(128, 20, 16, {{7, 6, 6, 6}}));
        font.Load("font.tga", "a%sb");
        SetEngineMainFont(&font, false);
    }
    void TearDown() override
    {
        ForgetEngineFont(&font);
        HeroWindowsTest::TearDown();
    }
    BitmapFont font;
};

TEST_F(HeroDialogTest, DialogOpensInTheMiddleOfTheScreenWhereverTheMouseIs)
{
    struct Row {
        int mx, my; // mouse, y down
    };
    const Row rows[] = {{315, 3}, {2, 3}, {160, 230}, {315, 230}};
    float firstX = -1, firstY = -1;
    for (const Row& r : rows) {
        MoveTo(r.mx, r.my);
        ItemDialog* dialog = ItemDialog::Open(std::make_unique<HeroTestDialog>(), "dialog");
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->visible);
        EXPECT_TRUE(guiManager.ModalOpen());
        ASSERT_EQ(dialog->Lines().size(), 3u);
        const float w = dialog->NeededWidth(), h = dialog->NeededHeight();
        EXPECT_NEAR(w, 126.0f + 2.0f * 20.0f, 0.01f) << "the widest line and the margins";
        EXPECT_GE(h, 2.0f * 30.0f);
        EXPECT_NEAR(dialog->screenW, w, 0.01f);
        EXPECT_NEAR(dialog->screenH, h, 0.01f);
        // The same place every time, its middle the screen's.
        EXPECT_NEAR(dialog->screenX + dialog->screenW / 2.0f, 160.0f, 0.5f) << r.mx;
        EXPECT_NEAR(dialog->screenY + dialog->screenH / 2.0f, 120.0f, 0.5f) << r.my;
        if (firstX < 0) firstX = dialog->screenX, firstY = dialog->screenY;
        EXPECT_FLOAT_EQ(dialog->screenX, firstX) << r.mx;
        EXPECT_FLOAT_EQ(dialog->screenY, firstY) << r.my;
        // The lines run down from the top inside the side margin, centred in the frame's width.
        float lastTop = -1;
        for (const ItemDialog::Line& line : dialog->Lines()) {
            EXPECT_EQ(line.control->align, GuiLabel::kCentre);
            EXPECT_GT(static_cast<float>(line.control->top), lastTop);
            lastTop = static_cast<float>(line.control->top);
            EXPECT_GE(line.control->left, static_cast<std::int32_t>(dialog->screenX));
        }
        auto* cancel = dynamic_cast<DialogButton*>(dialog->Lines().back().control);
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->kindModal, GuiButton::kModalCancel);
        EXPECT_EQ(cancel->Text(), "c.cancel");
        guiManager.ShowWindow(dialog, false); // deleted as it closes
        Frame({});
        EXPECT_FALSE(guiManager.ModalOpen());
    }
}

TEST_F(HeroDialogTest, OpenDialogHoldsTheOtherWindowsInput)
{
    hero.freePoints = 1;
    HeroCharacteristicsWindow* window = Characteristics();
    ASSERT_NE(window, nullptr);
    guiManager.ShowWindow(window, true);
    MoveTo(200, 200);
    ItemDialog* dialog = ItemDialog::Open(std::make_unique<HeroTestDialog>(), "dialog");
    ASSERT_NE(dialog, nullptr);
    // Lines shorter than the frame: the frame's size.
    auto small = std::make_unique<ItemDialog>();
    small->frameSize = 200;
    small->scaleX = small->scaleY = 1;
    small->sideMargin = 20;
    small->AddLine(ItemDialog::kLineLabel, "b", 0, 1.0f, 0);
    EXPECT_EQ(small->NeededWidth(), 400.0f);
    EXPECT_EQ(small->NeededHeight(), 400.0f);
    small.reset();
    // The add-point button lies outside the dialog: the click does not reach it.
    Click(20, 30, &hero);
    EXPECT_EQ(hero.freePoints, 1);
    EXPECT_EQ(hero.baseCharacteristics[0], 15);
    // The cancel line closes the dialog; then the button takes the click.
    GuiControl* cancel = dialog->Lines().back().control;
    Click((cancel->left + cancel->right) / 2, (cancel->top + cancel->bottom) / 2, &hero);
    Frame({});
    EXPECT_FALSE(guiManager.ModalOpen());
    EXPECT_EQ(guiManager.FindWindow("dialog"), nullptr) << "deleted as it closed";
    Click(20, 30, &hero);
    EXPECT_EQ(hero.freePoints, 0);
    EXPECT_EQ(hero.baseCharacteristics[0], 16);
}

} // namespace
