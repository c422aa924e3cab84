#include "game/ui/ItemIcon.h"

#include <algorithm>
#include <exception>
#include <string_view>

#include "actors/Item.h"
#include "core/base/Mouse.h"
#include "core/io/TextUtil.h"
#include "core/text/Parcon.h"
#include "game/ui/GameGuiHooks.h"
#include "game/ui/ItemPlace.h"
#include "gui/GuiControlFactory.h"
#include "gui/GuiManager.h"
#include "gui/GuiWindow.h"

namespace {

// Every live icon: an item that is destroyed unlinks each icon that stands for it (its own icon
// and the quick icons of the hi-tech bar).
std::vector<ItemIcon*>& LiveIcons()
{
    static auto* icons = new std::vector<ItemIcon*>; // never destroyed: late icons still reach it
    return *icons;
}

const char* NextText(ParconCursor& cursor)
{
    const char* text = cursor.NextString();
    return text ? text : "";
}

std::uint32_t ReadCornerFlags(ParconCursor& cursor)
{
    std::uint32_t flags = CornerFlagFromName(cursor.NextString());
    if (cursor.HasNext()) flags |= CornerFlagFromName(cursor.NextString());
    return flags;
}

GuiScreenSize ScreenOf(const GuiWindow* window)
{
    if (window && window->manager) return window->manager->ScreenSize();
    return guiManager.ScreenSize();
}

} // namespace

std::uint32_t CornerFlagFromName(const char* text)
{
    if (!text) return 0;
    static constexpr struct {
        const char* name;
        std::uint32_t flag;
    } kCorners[] = {{"LEFT_TOP", 1},     {"RIGHT_TOP", 2}, {"LEFT_BOTTOM", 4},
                    {"RIGHT_BOTTOM", 8}, {"COLUMN", 16},   {"ROW", 32}};
    for (const auto& corner : kCorners)
        if (EqualNoCase(text, corner.name)) return corner.flag;
    return 0;
}

ItemIcon::~ItemIcon()
{
    GameGui().ForgetControl(this);
    if (place) {
        // An icon destroyed in its place leaves the place's cells first (the place must never
        // point at it); the window hooks are not told: the window is going too.
        ItemPlace* p = place;
        place = nullptr;
        p->ForgetIcon(*this);
        p->RemoveChild(this);
    }
    SetItem(nullptr);
    ownedItem_.reset();
    auto& live = LiveIcons();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

bool ItemIcon::ReadKey(ParconCursor& cursor)
{
    const char* keyName = cursor.List()->Name();
    if (!keyName) return false;
    const std::string_view key(keyName);
    if (key == "dClass") {
        classBits = GameGui().ItemTypeFromName(cursor.NextString(), false);
    } else if (key == "mirror") {
        mirror = cursor.NextInt() != 0;
    } else if (key == "autoPlace") {
        autoPlace = ReadCornerFlags(cursor);
    } else if (key == "place") {
        pendingPlace_ = NextText(cursor);
        pendingCount_ = cursor.HasNext() ? cursor.NextInt() : 1;
    } else {
        return GuiControl::ReadKey(cursor);
    }
    return true;
}

void ItemIcon::OnLoaded()
{
    GuiButton::OnLoaded();
    if (pendingPlace_.empty()) return;
    const std::string placeName = std::move(pendingPlace_);
    pendingPlace_.clear();
    PlaceByName(placeName, pendingCount_);
}

void ItemIcon::PlaceByName(const std::string& placeName, int count)
{
    if (!window) return;
    const GuiScreenSize screen = ScreenOf(window);
    window->Layout(screen, true);
    Layout(screen, GuiScreenSize{window->refW, window->refH});
    auto* target = dynamic_cast<ItemPlace*>(window->FindControl(placeName.c_str(), kGuiPlace));
    if (!target) return;
    target->Layout(screen, GuiScreenSize{window->refW, window->refH});
    if (!target->PlaceIcon(*this, nullptr)) return;
    // Further copies land at the next free spots; the first refusal ends them (a full place
    // would refuse every later one too), and no more are tried than the place has cells.
    const int most = std::min(count, target->Columns() * target->Rows());
    for (int i = 1; i < most; ++i) {
        auto copy = std::make_unique<ItemIcon>();
        copy->CopyFrom(*this); // the copy joins this icon's window
        copy->window = window;
        const bool placed = target->PlaceIcon(*copy, nullptr) != 0;
        window->RemoveControl(copy.get());
        if (!placed) break;
        window->AddControl(copy.release()); // the window holds it now
    }
}

std::unique_ptr<GuiControl> ItemIcon::Clone() const
{
    auto copy = std::make_unique<ItemIcon>();
    copy->CopyFrom(*this);
    return copy;
}

void ItemIcon::CopyFrom(const GuiControl& other)
{
    GuiButton::CopyFrom(other);
    if (const auto* icon = dynamic_cast<const ItemIcon*>(&other)) {
        classBits = icon->classBits;
        mirror = icon->mirror;
        autoPlace = icon->autoPlace;
    }
}

bool ItemIcon::MirrorOffset(float* dx, float* dy) const
{
    if (!mirror || !place || !place->Mirror()) return false;
    const ItemPlace* other = place->Mirror();
    *dx = other->screenX - place->screenX;
    *dy = other->screenY - place->screenY;
    return true;
}

bool ItemIcon::IsMouseOver() const
{
    if (GuiButton::IsMouseOver()) return true;
    float dx = 0, dy = 0;
    if (!MirrorOffset(&dx, &dy)) return false;
    const int mx = mouse.X(), my = mouse.Y();
    const auto l = static_cast<int>(static_cast<float>(left) + dx),
               r = static_cast<int>(static_cast<float>(right) + dx);
    const auto t = static_cast<int>(static_cast<float>(top) + dy),
               b = static_cast<int>(static_cast<float>(bottom) + dy);
    return mx >= l && mx <= r && my >= t && my <= b;
}

void ItemIcon::Render()
{
    GuiButton::Render();
    float dx = 0, dy = 0;
    if (MirrorOffset(&dx, &dy)) RenderImages(dx, dy, 0.3f);
}

void ItemIcon::OnOver()
{
    if (mouseInput)
        if (GuiManager* manager = Manager()) GameGui().AddIconUnderMouse(*manager, this);
    GuiControl::OnOver();
}

void ItemIcon::SetItem(Item* newItem)
{
    auto& live = LiveIcons();
    if (std::find(live.begin(), live.end(), this) == live.end()) live.push_back(this);
    if (item_ && item_->icon == this) item_->icon = nullptr;
    item_ = newItem;
    if (item_ && !item_->icon) item_->icon = this;
}

void ItemIcon::Own(std::unique_ptr<GameObject> object) { ownedItem_ = std::move(object); }

std::unique_ptr<GameObject> ItemIcon::Release() { return std::move(ownedItem_); }

GameObject* ItemIcon::ItemObject() const { return item_; }

ItemIcon* MakeItemIcon(Item& item, GuiWindow* window)
{
    if (item.guiObject.empty()) return nullptr;
    // The definition is one list named by its kind: (DYNAMIC (key ...) ...).
    Parcon parser;
    std::unique_ptr<GuiControl> control;
    try {
        parser.ParseMemory(item.guiObject.data(), item.guiObject.size(), "guiObject");
        const ParconNode* root = parser.Root();
        const ParconNode* list = root && root->Count() > 1 ? root->At(1) : nullptr;
        if (!list || !list->IsList() || !list->Name()) return nullptr;
        ParconCursor cursor(list, 0);
        control = CreateGuiControl(cursor, window ? window : &GameGui().IconStore(), list->Name());
    } catch (const std::exception&) {
        return nullptr;
    }
    auto* icon = dynamic_cast<ItemIcon*>(control.get());
    if (!icon) return nullptr;
    control.release();
    // The factory set the window for loading; the icon belongs to none until it is placed.
    if (icon->window && !icon->place) {
        bool held = false;
        for (const auto& c : icon->window->ItemIcons()) held = held || c.get() == icon;
        if (!held) icon->window = nullptr;
    }
    // Laid out for the window it is made for, so that its size in pixels is known before it is
    // placed.
    const GuiWindow* layoutWindow = window ? window : &GameGui().IconStore();
    icon->Layout(ScreenOf(layoutWindow), GuiScreenSize{layoutWindow->refW, layoutWindow->refH});
    icon->classBits = item.itemType & 0xffff0000u;
    icon->SetItem(&item);
    return icon;
}

ItemIcon* IconOfItem(const Item* item) { return item ? dynamic_cast<ItemIcon*>(item->icon) : nullptr; }

// The item is being destroyed: every icon that stands for it loses it, leaves its place and is
// deleted (an icon that owned the item is the one destroying it and has already let go).
void ForgetIconsOfItem(Item& item)
{
    std::vector<ItemIcon*> gone;
    for (ItemIcon* icon : LiveIcons())
        if (icon->GetItem() == &item) gone.push_back(icon);
    item.icon = nullptr;
    for (ItemIcon* icon : gone) {
        icon->SetItem(nullptr);
        if (icon->OwnsItem()) continue;
        if (icon->place) icon->place->RemoveIcon(*icon, nullptr);
        if (GuiWindow* w = icon->window) {
            if (w->RemoveControl(icon)) delete icon;
        }
    }
}
