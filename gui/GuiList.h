// LIST: a scrollable, selectable column of rows, each row an ordinary control (in practice a MEMO
// copied from the list's row template), optionally framed by tag pictures left and right of every
// visible row. A SCROLL_BAR attached to it follows the selection and drives it. LIST_TAG is the
// control that draws the tag pictures; it has no window and the list draws it at each row.
//
// Ownership: a row's control belongs to the list's window and is a child of the list; the row
// record (and its tag text) belongs to the list. A row removed with its control, also from inside
// that row's own event (a script clearing the list from a row's click), is taken out of the
// window at once and deleted only when the list next updates or dies, so no update still running
// holds a freed control.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/GuiScrollable.h"

class GuiList;

class GuiListTag : public GuiControl {
public:
    GuiListTag() { kind |= kGuiListTag; }
    std::unique_ptr<GuiControl> Clone() const override;

    GuiList* list = nullptr;
};

// One row: its control and an optional tag text. Derived lists add their own record fields.
struct GuiListRow {
    virtual ~GuiListRow() = default;
    GuiControl* control = nullptr;
    std::string tag;
    bool hasTag = false;
};

class GuiList : public GuiScrollable {
public:
    enum : std::int32_t { kTagsBottom = 0, kTagsCentre = 1 };

    GuiList() { kind |= kGuiList; }
    ~GuiList() override;

    void Free() override;
    bool ReadKey(ParconCursor& cursor) override;
    std::unique_ptr<GuiControl> Clone() const override;
    void CopyFrom(const GuiControl& other) override;
    void Update(bool takeInput, bool unblocked) override;
    void Render() override;
    void Layout(GuiScreenSize screen, GuiScreenSize reference) override;
    void OnWheelUp() override;
    void OnWheelDown() override;
    int ScrollUp(int lines) override;
    int ScrollDown(int lines) override;
    float ScrollToFraction(float fraction) override;

    // Moves the selection by delta rows within the rows; returns the delta applied (0 on an empty
    // list). A selection of -1 goes to row 0 and one past the end to the last row, with delta 0.
    virtual int MoveSelection(int delta);
    // Scrolls the rows so the selection is visible and sets the bar (range 0 .. rows - 1).
    virtual void ShowSelection();
    virtual std::unique_ptr<GuiListRow> CreateRow();
    virtual void OnRowActivated(int /*index*/) {}

    GuiListRow* AddRow(GuiControl* control);
    GuiListRow* InsertRow(int index, GuiControl* control);
    void RemoveRow(int index, bool deleteControl);
    void Clear();
    void SetRowTag(int row, const char* text);
    // Selects the row at index (clamped); returns the new selection, 0 on an empty list.
    int SelectIndex(int index);
    // Places the visible rows (when the layout is dirty).
    void LayoutRows();
    // The name of the tag picture of a visible row: "on" or "off", "_sel" while the mouse is over
    // the row, "_" and the row's tag text.
    std::string TagImageName(int row) const;
    int RowCount() const { return static_cast<int>(rows.size()); }

    std::int32_t top = 0;
    std::int32_t visibleCount = 0;
    bool layoutDirty = true;
    float rowGap = 0;
    std::int32_t rowGapPixels = 0;
    std::unique_ptr<GuiListTag> tagLeft, tagRight;
    std::vector<std::unique_ptr<GuiListRow>> rows;
    std::vector<std::int32_t> itemPositions;
    std::int32_t tagAlignment = kTagsBottom;
    std::int32_t selected = -1;
    std::unique_ptr<GuiControl> rowTemplate;

private:
    int MoveTopUp(int n);
    int MoveTopDown(int n);
    void PageMove(int n);
    void ClampSelection();
    void SetBarToSelection();
    void ReadTag(ParconCursor& cursor, std::unique_ptr<GuiListTag>* slot);
    void FlushRemoved();

    std::vector<std::unique_ptr<GuiControl>> removed_;
};
