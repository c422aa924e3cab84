/*
 * Ties the hero's hi-tech items to the slots that show them and draws the warnings for worn
 * equipment. A place acting as drop target reports its icons to the owner hero, who fills and
 * empties the bar through PutQuickIcon and TakeQuickIcon; clicks travel the other way as select
 * and deselect calls. Running slots keep only a plain pointer to the place they picture, refilled
 * by Refresh from the hero's running list. The shared list of live slots exists so that
 * ForgetShownPlace can clear those pointers when a place goes away.
 */
#include "game/ui/HiTechPlaces.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "actors/HiTech.h"
#include "actors/ItemPrices.h"
#include "core/base/Keyboard.h"
#include "core/base/Mouse.h"
#include "core/io/TextUtil.h"
#include "core/text/Parcon.h"
#include "game/ui/GameGuiHooks.h"
#include "game/ui/ItemIcon.h"
#include "gui/GuiManager.h"

namespace {

constexpr float kStateFade = 0.3f;

// Every live running slot: a place that is destroyed leaves the slots that show it.
std::vector<HiTechPlaceRunning*>& LiveRunningSlots()
{
    static auto* slots = new std::vector<HiTechPlaceRunning*>; // never destroyed: late icons still reach it
    return *slots;
}

const char* NextText(ParconCursor& cursor)
{
    const char* text = cursor.NextString();
    return text ? text : "";
}

} // namespace

// The place is only compared by address, so this can run while it is being destroyed. SetShown
// finds each slot already listed and adds nothing, which keeps the loop's iterators valid.
void ForgetShownPlace(const GuiControl* place)
{
    for (HiTechPlaceRunning* slot : LiveRunningSlots())
        if (slot->Shown() == place) slot->SetShown(nullptr);
}

// ------------------------------------------------------------------ HITECHPLACE

HiTechPlace::~HiTechPlace()
{
    // Undoes the registration made in SetOwner, so the hero keeps no pointer to a destroyed place.
    if (owner) owner->RemoveQuickSlot(this);
}

// Accepts an optional INACTIVE, then either LOCAL_KEY with the name of a defined shortcut or one
// or more key names that form a combination. Old keys are cleared first, so a later definition
// replaces an earlier one; a list without key names leaves none.
bool HiTechPlace::ReadKey(ParconCursor& cursor)
{
    const char* keyName = cursor.List()->Name();
    if (!keyName || std::string_view(keyName) != "shortcutKey") return ItemPlace::ReadKey(cursor);
    shortcut.keys.clear();
    std::string first = cursor.HasNext() ? NextText(cursor) : "";
    if (first == "INACTIVE") {
        shortcut.active = false;
        first = cursor.HasNext() ? NextText(cursor) : "";
    }
    if (first == "LOCAL_KEY") {
        // The flag is kept across the lookup, so an INACTIVE written before LOCAL_KEY holds
        // whatever Get stores in the shortcut.
        const bool keyActive = shortcut.active;
        shortcutKeys.Get(shortcut, NextText(cursor), false);
        shortcut.active = keyActive;
        return true;
    }
    if (first.empty()) return true;
    shortcut.SetKey(Keyboard::KeyCode(first.c_str()));
    while (cursor.HasNext()) shortcut.AddKey(Keyboard::KeyCode(NextText(cursor)));
    return true;
}

// Null also when the first icon has no item or its item is not a HiTech; later icons are not
// looked at.
HiTech* HiTechPlace::FirstHiTech() const
{
    const ItemIcon* icon = FirstIcon();
    return icon ? dynamic_cast<HiTech*>(icon->GetItem()) : nullptr;
}

void HiTechPlace::Update(bool takeInput, bool unblocked)
{
    ItemPlace::Update(takeInput, unblocked);
    // The place shows the state of its item's ability: "on" while it runs, "off" otherwise.
    const HiTech* item = FirstHiTech();
    const bool running = item && item->running;
    // Acts only on a change, so the fade starts once and not on every update. Taking a running
    // item out counts as a change too, because an empty place is not running.
    if (running != shownRunning_) {
        if (running)
            ShowRunning();
        else
            ShowStopped();
    }
}

void HiTechPlace::ShowRunning()
{
    // Recorded together with the fade, so the next Update does not start it again.
    shownRunning_ = true;
    images.SetOneImageAlpha("on", 255, kStateFade, false);
}

void HiTechPlace::ShowStopped()
{
    shownRunning_ = false;
    images.SetOneImageAlpha("off", 255, kStateFade, false);
}

void HiTechPlace::OnOver()
{
    // Quick icons ignore the mouse, so a bar slot has to show the item's info itself; a drop
    // target leaves that to ItemPlace.
    if (dropTarget) {
        ItemPlace::OnOver();
        return;
    }
    GuiControl::OnOver();
    if (ItemIcon* icon = FirstIcon())
        if (window) ItemHooksOf(window).ShowItemInfo(*icon, keyboard.IsDown(GameGuiHooks::kAltKey));
}

// Only selects: a left click on the item already selected changes nothing, whereas OnRightDown
// toggles it and also works on drop targets.
void HiTechPlace::OnLeftDown(bool isOver)
{
    if (!isOver || dropTarget || !owner) return;
    HiTech* item = FirstHiTech();
    if (item && item != owner->selectedHiTech) owner->SelectHiTech(item);
}

void HiTechPlace::OnRightDown(bool isOver)
{
    if (!isOver || !owner) return;
    const GuiManager* manager = Manager();
    // A cursor mode other than 0 keeps the right button for itself.
    if (manager && manager->CursorMode() != 0) return;
    HiTech* item = FirstHiTech();
    if (item && item == owner->selectedHiTech)
        owner->DeselectHiTech(item);
    else if (item)
        owner->SelectHiTech(item);
    else
        owner->DeselectHiTech(nullptr);
}

std::uint32_t HiTechPlace::GetFillColour() const
{
    const HiTech* item = FirstHiTech();
    if (!FirstIcon() || !FirstIcon()->GetItem()) return 0;
    // The test for a null item matters: without it a place holding something other than a hi-tech
    // item would count as selected whenever the hero has nothing selected.
    const bool selected = owner && item && item == owner->selectedHiTech;
    if (dropTarget) return selected ? kSelectedColour : 0;
    if (selected) return over ? kSelectedOverColour : kSelectedColour;
    return over ? kOverColour : 0;
}

// Quick slots stay silent here and in OnIconRemoved: the hero fills them himself, and a report
// would hand his own change back to him.
void HiTechPlace::OnIconPlaced(ItemIcon& icon)
{
    if (dropTarget && owner && icon.GetItem()) owner->OnQuickSlotDrop(this, *icon.GetItem());
}

void HiTechPlace::OnIconRemoved(ItemIcon& icon)
{
    if (dropTarget && owner && icon.GetItem()) owner->OnQuickSlotRemove(this, *icon.GetItem());
}

bool HiTechPlace::PutQuickIcon(Item& item)
{
    ItemIcon* quick = MakeItemIcon(item, window);
    if (!quick) return false;
    // The quick icon is the bar's picture of the item: the mouse passes through it to the slot.
    quick->mouseInput = false;
    // Until it is placed the new icon has no other holder, so a refusal must take it out of any
    // window it joined and delete it here.
    if (!PlaceIcon(*quick, nullptr)) {
        if (quick->window) quick->window->RemoveControl(quick);
        delete quick;
        return false;
    }
    return true;
}

void HiTechPlace::TakeQuickIcon(Item& item)
{
    // Works on a copy because RemoveIcon changes icons_ during the loop. The item's main icon, the
    // one item.icon points to, is skipped; only the extra pictures go.
    const std::vector<ItemIcon*> list = icons_;
    for (ItemIcon* icon : list) {
        if (icon->GetItem() != &item || item.icon == icon) continue;
        RemoveIcon(*icon, nullptr);
        if (icon->window && icon->window->RemoveControl(icon)) delete icon;
    }
}

void HiTechPlace::SetOwner(Hero* hero, bool asDropTarget)
{
    // The old registration goes first, so a place can change hero or role without being listed
    // twice. A null hero just unbinds it.
    if (owner) owner->RemoveQuickSlot(this);
    owner = hero;
    dropTarget = asDropTarget;
    if (owner) owner->AddQuickSlot(this, asDropTarget);
}

// ------------------------------------------------------------------ HITECHPLACE_RUNNING

HiTechPlaceRunning::~HiTechPlaceRunning()
{
    // A destroyed slot must leave the list, or ForgetShownPlace would call into it.
    auto& live = LiveRunningSlots();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void HiTechPlaceRunning::SetShown(ItemPlace* place)
{
    auto& live = LiveRunningSlots();
    // A slot joins the list on its first call, even with null, so no slot can show a place without
    // being reachable by ForgetShownPlace.
    if (std::find(live.begin(), live.end(), this) == live.end()) live.push_back(this);
    shown_ = place;
}

void HiTechPlaceRunning::Render()
{
    if (!shown_ || !window || !shown_->window) return;
    // The icons stay where they are and are drawn a second time, shifted. With the place at (100,
    // 40) and the slot at (500, 10) the shift is (400, -30), so an icon at (104, 44) appears at
    // (504, 14).
    const float dx = screenX - shown_->screenX, dy = screenY - shown_->screenY;
    for (GuiControl* child : shown_->Children())
        if (child->visible) child->RenderImages(dx, dy, 1.0f);
}

void HiTechPlaceRunning::OnLeftDown(bool isOver)
{
    if (!isOver || !shown_) return;
    // Looked up at the moment of the click, so a place emptied since the last Refresh stops
    // nothing.
    const ItemIcon* icon = shown_->FirstIcon();
    if (auto* item = icon ? dynamic_cast<HiTech*>(icon->GetItem()) : nullptr) item->StopAbility(true);
}

// ------------------------------------------------------------------ HiTechRunning

bool HiTechRunningWindow::ReadKey(ParconCursor& cursor)
{
    const char* keyName = cursor.List()->Name();
    if (!keyName || std::string_view(keyName) != "place") return GuiWindow::ReadKey(cursor);
    if (auto* slot = dynamic_cast<HiTechPlaceRunning*>(CreateControl(cursor, "HITECHPLACE_RUNNING"))) {
        slot->SetShown(nullptr);
        // The order in the file decides which slot shows which running item, since Refresh matches
        // them by index.
        slots_.push_back(slot);
    }
    return true;
}

// Narrows the window to the rows in use, ending at the first empty slot. With slots at 10 to 50
// and 54 to 94 filled and the third empty, y from 10 to 94 counts. With none filled the start
// values leave a range nothing can fall in.
bool HiTechRunningWindow::IsMouseOver() const
{
    if (slots_.empty() || !GuiWindow::IsMouseOver()) return false;
    std::int32_t least = 1000000, most = -1000000;
    for (const HiTechPlaceRunning* slot : slots_) {
        if (!slot->Shown()) break;
        least = std::min(least, slot->top);
        most = std::max(most, slot->bottom);
    }
    const int my = mouse.Y();
    return my >= least && my <= most;
}

// An actor that is not a Hero empties the slots and gives false; null empties them too but gives
// true.
bool HiTechRunningWindow::SyncWithHero(Actor* hero)
{
    auto* asHero = dynamic_cast<Hero*>(hero);
    Refresh(asHero);
    return !hero || asHero;
}

void HiTechRunningWindow::Refresh(Hero* hero)
{
    const std::size_t running = hero ? hero->runningHiTechs.size() : 0;
    // Goes through every slot, so those past the running count are cleared. With three slots and
    // two running items the third gets null; running items beyond the last slot are not shown.
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        ItemPlace* place = nullptr;
        if (i < running)
            if (const ItemIcon* icon = IconOfItem(hero->runningHiTechs[i])) place = icon->place;
        slots_[i]->SetShown(place);
    }
}

// ------------------------------------------------------------------ DefectiveItems

DefectiveItemsWindow::~DefectiveItemsWindow()
{
    // Only clears the pointer if it is still this window, so a newer one that registered itself
    // stays.
    if (GameGui().defectiveItems == this) GameGui().defectiveItems = nullptr;
}

bool DefectiveItemsWindow::ReadKey(ParconCursor& cursor)
{
    const char* keyName = cursor.List()->Name();
    if (!keyName || std::string_view(keyName) != "img") return GuiWindow::ReadKey(cursor);
    GuiImage* image = images.CreateImage(cursor);
    if (!image) return true;
    if (EqualNoCase(image->name, "weapon"))
        weaponImage = image;
    else if (EqualNoCase(image->name, "armour"))
        armourImage = image;
    else if (EqualNoCase(image->name, "shield"))
        shieldImage = image;
    else if (EqualNoCase(image->name, "helmet"))
        helmetImage = image;
    return true;
}

void DefectiveItemsWindow::OnLoaded()
{
    GuiWindow::OnLoaded();
    if (manager) GameGui().defectiveItems = this;
}

// Hides all four images, then shows one for each kind of item that is nearly used up, stacked from
// the top without holes.
void DefectiveItemsWindow::UpdateFor(Actor* actor, double wallSeconds)
{
    for (GuiImage* image : {weaponImage, armourImage, shieldImage, helmetImage})
        if (image) image->FadeTo(0, 0.0f);
    if (!actor) return;
    std::vector<GameObject*> items;
    actor->FindItems(0x440000, 1, &items, nullptr);
    float offset = 0.0f;
    const GuiOwnerRect owner = OwnerRect();
    for (GameObject* object : items) {
        const auto* item = dynamic_cast<const Item*>(object);
        if (!item) continue;
        const std::uint32_t type = item->itemType;
        GuiImage* image = (type & 0x40000)     ? weaponImage
                          : (type & 0x800000)  ? armourImage
                          : (type & 0x2000000) ? shieldImage
                          : (type & 0x1000000) ? helmetImage
                                               : nullptr;
        // An image that is no longer at alpha 0 was taken by an earlier item in this call, so the
        // first defective item of a kind wins. Items without a maximum durability never warn.
        if (!image || !(item->maxDurability > 0.0f) || image->alpha != 0) continue;
        // The rounded value decides: 4.6 becomes 5 and gives no warning, 4.4 becomes 4 and shows
        // steadily, 0.3 becomes 0 and blinks.
        const std::int32_t d = RoundHalfDown(item->durability);
        if (d >= 5) continue;
        if (d < 1) {
            // The colour changes every half second: 12.3 gives the worn colour, 12.7 the broken
            // one.
            const double fraction = wallSeconds - std::floor(wallSeconds);
            image->SetRGB(fraction > 0.5 ? kBrokenColour : kWornColour);
            image->FadeTo(255, 0.0f);
        } else {
            image->SetRGB(kWornColour);
            image->FadeTo(205, 0.0f);
        }
        // Only shown images advance the offset, so they sit at 0, 44, 88 whichever kinds they are.
        // Layout then carries the new position to the screen.
        image->SetPos(image->posX, offset);
        image->Layout(GuiScreenSize{curW, curH}, &owner);
        offset += kRowStep;
    }
}
