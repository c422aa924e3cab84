/*
 * Works out what a repair or recharge costs, fills the identify, repair, charge and buy dialogs,
 * and carries out the deal when their button is pressed. A dialog's Fill compares the price with
 * the customer's batteries and passes a prepared action to AddServiceLines, which attaches it to a
 * button only if the deal is affordable. Pressing it runs Execute, which checks the common
 * conditions, calls the action's Act and hides the dialog on success. Repair and charge spend the
 * cost stored by Fill, while identify and buy ask for the price again.
 */
#include "game/ui/ShopDialogs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "actors/Actor.h"
#include "actors/Hero.h"
#include "actors/HiTech.h"
#include "actors/Item.h"
#include "actors/ItemPrices.h"
#include "actors/RandomItem.h"
#include "core/text/Local.h"
#include "game/ui/ItemIcon.h"
#include "game/ui/ItemWindow.h"
#include "game/ui/ShopWindow.h"
#include "gui/GuiManager.h"

namespace {

struct LineStyle {
    std::uint32_t colour; // 0: the window's
    float size, gap;
};
constexpr LineStyle kStateStyle{0xff99aaccu, 0.53f, 6.0f}, kCaptionStyle{0, 0.5f, 0.0f},
    kPriceAffordable{0xffaabbffu, 0.62f, 10.0f}, kPriceTooHigh{0xffff5555u, 0.62f, 10.0f},
    kActionButton{0xffffffffu, 0.55f, 2.0f}, kActionGrey{0x99999999u, 0.55f, 2.0f};
constexpr float kNameSize = 0.7f;

// A string of the table, or the key itself when the table lacks it.
std::string Text(const char* key)
{
    const char* text = localStrings.Get(key, true);
    return text ? text : key;
}

// A "c._" key used as a format with two integers; empty when the table lacks the key.
std::string Formatted(const char* key, long a, long b = 0)
{
    const char* format = localStrings.Get(key, true);
    // The arguments are long, so "%d" is rewritten to "%ld", for the first two only. Any other
    // percent sign is doubled: "%d/%d %s" becomes "%ld/%ld %%s", and the last part prints
    // literally as "%s".
    if (!format) return {};
    // The table's formats take integers only: anything else in them is printed as it stands.
    std::string safe;
    int conversions = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            safe += *p;
            continue;
        }
        if (p[1] == '%') {
            safe += "%%";
            ++p;
            continue;
        }
        if (p[1] == 'd' && conversions < 2) {
            safe += "%ld";
            ++conversions;
            ++p;
            continue;
        }
        safe += "%%";
    }
    char line[512];
    std::snprintf(line, sizeof line, safe.c_str(), a, b);
    return line;
}

std::int32_t BatteriesOf(const Actor* actor) { return actor ? actor->GetBatteryCount() : 0; }

} // namespace

// Returns whether the customer can pay for at least some repair; the outputs then hold the best
// result the money buys. With maximum durability zero or less the outputs are left untouched, so
// callers must preset them.
bool ComputeRepair(const Item& item, std::int32_t money, std::int32_t* newDurability, std::int32_t* cost,
                   std::int32_t minimumPoints)
{
    if (item.maxDurability <= 0.0f) return false;
    const int current = RoundHalfDown(item.durability), most = RoundHalfDown(item.maxDurability);
    const int missing = most - current;
    if (missing < 1) {
        *newDurability = most;
        *cost = 0;
        return false;
    }
    const std::int32_t full = item.GetRepairCost();
    if (full <= money) {
        *newDurability = most;
        *cost = full;
        return true;
    }
    const double perPoint = static_cast<double>(item.GetRepairBase()) / most;
    // With durability 40 of 100, a repair base of 200 and 50 batteries, a point costs 2, so 25
    // points are bought: durability 65 for 50 batteries. The quotient stays a double until it is
    // known to be below the missing points, so a huge one cannot overflow the int.
    const double affordable = perPoint > 0.0 ? std::trunc(static_cast<double>(money) / perPoint) : missing;
    int points = affordable < missing ? static_cast<int>(std::max(0.0, affordable)) : missing;
    // When not even one point is affordable, the minimum is priced anyway, so that the dialog can
    // show what the smallest repair would cost; the return value then tells that the money falls
    // short.
    if (points == 0) points = std::min(missing, minimumPoints);
    *cost = RoundHalfDown(points * perPoint);
    *newDurability = current + points;
    return *cost <= money;
}

// Buys whole usages up to the maximum. At 30 per usage, 100 batteries and 5 missing usages give 3
// usages for 90. With 20 batteries the minimum is priced instead and the answer is false; a full
// item gives cost 0 and false. A cost per usage of zero or less leaves the outputs untouched.
bool ComputeCharge(const HiTech& item, std::int32_t money, std::int32_t* newUsages, std::int32_t* cost,
                   std::int32_t minimumUsages)
{
    const std::int32_t perUsage = item.chargeCostPerUsage;
    if (perUsage <= 0) return false;
    const std::int32_t missing = std::max(0, item.maxUsages - item.usagesLeft);
    std::int32_t n = std::min(std::max(0, money) / perUsage, missing);
    const bool affordable = n != 0;
    if (n == 0 && missing > 0) n = minimumUsages;
    *cost = n * perUsage;
    *newUsages = item.usagesLeft + n;
    return affordable;
}

// ------------------------------------------------------------------ actions

void ServiceAction::Execute()
{
    if (!item || !customer || !item->icon) return;
    GuiWindow* dialog = button ? button->window : nullptr;
    GuiManager& manager = dialog && dialog->manager ? *dialog->manager : guiManager;
    // An item already on the mouse stops every action before anything is paid; a purchase needs
    // the hand for itself.
    if (manager.GetCarriedItem()) return;
    // A failed Act leaves the dialog open.
    if (!Act()) return;
    if (dialog && dialog->visible) manager.ShowWindow(dialog, false);
}

bool IdentifyAction::Act()
{
    customer->AddBatteries(-ItemIdentifyPrice());
    item->SetUnidentified(false);
    return true;
}

bool RepairAction::Act()
{
    customer->AddBatteries(-cost);
    // The target is a rounded whole number and can lie above a fractional maximum: with a maximum
    // of 99.7 a full repair aims at 100, and the limit stores 99.7.
    item->durability = std::min(item->maxDurability, static_cast<float>(newDurability));
    return true;
}

bool ChargeAction::Act()
{
    auto* hiTech = dynamic_cast<HiTech*>(item);
    // The type is checked before the batteries are taken, so a wrong item costs nothing.
    if (!hiTech) return false;
    customer->AddBatteries(-cost);
    hiTech->SetUsagesLeft(std::min(newUsages, hiTech->maxUsages));
    return true;
}

void TellBought(const Item& item, std::int32_t price)
{
    if (const char* name = item.VisibleName(); name && *name) ShowHudNotice("msg.bought", {name, price});
}

void TellCannotAfford(const Item& item, std::int32_t price, std::int32_t money)
{
    if (const char* name = item.VisibleName(); name && *name) ShowHudNotice("msg.cantAfford", {name, price, money});
}

bool BuyAction::Act()
{
    auto* icon = dynamic_cast<ItemIcon*>(item->icon);
    if (!icon) return false;
    // The bought item travels with the mouse until it is dropped; paid only once it is there.
    if (!ItemHooksOf(icon->window).PickUpIcon(*icon)) return false;
    const std::int32_t price = item->GetPrice();
    customer->AddBatteries(-price);
    TellBought(*item, price);
    return true;
}

// ------------------------------------------------------------------ dialogs

void ServiceDialog::AddServiceLines(float nameGap, const char* stateLine, const char* caption, std::int32_t price,
                                    bool affordable, const char* actionKey, std::unique_ptr<ServiceAction> action)
{
    AddLine(kLineLabel, item && item->VisibleName() ? item->VisibleName() : "", 0, kNameSize, nameGap);
    if (stateLine && *stateLine) AddLine(kLineLabel, stateLine, kStateStyle.colour, kStateStyle.size, kStateStyle.gap);
    AddLine(kLineLabel, caption, kCaptionStyle.colour, kCaptionStyle.size, kCaptionStyle.gap);
    const LineStyle& priceStyle = affordable ? kPriceAffordable : kPriceTooHigh;
    AddLine(kLineLabel, std::to_string(price).c_str(), priceStyle.colour, priceStyle.size, priceStyle.gap);
    const std::string actionText = Text(actionKey);
    if (affordable) {
        auto* button = static_cast<DialogButton*>(
            AddLine(kLineButton, actionText.c_str(), kActionButton.colour, kActionButton.size, kActionButton.gap));
        action->item = item;
        action->customer = customer;
        SetAction(*button, std::move(action));
    } else {
        AddLine(kLineLabel, actionText.c_str(), kActionGrey.colour, kActionGrey.size, kActionGrey.gap);
    }
    AddCancelLine();
}

void IdentifyDialog::Fill()
{
    const std::int32_t money = BatteriesOf(customer), price = ItemIdentifyPrice();
    // A price below 1 shows the grey label even to a customer with enough batteries.
    AddServiceLines(10.0f, nullptr, Text("c.identifyValue").c_str(), price, money >= price && price >= 1,
                    "c.identifyNow", std::make_unique<IdentifyAction>());
}

void RepairDialog::Fill()
{
    if (!item) return AddCancelLine(), void();
    const std::int32_t money = BatteriesOf(customer);
    // Preset to the unrepaired state, because ComputeRepair may return without writing them.
    std::int32_t newDurability = RoundHalfDown(item->durability), cost = 0;
    ComputeRepair(*item, money, &newDurability, &cost, 1);
    const std::string state =
        Formatted("c._durablity", RoundHalfDown(item->durability), RoundHalfDown(item->maxDurability));
    // A repair that stops short of the maximum names the durability it reaches, so the customer
    // sees that it is partial.
    const std::string caption = newDurability != RoundHalfDown(item->maxDurability)
                                    ? Formatted("c._repairValueTo", newDurability)
                                    : Text("c.repairValue");
    auto action = std::make_unique<RepairAction>();
    action->newDurability = newDurability;
    action->cost = cost;
    // An undamaged item has cost 0 and therefore gets no button.
    AddServiceLines(7.0f, state.c_str(), caption.c_str(), cost, money >= cost && cost >= 1, "c.repairNow",
                    std::move(action));
}

void ChargeDialog::Fill()
{
    auto* hiTech = dynamic_cast<HiTech*>(item);
    if (!hiTech) return AddCancelLine(), void();
    const std::int32_t money = BatteriesOf(customer);
    std::int32_t newUsages = hiTech->usagesLeft, cost = 0;
    // An item whose usages cost nothing has nothing to charge: its price shows as 0, greyed out.
    ComputeCharge(*hiTech, money, &newUsages, &cost, 1);
    const std::string state = Formatted("c._hiTechUsagesCount", hiTech->usagesLeft, hiTech->maxUsages);
    const std::string caption =
        newUsages == hiTech->maxUsages ? Text("c.chargeValue") : Formatted("c._chargeValueTo", newUsages);
    auto action = std::make_unique<ChargeAction>();
    action->newUsages = newUsages;
    action->cost = cost;
    AddServiceLines(7.0f, state.c_str(), caption.c_str(), cost, money >= cost && cost >= 1, "c.chargeNow",
                    std::move(action));
}

void BuyDialog::Fill()
{
    if (!item) return AddCancelLine(), void();
    // Unlike the services, a purchase has no lower limit on the price, so an item priced 0 can
    // still be taken.
    const std::int32_t money = NpcShopWindow::MoneyOf(customer), price = item->GetPrice();
    AddServiceLines(10.0f, nullptr, Text("c.buyValue").c_str(), price, money >= price, "c.buy",
                    std::make_unique<BuyAction>());
}
