/*
 * Keeps item icons on a grid of cells, row 0 at the bottom, each cell pointing at the icon that
 * covers it. Window keys size the grid, set the item classes it takes and may fill it at once.
 * TestDrop snaps a carried icon to cells and reports what is in the way; PlaceIcon claims free
 * cells, hands the icon to the window and centres it, and RemoveIcon undoes this. Two places can
 * be linked as mirrors, so that some icons in one block the same cells of the other. Cell sizes
 * come from layout, which must precede placing. MultiPlace instead merges further items into its
 * first one.
 */
#include "game/ui/ItemPlace.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "actors/Actor.h"
#include "actors/Item.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/text/Parcon.h"
#include "game/ui/GameGuiHooks.h"
#include "game/ui/ItemIcon.h"
#include "game/ui/ItemWindow.h"
#include "game/ui/PlaceMirror.h"
#include "gui/GuiLabel.h"
#include "gui/GuiManager.h"
#include "gui/GuiWindow.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "objects/GameObjectFactory.h"
#include "objects/ObjectRegistry.h"
#include "rendev/RDevice.h"

namespace {

// MirrorBlocks tests these bits: two icons that share either one cannot lie in the same cells of
// two mirrored places.
constexpr std::uint32_t kWeaponClass = 0x40000, kArmourClass = 0x400000;
constexpr std::uint32_t kHighlightFits = 0x30007711u, kHighlightRefused = 0x30880000u;

// Turns a missing value into empty text, because building a std::string from a null pointer is
// undefined.
const char* NextText(ParconCursor& cursor)
{
    const char* text = cursor.NextString();
    return text ? text : "";
}

// Uses up all remaining values of the key and joins their bits, so nothing can be read from the
// key afterwards.
std::uint32_t ReadTypeMask(ParconCursor& cursor)
{
    std::uint32_t bits = 0;
    while (cursor.HasNext()) bits |= GameGui().ItemTypeFromName(cursor.NextString(), true);
    return bits;
}

// Hands the icon to the window: a move when it belongs to another window, an add otherwise (an
// icon still loading has its window set but is not in it yet).
void HandToWindow(ItemIcon& icon, GuiWindow* target)
{
    if (!target) return;
    if (icon.window && icon.window != target) {
        bool held = false;
        for (const auto& c : icon.window->ItemIcons()) held = held || c.get() == &icon;
        if (held) {
            icon.MoveToWindow(target);
            return;
        }
    }
    target->AddControl(&icon);
    // An icon that belonged to no window (a new item's icon) has a screen position that was never
    // taken from a window: laid out for its window now, its place in the window and on the screen
    // agree before it is moved, or the move would count the window's offset twice.
    const GuiScreenSize screen = target->manager ? target->manager->ScreenSize() : guiManager.ScreenSize();
    icon.Layout(screen, GuiScreenSize{target->refW, target->refH});
}

// The registry items of window files are made through: the active location's, or (without a
// location) one of the GUI's own, since an item in a window needs no location.
ObjectRegistry& ItemRegistry()
{
    if (Location* location = ::ActiveLocation())
        if (auto* registry = dynamic_cast<ObjectRegistry*>(location->objects.get())) return *registry;
    // Also used when the location's objects are not an ObjectRegistry. Being static, it is built
    // on first use and lasts until the program ends, so it outlives the windows' items.
    static ObjectRegistry windowItems;
    return windowItems;
}

} // namespace

// The icons are not deleted here, since a window owns them; only their links to this place are
// cut.
ItemPlace::~ItemPlace()
{
    // No mirror, mirror control or icon may keep pointing here.
    if (mirrorControl) mirrorControl->SetSource(nullptr);
    UnlinkMirror();
    for (ItemIcon* icon : icons_)
        if (icon->place == this) icon->place = nullptr;
    icons_.clear();
    GameGui().ForgetControl(this);
}

// The counts drop to zero together with the cells, so loops over rows and columns index nothing in
// the emptied grid.
void ItemPlace::Free()
{
    shortcutText.clear();
    cells_.clear();
    columns_ = rows_ = 0;
    GuiControl::Free();
}

// Replaces the whole grid or, for a refused size, changes nothing. Icons already lying here are
// dropped from the place but not deleted, because their cells vanish with the old grid.
bool ItemPlace::SetGrid(int columns, int rows)
{
    if (columns < 1 || rows < 1 || columns > kMaxCells || rows > kMaxCells) return false;
    for (ItemIcon* icon : icons_)
        if (icon->place == this) icon->place = nullptr;
    icons_.clear();
    columns_ = static_cast<std::int8_t>(columns);
    rows_ = static_cast<std::int8_t>(rows);
    cells_.assign(static_cast<std::size_t>(columns * rows), Cell{});
    UpdateCellSize();
    return true;
}

// Null outside the grid, which lets a place ask a mirror of another size without checking first.
// Cells are stored row by row: with 4 columns, column 2 of row 1 is index 1 * 4 + 2 = 6.
const ItemPlace::Cell* ItemPlace::CellAt(int column, int row) const
{
    if (column < 0 || row < 0 || column >= columns_ || row >= rows_) return nullptr;
    return &cells_[static_cast<std::size_t>(row * columns_ + column)];
}

// Must run after every change of the grid or of the screen size: 5 columns over 200 pixels give
// cells 40 wide. Without columns or rows the size is 0, which other methods take as not laid out.
void ItemPlace::UpdateCellSize()
{
    cellW_ = columns_ > 0 ? screenW / static_cast<float>(columns_) : 0.0f;
    cellH_ = rows_ > 0 ? screenH / static_cast<float>(rows_) : 0.0f;
}

void ItemPlace::ReadCells(ParconCursor& cursor)
{
    const int columns = cursor.NextInt(), rows = cursor.NextInt();
    // Sizes outside 1..127 would wrap in the grid's byte-wide counts: the key is refused whole.
    if (!SetGrid(columns, rows)) return;
    // Listed from the top row down, left to right; missing values leave cells usable.
    for (int r = rows - 1; r >= 0; --r)
        for (int c = 0; c < columns; ++c) {
            if (!cursor.HasNext()) return;
            // In a grid of 3 columns and 2 rows the first value goes to row 1, column 0, index 3,
            // and the fourth value to index 0.
            cells_[static_cast<std::size_t>(r * columns + c)].usable = cursor.NextInt() != 0;
        }
}

// The partner's side is cleared only while it still points back here, so a pairing it has since
// made with another place survives.
void ItemPlace::UnlinkMirror()
{
    if (mirror_ && mirror_->mirror_ == this) {
        mirror_->mirror_ = nullptr;
        mirror_->mirrorRole_ = kNoMirror;
    }
    mirror_ = nullptr;
    mirrorRole_ = kNoMirror;
}

// The two sides get different roles: the place that names the other is kNamedMirror, the other
// kNamedByMirror. PlaceIcon relies on this to pass mirrored icons one way only. A null or the
// place itself leaves existing links alone.
void ItemPlace::LinkMirror(ItemPlace* other)
{
    if (!other || other == this) return;
    // A side left pointing at a place that paired again would outlive it: a window file naming
    // one place as mirror of two had the first read the place after it was freed.
    UnlinkMirror();
    other->UnlinkMirror();
    mirror_ = other;
    mirrorRole_ = kNamedMirror;
    other->mirror_ = this;
    other->mirrorRole_ = kNamedByMirror;
}

// A known key returns true even when its content could not be used, for instance an item that
// cannot be made or finds no room; unknown keys go to the base control.
bool ItemPlace::ReadKey(ParconCursor& cursor)
{
    const char* keyName = cursor.List()->Name();
    if (!keyName) return false;
    const std::string_view key(keyName);
    if (key == "cells") {
        ReadCells(cursor);
    } else if (key == "acceptClass") {
        // Overwrites the mask, while exceptClass only takes bits away from it, so an exceptClass
        // read before this key has no effect.
        acceptMask = ReadTypeMask(cursor);
    } else if (key == "exceptClass") {
        acceptMask &= ~ReadTypeMask(cursor);
    } else if (key == "preferMirror") {
        preferMirrorMask = ReadTypeMask(cursor);
    } else if (key == "mirror") {
        // The name is looked up at once, so the other place must already be findable in the
        // window; if it is not, no link is made.
        if (window) LinkMirror(dynamic_cast<ItemPlace*>(window->FindControl(NextText(cursor), kGuiPlace)));
    } else if (key == "inventory") {
        inventory = cursor.NextInt() != 0;
    } else if (key == "item") {
        const std::string file = NextText(cursor);
        const bool hasQuantity = cursor.HasNext();
        const int quantity = hasQuantity ? cursor.NextInt() : 1;
        std::unique_ptr<GameObject> object;
        CreateGameObject(ItemRegistry(), file.c_str(), nullptr, false, &object);
        auto* item = object ? dynamic_cast<Item*>(object.get()) : nullptr;
        if (!item) return true;
        if (hasQuantity) item->SetQuantity(quantity);
        ItemIcon* icon = MakeItemIcon(*item, window);
        // Without an icon the item is still owned by the local pointer and is destroyed on return.
        if (!icon) return true;
        // Ownership passes to the icon before placing is tried, so that deleting a refused icon
        // deletes its item too.
        icon->Own(std::move(object));
        if (!AcceptsItem(*icon) || !PlaceIcon(*icon, nullptr)) {
            delete icon; // the item goes with it
            return true;
        }
        if (window) ItemHooksOf(window).OnItemCreated(*icon);
    } else if (key == "placeType") {
        placeType = CornerFlagFromName(cursor.NextString());
        // Joins a corner and a flow in either order: LEFT_TOP and COLUMN give 1 | 16 = 17.
        if (cursor.HasNext()) placeType |= CornerFlagFromName(cursor.NextString());
    } else if (key == "shortCutKeyVis") {
        shortcutText = NextText(cursor);
    } else {
        return GuiControl::ReadKey(cursor);
    }
    return true;
}

// Every class bit of the icon must be in the mask: bits 0x440000 against a mask of 0x40000 leave
// 0x400000, so the icon is refused. An icon without class bits is accepted.
bool ItemPlace::AcceptsItem(const ItemIcon& icon) const { return (icon.classBits & ~acceptMask) == 0; }

// Rounds the icon's size up to whole cells. The small subtraction keeps an exact fit from spilling
// over: a width of 2.0 cells gives floor(1.99999) + 1 = 2, while 2.1 cells give 3.
void ItemPlace::IconSpan(const ItemIcon& icon, int* columns, int* rows) const
{
    const double wf = cellW_ > 0 ? icon.screenW / cellW_ : 0.0, hf = cellH_ > 0 ? icon.screenH / cellH_ : 0.0;
    // An icon of no size still takes one cell.
    *columns = std::max(1, static_cast<int>(std::floor(wf - 0.00001)) + 1);
    *rows = std::max(1, static_cast<int>(std::floor(hf - 0.00001)) + 1);
}

// An icon with the mirror flag blocks whatever it faces; otherwise both icons must carry the same
// one of the two class bits.
bool ItemPlace::MirrorBlocks(const ItemIcon& carried, const ItemIcon& other)
{
    return carried.mirror || other.mirror || ((carried.classBits & kWeaponClass) && (other.classBits & kWeaponClass)) ||
           ((carried.classBits & kArmourClass) && (other.classBits & kArmourClass));
}

// Returns kDropOutside if a cell is missing or unusable, 0 if the area is free, 1 if one icon is
// in the way (given in occupant), and more if the drop does not fit. It moves nothing, but sets
// the highlight here and perhaps in the mirror.
int ItemPlace::TestDrop(ItemIcon& icon, ItemIcon** occupant, PlaceRect* rectOut)
{
    if (occupant) *occupant = nullptr;
    highlightFits = false;
    // A place without a grid (or not laid out) has no cells to drop on.
    if (columns_ < 1 || rows_ < 1 || cellW_ <= 0.0f || cellH_ <= 0.0f) return kDropOutside;
    // screenY is the bottom edge and screen y grows downward, so the subtraction is turned round
    // to count rows upward from row 0.
    const double fx = (icon.screenX - screenX) / cellW_, fy = (screenY - icon.screenY) / cellH_;
    const double wf = icon.screenW / cellW_, hf = icon.screenH / cellH_;
    int nW = 0, nH = 0;
    IconSpan(icon, &nW, &nH);
    PlaceRect rect;
    // Each axis snaps to the nearer grid line; a tie snaps the right (top) edge.
    if (std::ceil(fx + wf) - (fx + wf) > fx - std::floor(fx)) {
        rect.left = static_cast<int>(std::floor(fx));
        rect.right = rect.left + nW - 1;
    } else {
        rect.right = static_cast<int>(std::ceil(fx + wf)) - 1;
        rect.left = rect.right - nW + 1;
    }
    if (std::ceil(fy + hf) - (fy + hf) > fy - std::floor(fy)) {
        rect.bottom = static_cast<int>(std::floor(fy));
        rect.top = rect.bottom + nH - 1;
    } else {
        rect.top = static_cast<int>(std::ceil(fy + hf)) - 1;
        rect.bottom = rect.top - nH + 1;
    }
    // Handed out before the bounds check, so the caller may receive negative or too large indices
    // along with kDropOutside.
    if (rectOut) *rectOut = rect;
    if (rect.left < 0 || rect.bottom < 0 || rect.right >= columns_ || rect.top >= rows_) return kDropOutside;

    const int mode = window ? ItemHooksOf(window).GetDropMode(*this, icon) : ItemHooks::kDropNormal;
    // 255 lies far above the limit of one occupant, so a refusal by the hook or by class cannot
    // pass as a fit, even over empty cells.
    int count = mode == ItemHooks::kDropRefuse ? 255 : 0;
    ItemIcon* first = nullptr;
    auto meet = [&](ItemIcon* other) {
        // Only the first icon is remembered, so a second one covering two cells counts twice. That
        // does no harm, because results above 1 all mean that the drop does not fit.
        if (other == first) return;
        ++count;
        if (!first) first = other;
    };
    for (int r = rect.bottom; r <= rect.top; ++r)
        for (int c = rect.left; c <= rect.right; ++c) {
            const Cell& cell = cells_[static_cast<std::size_t>(r * columns_ + c)];
            if (!cell.usable) return kDropOutside;
            if (mode == ItemHooks::kDropNormal && cell.icon) meet(cell.icon);
        }
    if (mode == ItemHooks::kDropNormal && !AcceptsItem(icon)) count += 255;
    if (mirror_) {
        for (int r = rect.bottom; r <= rect.top; ++r)
            for (int c = rect.left; c <= rect.right; ++c) {
                const Cell* cell = mirror_->CellAt(c, r); // outside a smaller mirror: free
                if (mode == ItemHooks::kDropNormal && cell && cell->icon && MirrorBlocks(icon, *cell->icon))
                    meet(cell->icon);
            }
        // Shows the same cells in the partner, in its own cell size. This must follow the loop
        // above, so that icons met in the mirror are already in the count.
        if (icon.mirror && mode != ItemHooks::kDropNoHighlight) {
            mirror_->highlightX = static_cast<int>(rect.left * mirror_->cellW_ + mirror_->screenX);
            mirror_->highlightY = static_cast<int>(mirror_->screenY - rect.bottom * mirror_->cellH_);
            mirror_->highlightW = static_cast<int>(nW * mirror_->cellW_);
            mirror_->highlightH = static_cast<int>(nH * mirror_->cellH_);
            mirror_->highlightFits = count < 2;
        }
    }
    if (mode != ItemHooks::kDropNoHighlight) {
        highlightX = static_cast<int>(rect.left * cellW_ + screenX);
        highlightY = static_cast<int>(screenY - rect.bottom * cellH_);
        highlightW = static_cast<int>(nW * cellW_);
        highlightH = static_cast<int>(nH * cellH_);
        highlightFits = count < 2;
    }
    if (occupant) *occupant = first;
    return count;
}

// The icon's own cells in this place count as taken; only in the mirror is the icon itself passed
// over.
bool ItemPlace::IsAreaFree(const ItemIcon& icon, const PlaceRect& rect) const
{
    if (rect.left < 0 || rect.bottom < 0 || rect.right >= columns_ || rect.top >= rows_ || rect.left > rect.right ||
        rect.bottom > rect.top)
        return false;
    for (int r = rect.bottom; r <= rect.top; ++r)
        for (int c = rect.left; c <= rect.right; ++c) {
            const Cell& cell = cells_[static_cast<std::size_t>(r * columns_ + c)];
            if (!cell.usable || cell.icon) return false;
            if (!mirror_) continue;
            const Cell* other = mirror_->CellAt(c, r);
            if (other && other->icon && other->icon != &icon && MirrorBlocks(icon, *other->icon)) return false;
        }
    return true;
}

// Tries each corner whose bit is set, in the table's order; flags without a corner bit find
// nothing. With flags 17, a 2 by 3 icon in a grid of 10 columns and 4 rows has maxX 8 and maxY 1:
// it tries column 0 at row 1, then at row 0, then column 1. The rectangle's lower left cell is
// what moves.
bool ItemPlace::FindFreeArea(const ItemIcon& icon, PlaceRect* out) const
{
    int nW = 0, nH = 0;
    IconSpan(icon, &nW, &nH);
    const int maxX = columns_ - nW, maxY = rows_ - nH;
    if (maxX < 0 || maxY < 0 || columns_ < 1) return false;
    // The place's own order wins; the icon's applies only when the place has none.
    const std::uint32_t flags = placeType ? placeType : icon.autoPlace;
    const bool byRow = (flags & 32) != 0;
    struct Corner {
        std::uint32_t bit;
        bool rightToLeft, topDown;
    };
    static constexpr Corner kCorners[] = {{1, false, true}, {2, true, true}, {4, false, false}, {8, true, false}};
    for (const Corner& corner : kCorners) {
        if (!(flags & corner.bit)) continue;
        auto column = [&](int i) { return corner.rightToLeft ? maxX - i : i; };
        auto row = [&](int i) { return corner.topDown ? maxY - i : i; };
        for (int outer = 0; outer <= (byRow ? maxY : maxX); ++outer)
            for (int inner = 0; inner <= (byRow ? maxX : maxY); ++inner) {
                const int c = byRow ? column(inner) : column(outer);
                const int r = byRow ? row(outer) : row(inner);
                const PlaceRect rect{c, r, c + nW - 1, r + nH - 1};
                if (IsAreaFree(icon, rect)) {
                    if (out) *out = rect;
                    return true;
                }
            }
    }
    return false;
}

// Before layout the cell size is 0, which would make every icon span one cell and put it in the
// wrong spot. The window is laid out first, then this place against the window's reference size.
void ItemPlace::EnsureLaidOut()
{
    if (screenW > 0.0f || !window) return;
    const GuiScreenSize screen = window->manager ? window->manager->ScreenSize() : guiManager.ScreenSize();
    window->Layout(screen, true);
    Layout(screen, GuiScreenSize{window->refW, window->refH});
}

// Returns 0 and changes nothing about the icon if the area is taken or no room is found. The class
// mask is not checked here: callers ask AcceptsItem first.
int ItemPlace::PlaceIcon(ItemIcon& icon, const PlaceRect* rect)
{
    // A mirrored icon goes to the place that named this one. That place has the other role, so the
    // call is not passed back.
    if (icon.mirror && mirrorRole_ == kNamedByMirror && mirror_) return mirror_->PlaceIcon(icon, rect);
    EnsureLaidOut();
    PlaceRect at;
    if (rect) {
        if (!IsAreaFree(icon, *rect)) return 0;
        at = *rect;
    } else if (!FindFreeArea(icon, &at)) {
        return 0;
    }
    // Must come before the cells are written: if the icon moves within this place, its removal
    // would wipe the new cells as well. Passing this window as target spares it the detour through
    // the icon store.
    if (icon.place) icon.place->RemoveIcon(icon, window);
    for (int r = at.bottom; r <= at.top; ++r)
        for (int c = at.left; c <= at.right; ++c) cells_[static_cast<std::size_t>(r * columns_ + c)].icon = &icon;
    if (std::find(icons_.begin(), icons_.end(), &icon) == icons_.end()) icons_.push_back(&icon);
    HandToWindow(icon, window);
    icon.place = this;
    // Centres the icon in its cells: 50 pixels in two cells of 30 leave 10, so it starts 5 from
    // the left. For y the same gap is subtracted, as the bottom edge has to move up.
    const float iconX = screenX + static_cast<float>(at.left) * cellW_ +
                        (static_cast<float>(at.right - at.left + 1) * cellW_ - icon.screenW) / 2.0f;
    const float iconY = screenY - static_cast<float>(at.bottom) * cellH_ -
                        (static_cast<float>(at.top - at.bottom + 1) * cellH_ - icon.screenH) / 2.0f;
    icon.MoveTo(iconX, iconY);
    // The hooks run only once the icon has its place and position, so they can read both.
    OnIconPlaced(icon);
    icon.OnPlaced();
    if (window) ItemHooksOf(window).OnItemPlaced(*this, icon);
    AddChild(&icon);
    return 1;
}

// Clears the cells and the list together, as the two must agree; icon.place is left for the caller
// to clear.
void ItemPlace::ForgetIcon(ItemIcon& icon)
{
    for (Cell& cell : cells_)
        if (cell.icon == &icon) cell.icon = nullptr;
    icons_.erase(std::remove(icons_.begin(), icons_.end(), &icon), icons_.end());
}

void ItemPlace::RemoveIcon(ItemIcon& icon, GuiWindow* target)
{
    // An icon lying in the partner is taken out there, so callers may ask either side of a
    // mirrored pair.
    if (mirror_ && icon.place == mirror_) {
        mirror_->RemoveIcon(icon, target);
        return;
    }
    ForgetIcon(icon);
    // Without a target the icon waits in the icon store: a window always owns it.
    HandToWindow(icon, target ? target : &GameGui().IconStore());
    OnIconRemoved(icon);
    icon.OnRemoved();
    // The icon's own OnRemoved above still sees its old place, while the window's hook below sees
    // it cleared. The test keeps a different place that was set in the meantime.
    if (icon.place == this) icon.place = nullptr;
    if (window) ItemHooksOf(window).OnItemRemoved(*this, icon);
    RemoveChild(&icon);
}

bool ItemPlace::GetIconRect(const ItemIcon& icon, PlaceRect* out) const
{
    // Starts as an empty box that any matching cell widens; if right is still -1 after the loop,
    // the icon is not here and out stays untouched.
    PlaceRect rect{std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), -1, -1};
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c) {
            const Cell& cell = cells_[static_cast<std::size_t>(r * columns_ + c)];
            if (cell.icon != &icon || !cell.usable) continue;
            rect.left = std::min(rect.left, c);
            rect.bottom = std::min(rect.bottom, r);
            rect.right = std::max(rect.right, c);
            rect.top = std::max(rect.top, r);
        }
    if (rect.right < 0) return false;
    if (out) *out = rect;
    return true;
}

// The index counts icons in the order they were placed, not by cell. Null means an index out of
// range or an icon without an item.
Item* ItemPlace::GetItem(int index) const
{
    if (index < 0 || index >= static_cast<int>(icons_.size())) return nullptr;
    return icons_[static_cast<std::size_t>(index)]->GetItem();
}

void ItemPlace::DeleteAllItems()
{
    // RemoveIcon shortens the list, so the loop takes the front icon anew each time instead of
    // iterating.
    while (!icons_.empty()) {
        ItemIcon* icon = icons_.front();
        // The item's owner may be the icon, an actor holding it or its registry, and they are
        // tried in that order. An item taken from the first two stays alive in owned until its
        // icon is gone.
        std::unique_ptr<GameObject> owned = icon->Release();
        if (Item* item = icon->GetItem()) {
            if (!owned) {
                if (auto* holder = dynamic_cast<Actor*>(item->Holder())) owned = holder->ReleaseItem(*item);
            }
            // Unlinked before the item can die, because an item destroyed with its icon still in a
            // place deletes that icon, which is used again below.
            icon->SetItem(nullptr);
            if (!owned && item->registry) {
                item->registry->Remove(item, true);
            }
        }
        RemoveIcon(*icon, nullptr);
        if (icon->window) icon->window->RemoveControl(icon);
        delete icon;
        owned.reset();
    }
}

void ItemPlace::Update(bool takeInput, bool unblocked)
{
    GuiControl::Update(takeInput, unblocked);
    // A highlight lasts only until the next update, so TestDrop has to set it again for it to stay
    // visible.
    highlightW = highlightH = 0;
    highlightFits = false;
}

void ItemPlace::Layout(GuiScreenSize screen, GuiScreenSize reference)
{
    GuiControl::Layout(screen, reference);
    // Comes after the base layout, which sets the screen size that the cells are divided from.
    UpdateCellSize();
}

void ItemPlace::OnOver()
{
    if (GuiManager* manager = Manager()) GameGui().AddPlaceUnderMouse(*manager, this);
    GuiControl::OnOver();
}

// Draws from back to front: images, the fill of occupied cells, the drop highlight, then the
// icons. With children hidden, it is drawn as a plain control.
void ItemPlace::Render()
{
    if (!showChildren) {
        GuiControl::Render();
        return;
    }
    RenderImages(0, 0, 1.0f);
    const std::uint32_t fill = GetFillColour();
    const float height = static_cast<float>(GetScreenHeight());
    if (renderDevice && (fill || highlightW)) {
        renderDevice->SetTexture(0, 0);
        if (fill)
            for (int r = 0; r < rows_; ++r)
                for (int c = 0; c < columns_; ++c) {
                    if (!cells_[static_cast<std::size_t>(r * columns_ + c)].icon) continue;
                    // The rectangle primitive's y grows upward from the bottom of the screen.
                    DrawPrimRect(Vector3(screenX + static_cast<float>(c) * cellW_,
                                         height - screenY + static_cast<float>(r) * cellH_, 0.0f),
                                 cellW_, cellH_, fill);
                }
        if (highlightW)
            DrawPrimRect(Vector3(static_cast<float>(highlightX), height - static_cast<float>(highlightY), 0.0f),
                         static_cast<float>(highlightW), static_cast<float>(highlightH),
                         highlightFits ? kHighlightFits : kHighlightRefused);
    }
    RenderChildren();
}

// ------------------------------------------------------------------ MULTIPLACE

bool MultiPlace::ReadKey(ParconCursor& cursor)
{
    const char* keyName = cursor.List()->Name();
    if (keyName && std::string_view(keyName) == "label") {
        const char* labelName = NextText(cursor);
        if (window) label = dynamic_cast<GuiLabel*>(window->FindControl(labelName, kGuiLabel));
        return true;
    }
    return ItemPlace::ReadKey(cursor);
}

// The first item is placed normally; later ones add their quantity to it, ignore rect and are
// destroyed. On kMerged the icon survives without an item and is not in this place.
int MultiPlace::PlaceIcon(ItemIcon& icon, const PlaceRect* rect)
{
    if (!icon.GetItem() || icons_.empty()) return ItemPlace::PlaceIcon(icon, rect);
    Item* stack = icons_.front()->GetItem();
    if (!stack) return 0;
    Item* added = icon.GetItem();
    // Merging an item with itself would double its quantity and then destroy the stack.
    if (added == stack) return 0;
    // The stack saturates instead of wrapping.
    const std::int64_t sum = static_cast<std::int64_t>(stack->GetQuantity()) + added->GetQuantity();
    stack->SetQuantity(
        static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, 0, std::numeric_limits<std::int32_t>::max())));
    // The added item goes; its icon loses it first, so the icon the caller disposes of holds none.
    std::unique_ptr<GameObject> owned = icon.Release();
    icon.SetItem(nullptr);
    if (!owned)
        if (auto* holder = dynamic_cast<Actor*>(added->Holder())) owned = holder->ReleaseItem(*added);
    if (!owned && added->registry) {
        added->registry->Remove(added, true);
    }
    owned.reset();
    if (icon.window) {
        GuiWindow* from = icon.window;
        // The emptied icon moves to the icon store, so the caller's reference stays valid and a
        // window still owns it. It is added only if its old window really gave it up.
        if (from->RemoveControl(&icon)) GameGui().IconStore().AddControl(&icon);
    }
    OnIconPlaced(*icons_.front());
    return kMerged;
}

void MultiPlace::Update(bool takeInput, bool unblocked)
{
    ItemPlace::Update(takeInput, unblocked);
    // The quantity can change without any icon being placed, so the label is refreshed on each
    // update.
    if (ItemIcon* icon = FirstIcon()) OnIconPlaced(*icon);
}

void MultiPlace::OnIconPlaced(ItemIcon& icon)
{
    if (!label || !icon.GetItem()) return;
    const std::string count = std::to_string(icon.GetItem()->GetQuantity());
    // This runs on every update, so the text is set only when the number has changed.
    if (label->Text() != count) label->SetText(count.c_str());
}
