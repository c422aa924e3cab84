/*
 * Shows a column of rows from index top onward and moves a selection through it by keys, mouse,
 * wheel and scroll bar. Changes to the rows or to top only set layoutDirty; LayoutRows then places
 * what fits and counts it in visibleCount, so code that needs that count lays out first. Selection
 * moves run through MoveSelection and ShowSelection, which scroll the row into view and set the
 * bar, while the wheel scrolls first in PageMove and pulls the selection along. Controls of
 * removed rows wait in removed_ until the next Update.
 */
#include "gui/GuiList.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/base/Keyboard.h"
#include "core/base/Mouse.h"
#include "core/io/TextUtil.h"
#include "core/text/Parcon.h"
#include "gui/GuiControlFactory.h"
#include "gui/GuiManager.h"
#include "gui/GuiMemo.h"
#include "gui/GuiScrollBar.h"
#include "gui/GuiWindow.h"

namespace {

// A missing string reads as empty, so callers can compare it without a null test.
const char* NextText(ParconCursor& cursor)
{
    const char* text = cursor.NextString();
    return text ? text : "";
}

} // namespace

// ------------------------------------------------------------------ LIST_TAG

std::unique_ptr<GuiControl> GuiListTag::Clone() const
{
    auto control = std::make_unique<GuiListTag>();
    control->CopyFrom(*this);
    return control;
}

// ------------------------------------------------------------------ LIST

GuiList::~GuiList()
{
    // The rows' controls belong to the window; only the records go.
    rows.clear();
}

void GuiList::Free()
{
    // removed_ is not touched here: controls already waiting there go with the next Update or with
    // the list.
    GuiScrollable::Free();
    tagLeft.reset();
    tagRight.reset();
    rows.clear();
    itemPositions.clear();
    rowTemplate.reset();
    selected = -1;
}

// Empties the slot first, so a repeated tag key replaces the earlier tag. If what was read is not
// a GuiListTag, it is destroyed here and the slot stays empty.
void GuiList::ReadTag(ParconCursor& cursor, std::unique_ptr<GuiListTag>* slot)
{
    slot->reset();
    std::unique_ptr<GuiControl> control = CreateGuiControl(cursor, nullptr, "LIST_TAG");
    if (auto* tag = dynamic_cast<GuiListTag*>(control.get())) {
        control.release();
        slot->reset(tag);
        tag->list = this;
    }
}

bool GuiList::ReadKey(ParconCursor& cursor)
{
    const char* keyName = cursor.List()->Name();
    if (!keyName) return false;
    const std::string_view key(keyName);
    if (key == "tagLeft") {
        ReadTag(cursor, &tagLeft);
    } else if (key == "tagRight") {
        ReadTag(cursor, &tagRight);
    } else if (key == "alignTags") {
        // Any text but "center", in whatever case, selects the bottom alignment.
        tagAlignment = EqualNoCase(NextText(cursor), "center") ? kTagsCentre : kTagsBottom;
    } else if (key == "field") {
        if (window)
            if (GuiControl* row = window->CreateControl(cursor, nullptr)) AddRow(row);
    } else if (key == "itemsSpace") {
        rowGap = cursor.NextFloat();
    } else if (key == "itemPos") {
        // Each key appends one place. The n-th place belongs to the n-th visible row, not to row n
        // of the list.
        itemPositions.push_back(cursor.NextInt());
    } else if (key == "memoTmp") {
        // Made in the list's window (so its defaults and keys see the window), then detached: the
        // template belongs to the list alone.
        std::unique_ptr<GuiControl> memo = CreateGuiControl(cursor, window, "MEMO");
        if (memo) {
            // Outside the window nothing may keep it (an info memo key, a status display key).
            if (GuiManager* manager = memo->Manager()) manager->ForgetControl(memo.get());
            memo->window = nullptr;
        }
        rowTemplate = std::move(memo);
    } else {
        return GuiScrollable::ReadKey(cursor);
    }
    return true;
}

std::unique_ptr<GuiControl> GuiList::Clone() const
{
    auto control = std::make_unique<GuiList>();
    control->CopyFrom(*this);
    return control;
}

void GuiList::CopyFrom(const GuiControl& other)
{
    GuiScrollable::CopyFrom(other);
    if (const auto* o = dynamic_cast<const GuiList*>(&other)) {
        // The settings; rows, tags and the template stay with the source.
        rowGap = o->rowGap;
        rowGapPixels = o->rowGapPixels;
        itemPositions = o->itemPositions;
        tagAlignment = o->tagAlignment;
    }
}

// InsertRow gets its records here, so a derived list that overrides this has its own record type
// in every row.
std::unique_ptr<GuiListRow> GuiList::CreateRow() { return std::make_unique<GuiListRow>(); }

GuiListRow* GuiList::AddRow(GuiControl* control) { return InsertRow(RowCount(), control); }

GuiListRow* GuiList::InsertRow(int index, GuiControl* control)
{
    // Refusing the list itself keeps it from becoming its own child.
    if (!control || control == this) return nullptr;
    if (control->window != window && window) {
        // The list's window takes it over from the window it was in (or from nobody).
        if (control->window) control->window->RemoveControl(control);
        window->AddControl(control);
    }
    std::unique_ptr<GuiListRow> row = CreateRow();
    row->control = control;
    AddChild(control);
    GuiListRow* raw = row.get();
    // Out-of-range indexes land at an end: with 3 rows, 9 appends and -1 inserts at the front.
    const int at = std::clamp(index, 0, RowCount());
    rows.insert(rows.begin() + at, std::move(row));
    layoutDirty = true;
    return raw;
}

// Without deleteControl the control stays in its window and merely stops being a row and a child
// of the list.
void GuiList::RemoveRow(int index, bool deleteControl)
{
    if (index < 0 || index >= RowCount()) return;
    GuiControl* control = rows[static_cast<std::size_t>(index)]->control;
    RemoveChild(control);
    rows.erase(rows.begin() + index);
    layoutDirty = true;
    if (!deleteControl || !control) return;
    // The manager's bare pointers to the control are dropped before it leaves the window.
    if (GuiManager* manager = control->Manager()) manager->ForgetControl(control);
    // A control the window gives up, or one that had no window, goes to removed_. If the window
    // does not give it up, it is not queued, since two owners would delete it twice.
    if (control->window && control->window->RemoveControl(control))
        removed_.emplace_back(control);
    else if (!control->window)
        removed_.emplace_back(control);
}

void GuiList::FlushRemoved()
{
    // Moved out first, so whatever gets queued while these are destroyed lands in an emptied
    // removed_ and not in the vector being cleared.
    std::vector<std::unique_ptr<GuiControl>> list = std::move(removed_);
    removed_.clear();
    list.clear();
}

void GuiList::Clear()
{
    while (!rows.empty()) RemoveRow(0, true);
}

void GuiList::SetRowTag(int row, const char* text)
{
    if (row < 0 || row >= RowCount()) return;
    GuiListRow& r = *rows[static_cast<std::size_t>(row)];
    // Null and empty text differ: null gives the picture name "on", an empty tag gives "on_".
    r.hasTag = text != nullptr;
    r.tag = text ? text : "";
}

void GuiList::ClampSelection()
{
    if (rows.empty()) return;
    selected = std::clamp(selected, 0, RowCount() - 1);
}

int GuiList::SelectIndex(int index)
{
    if (rows.empty()) return 0;
    index = std::clamp(index, 0, RowCount() - 1);
    // Brings a selection of -1 into range before the difference is taken. With index 4 the delta
    // is then 4 - 0; without this step MoveSelection would correct the selection to row 0 and drop
    // the delta.
    ClampSelection();
    MoveSelection(index - selected);
    return selected;
}

int GuiList::MoveSelection(int delta)
{
    if (rows.empty()) return 0;
    if (selected < 0 || selected >= RowCount()) {
        ClampSelection();
        delta = 0;
    }
    // The limits are the rows before and after the selection. With 10 rows and row 8 selected the
    // range is -8 to 1, so a delta of 5 becomes 1.
    delta = std::clamp(delta, -selected, RowCount() - 1 - selected);
    selected += delta;
    // Runs even for a delta of 0, which brings a selection outside the view back into it.
    ShowSelection();
    return delta;
}

void GuiList::ShowSelection()
{
    // visibleCount describes the current rows only after a layout.
    if (layoutDirty) LayoutRows();
    if (selected >= 0 && selected < RowCount()) {
        if (selected < top) {
            top = selected;
            layoutDirty = true;
        } else if (visibleCount <= 0) {
            // Nothing fits (or nothing was laid out): the selected row is the one to show.
            if (top != selected) layoutDirty = true;
            top = selected;
        } else if (selected >= top + visibleCount) {
            // Scrolls just far enough to make the selection the last visible row. With top 2, five
            // visible and row 9 selected, top grows by 9 - 7 + 1 to 5, showing rows 5 to 9.
            top += selected - (top + visibleCount) + 1;
            layoutDirty = true;
        }
    }
    SetBarToSelection();
}

void GuiList::SetBarToSelection()
{
    if (verticalBar)
        verticalBar->SetPosition(0.0f, static_cast<float>(RowCount() - 1), static_cast<float>(std::max(selected, 0)));
}

int GuiList::MoveTopUp(int n)
{
    const int k = std::min(n, top);
    if (k < 1) return 0;
    top -= k;
    layoutDirty = true;
    return k;
}

int GuiList::MoveTopDown(int n)
{
    // The last row may become the top one, but no further: with 10 rows and top 7, at most 2 steps
    // remain.
    const int k = std::min(n, RowCount() - (top + 1));
    if (k < 1) return 0;
    top += k;
    layoutDirty = true;
    return k;
}

// Returns the rows moved upward as a positive count: from row 2, five lines up applies -2 and
// returns 2.
int GuiList::ScrollUp(int lines) { return -MoveSelection(-lines); }

int GuiList::ScrollDown(int lines) { return MoveSelection(lines); }

float GuiList::ScrollToFraction(float fraction)
{
    if (rows.empty()) return 0.0f;
    // std::clamp would let a NaN through, and converting that to an index is undefined, so it
    // counts as 0.
    const float f = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
    // Truncation means the last row needs the full fraction: with 5 rows, 0.99 gives 3.96 and
    // selects row 3. ShowSelection then sets the bar to the chosen row.
    selected = static_cast<int>(static_cast<float>(RowCount() - 1) * f);
    ShowSelection();
    return f;
}

void GuiList::OnWheelUp()
{
    GuiScrollable::OnWheelUp();
    PageMove(-3);
}

void GuiList::OnWheelDown()
{
    GuiScrollable::OnWheelDown();
    PageMove(3);
}

void GuiList::PageMove(int n)
{
    if (rows.empty()) return;
    if (layoutDirty) LayoutRows();
    ClampSelection();
    const int remembered = selected;
    const int last = RowCount() - 1;
    // Measures from the edge the view moves toward. With 10 rows, top 0 and four visible, n = 3
    // goes from row 3 to row 6 and top becomes 3.
    const int from = n < 0 ? top : std::max(top, top + visibleCount - 1);
    const int target = std::clamp(from + n, 0, last);
    if (target == from) {
        // The view is already at that end: the selection moves instead.
        selected = remembered;
        MoveSelection(n);
        return;
    }
    if (n < 0) {
        MoveTopUp(top - target);
    } else {
        MoveTopDown(target - from);
    }
    const int lastVisible = top + std::max(visibleCount, 1) - 1;
    // Keeps the old selection if it is still in view, else takes the nearest visible row. In the
    // example above rows 3 to 6 show, so a selection of 0 becomes 3.
    selected = remembered < top ? top : remembered > lastVisible ? lastVisible : remembered;
    SetBarToSelection();
}

// Hides the rows before top, stacks rows downward until one does not fit, then hides the rest.
void GuiList::LayoutRows()
{
    // w is in unscaled units and is used for the row width; the tag's screenW gives the pixel
    // offset of the rows.
    const float leftW = tagLeft ? tagLeft->w : 0.0f, rightW = tagRight ? tagRight->w : 0.0f;
    const float rowWidth = std::trunc(w - leftW - rightW);
    const float rowX = screenX + (tagLeft ? tagLeft->screenW : 0.0f);
    // screenY is a control's bottom edge and y grows downward, so the top edge lies screenH above
    // it.
    const float listTop = screenY - screenH;
    // Rows may have been removed since the last layout: with 5 rows left, a top of 8 becomes 4;
    // with none it becomes 0.
    top = std::clamp(top, 0, std::max(RowCount() - 1, 0));
    for (int i = 0; i < top && i < RowCount(); ++i) rows[static_cast<std::size_t>(i)]->control->visible = false;
    float rowTop = listTop;
    int laid = 0;
    for (int i = top; i < RowCount(); ++i) {
        GuiControl* c = rows[static_cast<std::size_t>(i)]->control;
        // Rows are only narrowed here. A row that is already narrower keeps its width.
        if (c->w > rowWidth) {
            c->w = rowWidth;
            c->screenW = rowWidth * scaleX;
            c->UpdateScreenRect();
            c->Refresh();
        }
        // A row whose text wraps onto more lines than the template's height shows is as high as
        // its lines (stepping by the template's height would draw the next row over them), but
        // no higher than the list: a row that fills it alone still shows at the top.
        if (auto* memo = dynamic_cast<GuiMemo*>(c)) memo->GrowToLines(screenH);
        float rowBottom;
        // Indexed by laid, so the first visible row takes the first place whatever top is. Rows at
        // fixed places skip the test against the bottom edge.
        if (static_cast<std::size_t>(laid) < itemPositions.size()) {
            // Fixed places, measured down from the list's top edge.
            rowBottom =
                listTop + std::trunc(static_cast<float>(itemPositions[static_cast<std::size_t>(laid)]) * scaleY);
        } else {
            rowBottom = rowTop + c->screenH;
            // A row ending exactly on the bottom edge still fits. With the list from 100 to 165,
            // rows 20 high and a gap of 4, the bottoms are 120 and 144; the third would be 168, so
            // visibleCount is 2.
            if (rowBottom > screenY) break;
        }
        c->MoveTo(rowX, rowBottom);
        c->visible = true;
        rowTop = rowBottom + static_cast<float>(rowGapPixels);
        ++laid;
    }
    visibleCount = laid;
    for (int i = top + laid; i < RowCount(); ++i) rows[static_cast<std::size_t>(i)]->control->visible = false;
    layoutDirty = false;
}

void GuiList::Layout(GuiScreenSize screen, GuiScreenSize reference)
{
    GuiScrollable::Layout(screen, reference);
    rowGapPixels = TruncPixel(rowGap * scaleY);
    // The tags have no window to lay them out, so the list does it.
    for (auto* tag : {&tagLeft, &tagRight})
        if (*tag) (*tag)->Layout(screen, reference);
    layoutDirty = true; // the window lays its rows out at their own places: put them back
}

void GuiList::Update(bool takeInput, bool unblocked)
{
    FlushRemoved();
    // Places the rows before the base class updates, so they are tested where they will be drawn.
    if (layoutDirty) LayoutRows();
    GuiScrollable::Update(takeInput, unblocked);
    for (auto* tag : {&tagLeft, &tagRight})
        if (*tag) (*tag)->Update(false, false);
    // Events run by the base update may have added or removed rows, so the visible range is
    // brought up to date before the mouse test.
    if (layoutDirty) LayoutRows();

    const auto rowUnderMouse = [this](int i) {
        const GuiControl* c = rows[static_cast<std::size_t>(i)]->control;
        return c->visible && c->IsMouseOver();
    };
    if (takeInput && mouse.WasPressed(Mouse::kLeft)) {
        for (int i = top; i < top + visibleCount && i < RowCount(); ++i)
            if (rowUnderMouse(i)) {
                selected = i;
                SetBarToSelection();
                break;
            }
    }
    if (!unblocked) return;
    static const int kDown = Keyboard::KeyCode("down"), kUp = Keyboard::KeyCode("up"),
                     kHome = Keyboard::KeyCode("home"), kEnd = Keyboard::KeyCode("end"),
                     kPageUp = Keyboard::KeyCode("pageup"), kPageDown = Keyboard::KeyCode("pagedn"),
                     kEnter = Keyboard::KeyCode("enter");
    if (keyboard.WasPressed(kDown)) {
        MoveSelection(1);
    } else if (keyboard.WasPressed(kUp)) {
        MoveSelection(-1);
    } else if (keyboard.WasPressed(kHome)) {
        SelectIndex(0);
    } else if (keyboard.WasPressed(kEnd)) {
        SelectIndex(RowCount() - 1);
    } else if (keyboard.WasPressed(kPageUp)) {
        // The first press goes to the top visible row and the next one moves a page. With top 4,
        // five visible and row 7 selected, the presses lead to row 4 and then to row 0.
        if (selected > top)
            SelectIndex(top);
        else
            ScrollUp(visibleCount);
    } else if (keyboard.WasPressed(kPageDown)) {
        const int lastVisible = top + visibleCount - 1;
        if (selected < lastVisible)
            SelectIndex(lastVisible);
        else
            ScrollDown(visibleCount);
    }
    if (selected >= 0 && selected < RowCount()) {
        // Reads the selection after the steps above, so one left press both selects and activates
        // a row. The call comes last, so an override that changes the rows leaves nothing here
        // reading them.
        if (keyboard.WasPressed(kEnter) || (takeInput && mouse.WasPressed(Mouse::kLeft) && rowUnderMouse(selected)))
            OnRowActivated(selected);
    }
}

std::string GuiList::TagImageName(int row) const
{
    const GuiListRow& r = *rows[static_cast<std::size_t>(row)];
    std::string imageName = row == selected ? "on" : "off";
    if (r.control->over) imageName += "_sel";
    if (r.hasTag) imageName += "_" + r.tag;
    return imageName;
}

void GuiList::Render()
{
    if (layoutDirty) LayoutRows();
    GuiScrollable::Render();
    for (int i = top; i < top + visibleCount && i < RowCount(); ++i) {
        const GuiControl* c = rows[static_cast<std::size_t>(i)]->control;
        float rowY = c->screenY;
        // Centring measures against the left tag (the right one when there is no left tag).
        const GuiListTag* measure = tagLeft ? tagLeft.get() : tagRight.get();
        // Lifts the tag by half the height difference: a row 40 high with a tag 16 high gives 12
        // pixels. Both tags share the offset and stay level.
        if (tagAlignment == kTagsCentre && measure) rowY -= std::trunc((c->screenH - measure->screenH) / 2.0f);
        const std::string imageName = TagImageName(i);
        if (tagLeft) {
            // One tag control serves all rows, so its picture and place must be set just before
            // each draw.
            tagLeft->SetOneImageAlpha(imageName.c_str(), 255, 0.0f, true);
            tagLeft->MoveTo(screenX, rowY);
            tagLeft->Render();
        }
        if (tagRight) {
            tagRight->SetOneImageAlpha(imageName.c_str(), 255, 0.0f, true);
            tagRight->MoveTo(screenX + screenW - tagRight->screenW, rowY);
            tagRight->Render();
        }
    }
}
