/*
 * Runs the hero's windows: the inventory with its trade prices and item services, the
 * characteristics sheet with its add-point buttons, and the hi-tech bar. Each window works on its
 * owner, an Actor that may be null or no Hero, so hero-only steps go through HeroOf first. The
 * inventory answers clicks and cursor modes by changing the item and the hero's batteries, or by
 * opening a service dialog. The characteristics window collects its labels while its file is read
 * and later writes the owner's values into them; a label the file leaves out stays null and is
 * skipped.
 */
#include "game/ui/HeroWindows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "actors/Actor.h"
#include "actors/Hero.h"
#include "actors/HiTech.h"
#include "actors/Item.h"
#include "actors/ItemVocabulary.h"
#include "actors/RandomItem.h"
#include "actors/Weapon.h"
#include "core/base/Keyboard.h"
#include "core/engine/GuiPort.h"
#include "core/engine/ScriptDraw.h"
#include "core/io/TextUtil.h"
#include "core/text/Local.h"
#include "core/text/Parcon.h"
#include "game/ui/ItemIcon.h"
#include "game/ui/ItemPlace.h"
#include "game/ui/ShopDialogs.h"
#include "game/ui/ShopWindow.h"
#include "gui/GuiManager.h"

namespace {

constexpr std::uint32_t kUsableRequirement = 0xFFC0D6F5u;
constexpr std::uint32_t kUnusableRequirement = 0xFFFFAAAAu;
constexpr std::uint32_t kPriceColour = 0xFFFFF4D8u;
constexpr std::uint32_t kRefusedColour = 0xFFFF6666u;
// The standard weapon's stand-in is drawn dimmed: what the hero fights with, not an item to take.
constexpr std::uint32_t kStandInTint = 0x9C9C9Cu;
constexpr const char* kStandInName = "standardWeapon";

// The class bit is what makes the static_cast valid. Null comes back for a null actor and for one
// without the bit.
Hero* HeroOf(Actor* actor)
{
    return actor && (actor->GetClassBit() & Hero::kClassBit) ? static_cast<Hero*>(actor) : nullptr;
}

// A null label is skipped, so callers can pass labels the window file did not define.
void SetNumber(GuiLabel* label, long long value)
{
    if (label) label->SetText(std::to_string(value).c_str());
}

// Colour 0 means none was given and leaves the label as it is. Callers rely on this when they set
// a base colour first and an optional one after it.
void SetColour(GuiLabel* label, std::uint32_t colour)
{
    if (label && colour != 0) label->fontColor = colour;
}

// The word that follows when it is the control's kind: the window file may name it.
void SkipKindWord(ParconCursor& cursor, const char* kindName)
{
    // The position is remembered because reading moves the cursor: a word that is not the kind
    // belongs to the control's own data and must be there for the next reader.
    const std::size_t at = cursor.Index();
    const char* word = cursor.NextIsLeaf() ? cursor.NextString() : nullptr;
    if (!word || std::strcmp(word, kindName) != 0) cursor.SetIndex(at);
}

// A table text used as a format for one integer: only when its one conversion is "%d" (and "%%"
// escapes); any other text is shown as it stands, never handed to printf.
std::string FormatOneNumber(const char* format, long long value)
{
    // With 40, "to %d%%" gives "to 40%". A second "%d", another conversion such as "%s", or a lone
    // "%" at the end gives back the whole text unchanged, dropping what was built so far.
    std::string out;
    int conversions = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            ++p;
        } else if (p[1] == 'd' && conversions == 0) {
            out += std::to_string(value);
            ++conversions;
            ++p;
        } else {
            // At the end of the text p[1] is the terminating zero, so a trailing "%" ends here too
            // and nothing is read past the end.
            return format;
        }
    }
    return out;
}

// The dialog gets its item and customer before it is opened, and Open takes over its ownership.
template <typename Dialog>
void OpenServiceDialog(Item* item, Actor* customer, const char* windowName)
{
    auto dialog = std::make_unique<Dialog>();
    dialog->Setup(item, customer);
    ItemDialog::Open(std::move(dialog), windowName);
}

// A key without a text in the table is shown itself, so the price still appears. A text "Price"
// with 120 gives "Price:  120".
void AddPriceLine(const char* key, long long price, std::uint32_t colour)
{
    const char* text = localStrings.Get(key, true);
    const std::string line = std::string(text ? text : key) + ":  " + std::to_string(price);
    guiManager.AddInfoText(line.c_str(), colour);
}

} // namespace

// Adds nothing for an item without requirements. Without an owner there is nobody to fail them, so
// the line takes the usable colour.
void AddRequirementInfo(const Item& item, const Actor* owner)
{
    std::string text;
    if (!item.GetRequirementText(text) || text.empty()) return;
    const bool usable = !owner || owner->CanUse(item);
    guiManager.AddInfoText(text.c_str(), usable ? kUsableRequirement : kUnusableRequirement);
}

// ---------------------------------------------------------------- inventory

HeroInventoryWindow::~HeroInventoryWindow() { LeaveTrade(); }

// The trade link is cut before the base class frees the window. The destructor calls LeaveTrade as
// well; a second call finds no partner and does nothing.
void HeroInventoryWindow::Free()
{
    LeaveTrade();
    ItemWindow::Free();
}

// Undoes the trade link on both sides. The shop's side is cleared only if it still points back
// here, so a shop that has moved on to another partner keeps its customer.
void HeroInventoryWindow::LeaveTrade()
{
    auto* shop = dynamic_cast<NpcShopWindow*>(tradePartner);
    tradePartner = nullptr;
    if (!shop || shop->tradePartner != this) return;
    shop->customer = nullptr;
    shop->tradePartner = nullptr;
}

bool HeroInventoryWindow::Update(bool takeInput, bool unblocked)
{
    TintIcons();
    const bool result = ItemWindow::Update(takeInput, unblocked);
    UpdateStandIn(takeInput);
    return result;
}

// Finds the first equipment place that takes the icon. Inventory places and hi-tech places are
// passed over; null when no place fits.
ItemPlace* HeroInventoryWindow::SlotFor(const ItemIcon& icon) const
{
    for (const auto& control : Controls()) {
        auto* place = dynamic_cast<ItemPlace*>(control.get());
        if (place && !place->inventory && !place->Is(kGuiHiTechPlace) && place->AcceptsItem(icon)) return place;
    }
    return nullptr;
}

ItemIcon* HeroInventoryWindow::StandIn() const
{
    for (const auto& control : ItemIcons())
        if (control->name == kStandInName) return dynamic_cast<ItemIcon*>(control.get());
    return nullptr;
}

const ItemIcon* HeroInventoryWindow::StandardWeaponStandIn() const
{
    const ItemIcon* icon = StandIn();
    return icon && icon->visible ? icon : nullptr;
}

// Keeps one icon in the weapon slot for the standard weapon. Each update works out which item
// should be shown, removes an icon that no longer matches, makes a missing one, and then shows or
// hides it depending on whether the slot is empty.
void HeroInventoryWindow::UpdateStandIn(bool takeInput)
{
    // The standard weapon while it is the weapon in hand; a weapon item in hand has its own icon.
    Item* standard = nullptr;
    if (owner && owner->standardWeapon && owner->weapon == owner->standardWeapon.get())
        standard = dynamic_cast<Item*>(owner->standardWeapon.get());
    ItemIcon* standIn = StandIn();
    // A stand-in of another weapon (the hero's standard weapon changed) goes.
    if (standIn && standIn->GetItem() != standard) {
        // RemoveControl takes the icon out of the window, and only then is it deleted here;
        // deleting it while still listed would leave the window with a dead pointer.
        if (RemoveControl(standIn)) delete standIn;
        standIn = nullptr;
    }
    // An item that already has an icon gets no second one.
    if (!standIn && standard && !standard->icon) {
        standIn = MakeItemIcon(*standard, this);
        if (!standIn) return;
        standIn->name = kStandInName;
        AddControl(standIn);
        // The layout has to come before the centring below, which needs the icon's screen size. A
        // window without a manager takes the screen size from the global one.
        standIn->Layout(manager ? manager->ScreenSize() : guiManager.ScreenSize(), GuiScreenSize{refW, refH});
        // Never under the mouse for the GUI's item handling: nothing picks it up.
        standIn->mouseInput = false;
        standIn->images.SetRGB(kStandInTint);
    }
    if (!standIn) return;
    ItemPlace* slot = SlotFor(*standIn);
    // With no fitting slot the icon is hidden too, and the return that follows keeps the null slot
    // from being used.
    standIn->visible = slot && slot->Icons().empty();
    if (!standIn->visible) return;
    // Centres the icon in the slot; the vertical half-gap is subtracted. A 40 by 60 icon in a 60
    // by 80 slot at (100, 300) goes to (110, 290).
    standIn->MoveTo(slot->screenX + (slot->screenW - standIn->screenW) / 2.0f,
                    slot->screenY - (slot->screenH - standIn->screenH) / 2.0f);
    // The item's own lines, never a trade's: the hero's own weapon is not for sale.
    if (takeInput && standIn->IsMouseOver()) {
        const bool altHeld = keyboard.IsDown(Keyboard::kAlt);
        if (ItemWindow::ShowItemInfo(*standIn, altHeld) && !altHeld) AddRequirementInfo(*standard, owner);
    }
}

// Runs each update, since what the owner can use may change while the window is open. Usable items
// get plain white, which also takes back an earlier red tint.
void HeroInventoryWindow::TintIcons()
{
    for (const auto& control : Controls()) {
        auto* place = dynamic_cast<ItemPlace*>(control.get());
        if (!place) continue;
        for (ItemIcon* icon : place->Icons()) {
            const Item* item = icon ? icon->GetItem() : nullptr;
            if (!item) continue;
            const bool usable = !owner || owner->CanUse(*item);
            icon->images.SetRGB(usable ? 0xFFFFFFu : 0xFF8888u);
        }
    }
}

void HeroInventoryWindow::OnShow(bool fireEvents)
{
    ItemWindow::OnShow(fireEvents);
    if (visible) {
        TintIcons();
        return;
    }
    // The window was hidden: a trade ends with it, and equipment the owner can no longer use is
    // dropped now, not while the player is still rearranging it.
    LeaveTrade();
    if (owner) owner->DropUnusableEquipment();
}

void HeroInventoryWindow::OnItemRemoved(ItemPlace& place, ItemIcon& icon) { ItemWindow::OnItemRemoved(place, icon); }

// Equipment places refuse an item the owner cannot use. Inventory places take it, so it can still
// be carried.
int HeroInventoryWindow::GetDropMode(ItemPlace& place, ItemIcon& icon)
{
    const Item* item = icon.GetItem();
    if (!place.inventory && item && owner && !owner->CanUse(*item)) return kDropRefuse;
    return kDropNormal;
}

// A true answer stops the caller from offering the click to further icons under the mouse; false
// lets the next one try. Left clicks go to the base class, right clicks use a medkit or a hi-tech
// item.
bool HeroInventoryWindow::ClickIcon(ItemIcon& icon, bool rightButton)
{
    if (!rightButton) return ItemWindow::ClickIcon(icon, false);
    Hero* hero = HeroOf(owner);
    Item* item = icon.GetItem();
    if (!hero || !item || hero->IsDead()) return false;
    if (item->itemType & itemtype::kMedkit) {
        // A living hero who carries the kit and cannot use it has his whole life: he hears why.
        if (!hero->UseMedKit(item)) ShowHudNotice("msg.unhurt", {});
        return true;
    }
    auto* hiTech = dynamic_cast<HiTech*>(item);
    if (!hiTech) return false;
    // The item is selected before it is started, and one already selected is not selected again.
    if (hero->selectedHiTech != hiTech) hero->SelectHiTech(hiTech);
    // A right click on a running ability that stops on reuse ends it; in the other cases the click
    // asks the hero to start it.
    if (!hiTech->IsAbilityIdle() && hiTech->StopsOnReuse())
        hiTech->StopAbility(true);
    else
        hero->StartHiTech(*hiTech, Vector3(), false, nullptr);
    return true;
}

// There are three ways: a scanner identifies at no charge, a right click pays at once, a left
// click opens the dialog. False means the icon has nothing to identify, and the next icon under
// the mouse is tried.
bool HeroInventoryWindow::IdentifyIcon(ItemIcon& icon, bool rightButton, bool byScanner)
{
    Hero* hero = HeroOf(owner);
    Item* item = icon.GetItem();
    if (!hero || !item || !item->unidentified) return false;
    if (byScanner) {
        item->SetUnidentified(false);
        return true;
    }
    // With a price of 30, a hero with 30 batteries ends at 0 and knows the item; with 29 nothing
    // changes. The click counts as handled in both cases.
    const std::int32_t price = ItemIdentifyPrice();
    if (rightButton) {
        // Paid only when the hero has the batteries; too few leave the item as it is.
        if (hero->GetBatteryCount() >= price) {
            item->SetUnidentified(false);
            if (price > 0) hero->AddBatteries(-price);
        }
        return true;
    }
    OpenServiceDialog<IdentifyDialog>(item, hero, "identifyDialog");
    return true;
}

// A left click without a scanner opens the dialog; the others repair at once, as far as
// ComputeRepair allows for the batteries at hand. An item with no repair cost answers false and
// leaves the click to the next icon.
bool HeroInventoryWindow::RepairIcon(ItemIcon& icon, bool rightButton, bool byScanner)
{
    Hero* hero = HeroOf(owner);
    Item* item = icon.GetItem();
    if (!hero || !item || item->GetRepairCost() <= 0) return false;
    if (rightButton || byScanner) {
        // A scanner's repair is paid like a right-button one.
        std::int32_t durability = 0, cost = 0;
        if (ComputeRepair(*item, hero->GetBatteryCount(), &durability, &cost, 1)) {
            if (cost > 0) hero->AddBatteries(-cost);
            // The computed durability is a whole number while the maximum is a float, so the
            // minimum keeps the result from passing the item's limit.
            item->durability = std::min(item->maxDurability, static_cast<float>(durability));
        }
        return true;
    }
    OpenServiceDialog<RepairDialog>(item, hero, "repairDialog");
    return true;
}

// Works on hi-tech items only: the cast gives null for any other item and for an icon without one,
// and the answer is then false.
bool HeroInventoryWindow::ChargeIcon(ItemIcon& icon, bool rightButton, bool byScanner)
{
    Hero* hero = HeroOf(owner);
    auto* item = dynamic_cast<HiTech*>(icon.GetItem());
    if (!hero || !item || item->GetRechargeCost() <= 0) return false;
    if (byScanner) {
        // Unlike a repair, a scanner's charge takes no batteries and fills the item to its
        // maximum.
        item->SetUsagesLeft(item->maxUsages);
        return true;
    }
    if (rightButton) {
        std::int32_t usages = 0, cost = 0;
        if (ComputeCharge(*item, hero->GetBatteryCount(), &usages, &cost, 1)) {
            if (cost > 0) hero->AddBatteries(-cost);
            // The count is capped, so the item cannot end with more usages than its maximum.
            item->SetUsagesLeft(std::min(usages, item->maxUsages));
        }
        return true;
    }
    OpenServiceDialog<ChargeDialog>(item, hero, "chargeDialog");
    return true;
}

// Builds on the base class's lines: requirements are added unless Alt is held, and a price only
// while trading. Which price depends on the cursor mode: identify, repair, charge, or the selling
// price when none of these is set.
bool HeroInventoryWindow::ShowItemInfo(ItemIcon& icon, bool altHeld)
{
    if (!ItemWindow::ShowItemInfo(icon, altHeld)) return false;
    const Item* item = icon.GetItem();
    if (!altHeld) AddRequirementInfo(*item, owner);
    if (altHeld || !tradePartner) return true;
    const std::uint32_t mode = guiManager.CursorMode();
    Hero* hero = HeroOf(owner);
    const std::int32_t batteries = hero ? hero->GetBatteryCount() : 0;
    // The literal bits match the GameGuiHooks modes: 4 identifies, 1 repairs and 2 charges. Each
    // branch returns, so a mode's price never appears together with the selling price.
    if (mode & 4u) {
        if (!item->unidentified) return true;
        // The mode also carries the item types it applies to. The click handling makes the same
        // test, so a price is shown where a click would be accepted and a refusal where it would
        // not.
        if (mode & item->itemType) {
            const std::int32_t price = ItemIdentifyPrice();
            AddPriceLine("c.identifyValue", price, batteries < price ? kRefusedColour : kPriceColour);
        } else if (const char* text = localStrings.Get("c.dontInidentifyNow", true)) {
            guiManager.AddInfoText(text, kRefusedColour);
        }
        return true;
    }
    if (mode & 1u) {
        if (!(item->maxDurability > 0.0f && item->maxDurability > item->durability)) return true;
        // Starts from a full repair at full cost; for a hero, ComputeRepair may then replace both
        // values with what his batteries allow.
        std::int32_t durability = static_cast<std::int32_t>(item->maxDurability), cost = item->GetRepairCost();
        if (hero) ComputeRepair(*item, batteries, &durability, &cost, 1);
        if (cost < 1) return true;
        const std::uint32_t colour = batteries < cost ? kRefusedColour : kPriceColour;
        // A full repair shows the plain price. A partial one names the durability it would reach,
        // so the player sees that the price does not cover all of it.
        if (durability == static_cast<std::int32_t>(item->maxDurability)) {
            AddPriceLine("c.repairValue", cost, colour);
        } else {
            const char* format = localStrings.Get("c._repairValueTo", true);
            const std::string line =
                FormatOneNumber(format ? format : "c._repairValueTo", durability) + ":  " + std::to_string(cost);
            guiManager.AddInfoText(line.c_str(), colour);
        }
        return true;
    }
    if (mode & 2u) {
        const auto* hiTech = dynamic_cast<const HiTech*>(item);
        if (!hiTech || hiTech->usagesLeft >= hiTech->maxUsages || hiTech->chargeCostPerUsage == 0) return true;
        // The price shown is for a single usage, whatever number is missing.
        const std::int32_t one = hiTech->chargeCostPerUsage;
        AddPriceLine("c.1chargeValue", one, batteries < one ? kRefusedColour : kPriceColour);
        return true;
    }
    // Asked without a place of its own: whether the partner would take the item at all.
    ItemPlace anyPlace;
    // The partner answers for its own stock rules, and a refusal replaces the price line.
    if (ItemHooksOf(tradePartner).GetDropMode(anyPlace, icon) == kDropRefuse) {
        const char* text = localStrings.Get("c.cantSellHere", true);
        guiManager.AddInfoText(text ? text : "c.cantSellHere", kRefusedColour);
        return true;
    }
    AddPriceLine("c.sellValue", item->GetSellPrice(), kPriceColour);
    return true;
}

// ---------------------------------------------------------------- add-point button

std::unique_ptr<GuiControl> AddPointButton::Clone() const
{
    // A new button of this exact type is made first, so that the copy keeps its click handling as
    // well as the base class's data.
    auto copy = std::make_unique<AddPointButton>();
    copy->CopyFrom(*this);
    return copy;
}

void AddPointButton::CopyFrom(const GuiControl& other)
{
    GuiButton::CopyFrom(other);
    // A source that is another kind of control leaves the characteristic as it was.
    if (const auto* o = dynamic_cast<const AddPointButton*>(&other)) characteristic = o->characteristic;
}

// Spends one of the hero's free points on this button's characteristic. The range check comes
// before the deduction, so a button with an unknown characteristic (5) costs a hero nothing.
void AddPointButton::OnClick()
{
    GuiButton::OnClick();
    auto* characteristics = dynamic_cast<HeroCharacteristicsWindow*>(window);
    Hero* hero = characteristics ? HeroOf(characteristics->owner) : nullptr;
    if (!characteristics || !characteristics->owner) return;
    if (hero) {
        if (hero->freePoints < 1 || characteristic < 0 || characteristic > 3) return;
        --hero->freePoints;
    }
    characteristics->owner->AddCharacteristic(characteristic, 1);
    // The hero's statistics follow the new base value, and the window shows them.
    characteristics->owner->RecomputeStats();
    // Refreshes the whole sheet, because one point can change derived values and may use up the
    // last free point, which turns the buttons off.
    characteristics->UpdateAll();
}

void AddPointButton::OnDown()
{
    // The base class handles the event first, so the picture is chosen from the state it leaves;
    // the two handlers below keep the same order.
    GuiButton::OnDown();
    RefreshPicture();
}

void AddPointButton::OnUp()
{
    GuiButton::OnUp();
    RefreshPicture();
}

void AddPointButton::OnChangeOver()
{
    GuiButton::OnChangeOver();
    RefreshPicture();
}

void AddPointButton::RefreshPicture()
{
    // An inactive button shows "off" even under the mouse. An active one shows "on_over" while
    // hovered or pressed, otherwise "on".
    const char* shown = !active ? "off" : (!over && !leftPressed) ? "on" : "on_over";
    // The shown image at full opacity, every other hidden.
    SetOneImageAlpha(shown, 255, 0.0f, true);
}

// ---------------------------------------------------------------- characteristics

GuiLabel* HeroCharacteristicsWindow::ReadLabel(ParconCursor& cursor)
{
    SkipKindWord(cursor, "LABEL");
    return dynamic_cast<GuiLabel*>(CreateControl(cursor, "LABEL"));
}

// Handles one entry of the window file. True means the entry is dealt with, including one whose
// characteristic or energy name is unknown and which therefore makes no label; unknown keys go to
// the base class.
bool HeroCharacteristicsWindow::ReadKey(ParconCursor& cursor)
{
    const char* keyName = cursor.List()->Name();
    if (!keyName) return false;
    const std::string key(keyName);
    const auto isBase = [](const char* word) { return word && std::strcmp(word, "BASE") == 0; };
    if (key == "addPointBut") {
        const char* word = cursor.NextString();
        const int index = word ? CharacteristicIndexOfName(word) : -1;
        SkipKindWord(cursor, "BUTTON");
        auto button = std::make_unique<AddPointButton>();
        // The window is set before loading, and the click handler later finds the characteristics
        // window through it.
        button->window = this;
        button->Load(cursor);
        // An unknown characteristic name gives a button that spends nothing.
        button->characteristic = index >= 0 ? index : 5;
        // The window takes over the button here; the addPoint table keeps just a plain pointer to
        // it.
        AddPointButton* raw = button.release();
        AddControl(raw);
        if (index >= 0 && index < 4) addPoint[index] = raw;
    } else if (key == "labPoints") {
        const char* word = cursor.NextString();
        const int index = word ? CharacteristicIndexOfName(word) : -1;
        // The word is read whether or not it is "BASE", so the cursor stands at the label's data
        // either way.
        const bool base = isBase(cursor.NextString());
        if (index < 0 || index >= 4) return true;
        GuiLabel* label = ReadLabel(cursor);
        (base ? baseLabel : currentLabel)[index] = label;
    } else if (key == "labLifeVal" || key == "labEnergyVal") {
        // For life and energy, "BASE" marks the label of the maximum; any other word marks the
        // current value.
        const bool base = isBase(cursor.NextString());
        GuiLabel* label = ReadLabel(cursor);
        if (key == "labLifeVal")
            (base ? lifeMaxLabel : lifeLabel) = label;
        else
            (base ? energyMaxLabel : energyLabel) = label;
    } else if (key == "labResistVal") {
        const char* word = cursor.NextString();
        const int energyKind = !word                      ? -1
                               : EqualNoCase(word, "en1") ? 0
                               : EqualNoCase(word, "en2") ? 1
                               : EqualNoCase(word, "en3") ? 2
                                                          : -1;
        if (energyKind < 0) return true;
        resistLabel[energyKind] = ReadLabel(cursor);
    } else if (key == "labLevelVal") {
        levelLabel = ReadLabel(cursor);
    } else if (key == "labExpVal") {
        expLabel = ReadLabel(cursor);
    } else if (key == "labExpNextVal") {
        expNextLabel = ReadLabel(cursor);
    } else if (key == "labFreePoints") {
        freePointsLabel = ReadLabel(cursor);
    } else if (key == "labFightVal") {
        fightLabel = ReadLabel(cursor);
    } else if (key == "labArmourVal") {
        armourLabel = ReadLabel(cursor);
    } else if (key == "labDamageVal") {
        damageLabel = ReadLabel(cursor);
    } else if (key == "fontColorBase" || key == "fontColorNow" || key == "fontColorInactive") {
        // Separate declarations fix the reading order as red, green, blue, alpha. As arguments of
        // one call, the reads could run in any order.
        const float r = cursor.NextFloat(), g = cursor.NextFloat(), b = cursor.NextFloat(), a = cursor.NextFloat();
        const std::uint32_t colour = PackColor(r, g, b, a);
        (key == "fontColorBase" ? colorBase : key == "fontColorNow" ? colorNow : colorInactive) = colour;
    } else {
        return ItemWindow::ReadKey(cursor);
    }
    return true;
}

// The base colour is applied once the entries are read, so the file may name colours before or
// after the labels. A file without one keeps the labels' own colours.
void HeroCharacteristicsWindow::OnLoaded()
{
    ItemWindow::OnLoaded();
    if (colorBase == 0) return;
    for (int i = 0; i < 4; ++i) {
        SetColour(baseLabel[i], colorBase);
        SetColour(currentLabel[i], colorBase);
    }
    for (GuiLabel* label : {lifeMaxLabel, lifeLabel, energyMaxLabel, energyLabel, freePointsLabel, armourLabel})
        SetColour(label, colorBase);
    for (GuiLabel* label : resistLabel) SetColour(label, colorBase);
}

// The sheet is filled each time it is shown, so changes made while it was hidden appear at once.
void HeroCharacteristicsWindow::OnShow(bool fireEvents)
{
    ItemWindow::OnShow(fireEvents);
    if (visible) UpdateAll();
}

void HeroCharacteristicsWindow::UpdateExperience()
{
    const Hero* hero = HeroOf(owner);
    if (!hero) return;
    SetNumber(levelLabel, hero->level);
    SetNumber(expLabel, hero->experience);
    SetNumber(expNextLabel, hero->nextLevelExperience);
}

void HeroCharacteristicsWindow::UpdateCharacteristic(int index)
{
    if (!owner || index < 0 || index >= 4) return;
    const std::int32_t base = owner->baseCharacteristics[index], now = owner->characteristics[index];
    SetNumber(baseLabel[index], base);
    SetNumber(currentLabel[index], now);
    // A value that differs from its base, raised or lowered, takes the "now" colour if the file
    // gave one; otherwise it takes the base colour.
    SetColour(currentLabel[index], base != now && colorNow != 0 ? colorNow : colorBase);
}

void HeroCharacteristicsWindow::UpdateFreePoints()
{
    if (!owner) return;
    const Hero* hero = HeroOf(owner);
    // An owner that is not a Hero has no points, which also turns the buttons off.
    const std::int32_t points = hero ? hero->freePoints : 0;
    SetNumber(freePointsLabel, points);
    // The base colour goes first so that, without an inactive colour in the file, the label falls
    // back to it and does not keep an older one.
    SetColour(freePointsLabel, colorBase);
    if (points < 1) SetColour(freePointsLabel, colorInactive);
    for (const auto& control : Controls())
        if (auto* button = dynamic_cast<AddPointButton*>(control.get())) {
            button->active = points >= 1;
            button->RefreshPicture();
        }
}

// Rounds up, so a sliver of life such as 0.3 shows as 1 and not 0. The colours compare the rounded
// numbers: 99.2 of 100 reads 100 and counts as full.
void HeroCharacteristicsWindow::UpdateLife()
{
    if (!owner) return;
    const float most = std::ceil(owner->lifeMax), now = std::ceil(owner->hp);
    SetNumber(lifeMaxLabel, static_cast<long long>(most));
    SetNumber(lifeLabel, static_cast<long long>(now));
    SetColour(lifeLabel, most != now && colorNow != 0 ? colorNow : colorBase);
}

// Rounds and colours energy the same way as life, so the two rows agree on when a value counts as
// full.
void HeroCharacteristicsWindow::UpdateEnergy()
{
    if (!owner) return;
    const float most = std::ceil(owner->energyMax), now = std::ceil(owner->energy);
    SetNumber(energyMaxLabel, static_cast<long long>(most));
    SetNumber(energyLabel, static_cast<long long>(now));
    SetColour(energyLabel, most != now && colorNow != 0 ? colorNow : colorBase);
}

void HeroCharacteristicsWindow::UpdateResist(int energyKind)
{
    if (!owner || energyKind < 0 || energyKind >= 3 || !resistLabel[energyKind]) return;
    const float resist = owner->resistances[energyKind];
    // From 75 on the label reads "max"; below that the fraction is cut off, so 74.9 reads "74 %".
    const std::string text = resist >= 75.0f ? "max" : std::to_string(static_cast<int>(resist)) + " %";
    resistLabel[energyKind]->SetText(text.c_str());
    SetColour(resistLabel[energyKind], colorBase);
    // Zero and negative resistance take the inactive colour. The early return above has already
    // made sure the label exists.
    if (!(resist > 0.0f)) SetColour(resistLabel[energyKind], colorInactive);
}

// Subtracting a half and rounding up gives 12 for 12.5 and 13 for 12.6.
void HeroCharacteristicsWindow::UpdateFight()
{
    if (!HeroOf(owner)) return;
    // Half-way fractions round down.
    SetNumber(fightLabel, static_cast<long long>(std::ceil(owner->fightSkill - 0.5f)));
}

void HeroCharacteristicsWindow::UpdateArmour()
{
    if (!HeroOf(owner)) return;
    SetNumber(armourLabel, static_cast<long long>(owner->armour));
    SetColour(armourLabel, colorBase);
    // The test is on the value before its fraction is cut off: armour of 0.9 reads 0 and is shown
    // as inactive.
    if (owner->armour < 1.0f) SetColour(armourLabel, colorInactive);
}

// Without a weapon, or with one the hero cannot use, both limits stay 0 and the label shows his
// bonus alone.
void HeroCharacteristicsWindow::UpdateDamage()
{
    Hero* hero = HeroOf(owner);
    if (!hero || !damageLabel) return;
    float low = 0, high = 0;
    if (const auto* weapon = dynamic_cast<const Weapon*>(hero->weapon); weapon && hero->CanUse(*weapon)) {
        low = weapon->damageMin;
        high = weapon->damageMax;
    }
    const float bonus = hero->damageBonus;
    // The bonus is added before rounding down: limits 10.5 and 14 with a bonus of 1.6 give 12.1
    // and 15.6, shown as "12 - 15".
    const long long a = static_cast<long long>(std::floor(low + bonus)),
                    b = static_cast<long long>(std::floor(high + bonus));
    // The unrounded limits decide whether one number or a range is shown, so limits of 10.1 and
    // 10.4 without a bonus read "10 - 10".
    const std::string text = low == high ? std::to_string(a) : std::to_string(a) + " - " + std::to_string(b);
    damageLabel->SetText(text.c_str());
}

void HeroCharacteristicsWindow::UpdateAll()
{
    UpdateExperience();
    for (int i = 0; i < 4; ++i) UpdateCharacteristic(i);
    UpdateFreePoints();
    UpdateLife();
    UpdateEnergy();
    for (int i = 0; i < 3; ++i) UpdateResist(i);
    UpdateFight();
    UpdateArmour();
    UpdateDamage();
}

// Updates just the group of labels that changed; a value without a case of its own refreshes the
// whole sheet.
void HeroCharacteristicsWindow::Refresh(int labels)
{
    switch (labels) {
    case GuiPort::kLabelsExperience: UpdateExperience(); break;
    case GuiPort::kLabelsLife: UpdateLife(); break;
    case GuiPort::kLabelsEnergy: UpdateEnergy(); break;
    case GuiPort::kLabelsArmour: UpdateArmour(); break;
    case GuiPort::kLabelsDamage: UpdateDamage(); break;
    default: UpdateAll(); break;
    }
}

// ---------------------------------------------------------------- hi-tech bar

bool HeroHiTechWindow::Update(bool takeInput, bool unblocked)
{
    const bool result = ItemWindow::Update(takeInput, unblocked);
    const std::uint8_t edges = manager ? manager->MouseEdges() : 0;
    // A left press closes the bar wherever it lands, even on the bar. A right press closes it only
    // outside, so the icons on it can be right-clicked while it stays open.
    const bool close = (edges & kEdgeLeftDown) || ((edges & kEdgeRightDown) && !mouseOver);
    // Closed for the press: when the press is on a key that toggles the bar, the key's click
    // (on release) must not open the bar again.
    if (close && manager && visible && !removed) manager->CloseForPress(this);
    return result;
}

// Adds the requirement line to the base class's info unless Alt is held. It shows no prices, since
// this window has no trade handling.
bool HeroHiTechWindow::ShowItemInfo(ItemIcon& icon, bool altHeld)
{
    if (!ItemWindow::ShowItemInfo(icon, altHeld)) return false;
    if (!altHeld) AddRequirementInfo(*icon.GetItem(), owner);
    return true;
}
