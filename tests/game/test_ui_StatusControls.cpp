// The hero's status displays: bars and numbers refreshed from the hero once per frame.
#include <gtest/gtest.h>

#include <cmath>

#include "GameUiTestUtil.h"
#include "game/ui/PlaceMirror.h"
#include "gui/GuiLabel.h"
#include "gui/GuiSwitchButton.h"

namespace {

using namespace uitest;

// Builds one window of status controls and checks what UpdateStatusControlsFor writes into them.
// The key in a control's definition ties it to a hero value, and the control's kind decides
// whether that value becomes a bar length or a text. The tests set hero fields, run an update and
// read image sizes, colours, texts and a button suffix straight from the controls, so nothing is
// drawn.
class StatusTest : public GameUiFixture {
protected:
    void SetUp() override
    {
        GameUiFixture::SetUp();
        // The bars can share one position because their fields are read, not their pixels. Image
        // needs the one picture each of them gets.
        auto bar = [](const char* name, const char* key) {
            GeneratedGuiControl c = Field("OBJECT", name, 0, 40, 20, 20, {std::string("(") + key + ")"});
            c.images = {guitest::Solid(std::string("data\\gui\\") + name, 0x808080, 0, 40, 20, 20)};
            return c;
        };
        hud =
            Show("hud", {bar("lifeBar", "lifeObject"), Field("LABEL", "medkits", 40, 40, 40, 20, {"(lifeObject)"}),
                         bar("energyBar", "energyObject"), Field("LABEL", "energy", 80, 40, 40, 20, {"(energyObject)"}),
                         bar("condition", "conditionObject"), bar("level", "levelObject"),
                         Field("LABEL", "batteries", 120, 40, 40, 20, {"(bateryObject)"}),
                         Field("BUTTON_EX", "newLevel", 160, 40, 40, 20, {"(newLevelObject)"})});
        ASSERT_NE(hud, nullptr);
    }
    GuiControl* C(const char* name)
    {
        // Kind 0 is tried only when the lookup with all bits set finds nothing. Text and Image
        // dereference the result, so the name must belong to a control of hud.
        return hud->FindControl(name, 0xffffffffu) ? hud->FindControl(name, 0xffffffffu) : hud->FindControl(name, 0);
    }
    std::string Text(const char* name) { return dynamic_cast<GuiLabel*>(C(name))->Text(); }
    GuiImage* Image(const char* name) { return C(name)->images.At(0); }
    void Carry(Actor& actor, std::uint32_t type, int quantity)
    {
        auto item = MakeItem(type);
        item->SetQuantity(quantity);
        actor.AddItem(std::move(item));
    }

    GuiWindow* hud = nullptr;
};

TEST_F(StatusTest, BarsAndNumbersFollowTheHero)
{
    struct Row {
        float hp, lifeMax, energy, energyMax, stamina, staminaMax, batteryScale;
        int batteries;
        float lifeF, energyF, conditionF;
        std::uint32_t conditionColour;
        std::string energyText;
    };
    // Life stops at 0 for hp -5, and 0 of 0 counts as 0. Stamina 10 of 100 is red, while 30 and 31
    // fall on two sides of a colour limit. The energy text is the batteries divided by
    // batteryScale, rounded up: 150 / 100 gives 2 and 61 / 30 gives 3. With scale 0 the 150 are
    // shown undivided.
    const Row rows[] = {
        {50, 100, 0, 0, 30, 100, 100.0f, 150, 0.5f, 0.0f, 0.3f, 0xffccbb99u, "2"},
        {100, 100, 20, 40, 10, 100, 0.0f, 150, 1.0f, 0.5f, 0.1f, 0xffcc0000u, "150"},
        {-5, 100, 40, 40, 31, 100, -3.0f, 0, 0.0f, 1.0f, 0.31f, 0xff4c8cccu, "0"},
        {0, 0, 1, 0, 0, 0, 30.0f, 61, 0.0f, INFINITY, 0.0f, 0xffcc0000u, "3"},
    };
    for (const Row& row : rows) {
        Hero hero;
        hero.hp = row.hp, hero.lifeMax = row.lifeMax, hero.energy = row.energy, hero.energyMax = row.energyMax;
        hero.stamina = row.stamina, hero.staminaMax = row.staminaMax, hero.batteryScale = row.batteryScale;
        // No batteries means no item at all, not an item of quantity 0.
        if (row.batteries) Carry(hero, kBattery, row.batteries);
        Carry(hero, kMedkit, 1);
        Carry(hero, kMedkit, 1);
        GameGui().UpdateStatusControlsFor(guiManager, &hero);
        EXPECT_FLOAT_EQ(Image("lifeBar")->fHeight, row.lifeF) << row.hp;
        // Energy 1 of maximum 0 has no finite share, so INFINITY in the row just switches this
        // check off.
        if (std::isfinite(row.energyF)) {
            EXPECT_FLOAT_EQ(Image("energyBar")->fHeight, row.energyF) << row.energy;
        }
        EXPECT_FLOAT_EQ(Image("condition")->fWidth, row.conditionF);
        EXPECT_EQ(Image("condition")->color, row.conditionColour) << row.stamina;
        // A LABEL with the life key counts the medkits; the energy label counts battery charges.
        EXPECT_EQ(Text("medkits"), "2");
        EXPECT_EQ(Text("energy"), row.energyText) << row.batteries << " / " << row.batteryScale;
        EXPECT_EQ(Text("batteries"), std::to_string(row.batteries));
    }
    // Without a hero every value is 0.
    GameGui().UpdateStatusControlsFor(guiManager, nullptr);
    EXPECT_FLOAT_EQ(Image("lifeBar")->fHeight, 0.0f);
    // The labels held 2 and 3 after the last row, so a null hero has to overwrite the old texts.
    EXPECT_EQ(Text("medkits"), "0");
    EXPECT_EQ(Text("energy"), "0");
}

TEST_F(StatusTest, ExperienceBarNewLevelButtonAndHiTechMirror)
{
    struct Row {
        int start, next, experience, freePoints;
        float fraction;
        const char* suffix;
    };
    // The bar shows progress within the level: (3200 - 2000) / (4400 - 2000) gives 0.5. An empty
    // span, 100 to 100, gives 0. The suffix is red once there is a free point.
    const Row rows[] = {
        {0, 2000, 500, 0, 0.25f, ""}, {2000, 4400, 3200, 3, 0.5f, "red"}, {100, 100, 100, 1, 0.0f, "red"}};
    for (const Row& row : rows) {
        Hero hero;
        hero.levelStartExperience = row.start, hero.nextLevelExperience = row.next, hero.experience = row.experience;
        hero.freePoints = row.freePoints;
        GameGui().UpdateStatusControlsFor(guiManager, &hero);
        EXPECT_FLOAT_EQ(Image("level")->fHeight, row.fraction) << row.start << ".." << row.next;
        EXPECT_EQ(dynamic_cast<GuiButtonEx*>(C("newLevel"))->Suffix(), row.suffix);
    }

    // The hi-tech mirror shows the place of the selected hi-tech item.
    GuiWindow* bar =
        ShowWindowOf("bar", {Field("HITECHPLACE", "q1", 20, 220, 20, 20, {"(cells 1 1)", "(acceptClass ALL)"}),
                             Field("PLACE_MIRROR", "shown", 200, 220, 20, 20, {"(hiTechMirror)"})});
    ASSERT_NE(GameGui().hiTechMirror, nullptr);
    Hero hero;
    auto item = MakeItem<HiTech>(kHiTechType);
    // The hero takes ownership below, and raw still points to the same item for the selection.
    HiTech* raw = item.get();
    ItemIcon* icon = MakeItemIcon(*raw, bar);
    hero.EquipItem(std::move(item));
    ASSERT_EQ(PlaceOf(bar, "q1")->PlaceIcon(*icon, nullptr), 1);
    GameGui().UpdateStatusControlsFor(guiManager, &hero);
    // The icon already lies in q1, but without a selection the mirror has no source.
    EXPECT_EQ(GameGui().hiTechMirror->Source(), nullptr);
    ASSERT_TRUE(hero.SelectHiTech(raw));
    GameGui().UpdateStatusControlsFor(guiManager, &hero);
    EXPECT_EQ(GameGui().hiTechMirror->Source(), PlaceOf(bar, "q1"));
    hero.DeselectHiTech(nullptr);
}

} // namespace
