// SCROLL_BAR: an up button, a down button and a draggable indicator on a track. Presses,
// auto-repeat and indicator drags become scroll calls on its owner (a GuiScrollable), and the
// bar shows the owner's position with its value. SCROLL_BAR_ELEMENT is one of those three parts:
// a button owned by its bar, never entered in the window's control arrays.
//
// Holding a button scrolls one line at once, then one line each time the held time reaches
// scrollStart + k * scrollInterval (k = 1, 2, ...). Dragging the indicator scrolls the owner to
// the fraction of the track the indicator's centre has reached, clamped to 0..1; a track that
// leaves the indicator no room to travel (one pixel longer than it, or shorter) drags nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "gui/GuiLabel.h"

class GuiScrollable;
class GuiScrollBar;

class GuiScrollBarElement : public GuiButton {
public:
    GuiScrollBarElement() { kind |= kGuiScrollBarElement; }

    std::unique_ptr<GuiControl> Clone() const override;
    void OnClick() override;
    void OnDown() override;
    void OnUp() override;

    GuiScrollBar* bar = nullptr;
};

class GuiScrollBar : public GuiButton {
public:
    enum : std::int32_t { kTypeNone = 0, kTypeVertical = 1, kTypeHorizontal = 2 };

    GuiScrollBar() { kind |= kGuiScrollBar; }
    ~GuiScrollBar() override;

    bool ReadKey(ParconCursor& cursor) override;
    void OnLoaded() override;
    std::unique_ptr<GuiControl> Clone() const override;
    void CopyFrom(const GuiControl& other) override;
    void Layout(GuiScreenSize screen, GuiScreenSize reference) override;
    void Update(bool takeInput, bool unblocked) override;
    void Render() override;
    void OnChangeOver() override;
    void OnWindowChanged() override;
    void OnDown() override;

    // Called by the owner after it scrolled: val follows current between first and last. With
    // nothing to scroll (last not above first) val is valMin.
    void SetPosition(float first, float last, float current);
    void ElementDown(GuiScrollBarElement* element);
    void ElementUp(GuiScrollBarElement* element);
    void PlaceIndicator();
    // One step of the held element's auto-repeat or drag (dt: seconds of this frame).
    void Tick(float dt);
    void UpdateStateImages();
    // The owner's fraction for the indicator's centre at the mouse row (not a number when the
    // track leaves the indicator no room).
    float DragFraction() const;
    bool MouseOverTrack() const;
    // Forgets the owner (it leaves or dies).
    void ForgetOwner(const GuiScrollable* scrollable)
    {
        if (owner == scrollable) owner = nullptr;
    }

    std::int32_t type = kTypeNone;
    std::unique_ptr<GuiScrollBarElement> buttonUp, buttonDown, indicator;
    GuiScrollBarElement* held = nullptr;
    float heldTime = 0;
    float scrollStart = 0.25f, scrollInterval = 0.1f;
    float val = 0, valMax = 1.0f, valMin = 0;
    std::int32_t posA[2] = {0, 0}, sizeA[2] = {0, 0};
    std::int32_t trackX = 0, trackY = 0, trackW = 0, trackH = 0;
    std::int32_t trackLeft = 0, trackTop = 0, trackRight = 0, trackBottom = 0;
    bool overTrackBefore = false, overTrack = false;
    GuiScrollable* owner = nullptr;

private:
    void ReadElement(ParconCursor& cursor, std::unique_ptr<GuiScrollBarElement>* slot);
    bool firstStep_ = false; // the press itself has not scrolled yet
};
