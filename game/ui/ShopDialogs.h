// The paid services on one item: identify, repair and charge (from the inventory in the matching
// cursor mode) and buy (from a shop). Each dialog shows the item's name, what the service
// achieves, its price, the action (a button when the customer can pay, grey text when not) and
// cancel. Prices are paid in batteries.
#pragma once

#include <cstdint>

#include "game/ui/ItemDialog.h"

class Actor;
class HiTech;
class Item;

// A repair of the item with the money: true when a repair is possible and affordable. A full
// repair when the money covers it, else as many points as the money buys (at least
// min(missing, minimumPoints)).
bool ComputeRepair(const Item& item, std::int32_t money, std::int32_t* newDurability, std::int32_t* cost,
                   std::int32_t minimumPoints);
// A charge of the hi-tech item: true when at least one usage is affordable. An item whose usages
// cost nothing cannot be charged (false, outputs untouched).
bool ComputeCharge(const HiTech& item, std::int32_t money, std::int32_t* newUsages, std::int32_t* cost,
                   std::int32_t minimumUsages);

// Tells the player an item was bought, and for how much ("msg.bought").
void TellBought(const Item& item, std::int32_t price);
// The message line's "msg.cantAfford" (when the string table has it): the item's name, its price
// and the customer's money.
void TellCannotAfford(const Item& item, std::int32_t price, std::int32_t money);

// An action on the dialog's item for its customer; does nothing without either, without the
// item's icon or while an item hangs on the mouse, and closes the dialog after acting.
class ServiceAction : public DialogAction {
public:
    void Execute() override;

    Item* item = nullptr;
    Actor* customer = nullptr;

protected:
    // False: nothing happened and the dialog stays.
    virtual bool Act() = 0;
};

class IdentifyAction : public ServiceAction {
    bool Act() override;
};
class RepairAction : public ServiceAction {
public:
    std::int32_t newDurability = 0, cost = 0;

private:
    bool Act() override;
};
class ChargeAction : public ServiceAction {
public:
    std::int32_t newUsages = 0, cost = 0;

private:
    bool Act() override;
};
class BuyAction : public ServiceAction {
    bool Act() override;
};

class ServiceDialog : public ItemDialog {
public:
    void Setup(Item* serviceItem, Actor* serviceCustomer)
    {
        item = serviceItem;
        customer = serviceCustomer;
    }

    Item* item = nullptr;
    Actor* customer = nullptr;

protected:
    // The name line, the value caption, the price and the action, then cancel.
    void AddServiceLines(float nameGap, const char* stateLine, const char* caption, std::int32_t price, bool affordable,
                         const char* actionKey, std::unique_ptr<ServiceAction> action);
};

class IdentifyDialog : public ServiceDialog {
public:
    IdentifyDialog() { kind |= kWindowIdentifyDialog; }

protected:
    void Fill() override;
};
class RepairDialog : public ServiceDialog {
public:
    RepairDialog() { kind |= kWindowRepairDialog; }

protected:
    void Fill() override;
};
class ChargeDialog : public ServiceDialog {
public:
    ChargeDialog() { kind |= kWindowChargeDialog; }

protected:
    void Fill() override;
};
class BuyDialog : public ServiceDialog {
public:
    BuyDialog() { kind |= kWindowBuyDialog; }

protected:
    void Fill() override;
};
