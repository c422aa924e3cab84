/*
 * Runs a scroll bar with two step buttons and a draggable indicator that drives an attached
 * scrollable control. Keys read the parts and find the owner, and Layout then turns the track into
 * screen pixels. Presses on a part, or on the bar's own track, end in ElementDown, which records
 * the part in held; Tick turns held time or mouse position into scroll calls on the owner. In the
 * other direction, SetPosition takes a scroll position and moves the indicator. Both need the
 * track and element sizes from Layout.
 */
#include "gui/GuiScrollBar.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/base/Mouse.h"
#include "core/io/TextUtil.h"
#include "core/text/Parcon.h"
#include "gui/GuiControlFactory.h"
#include "gui/GuiScrollable.h"
#include "gui/GuiWindow.h"

namespace {

// Turns a missing string into an empty one, since building a std::string or string_view from null
// is undefined.
const char* NextText(ParconCursor& cursor)
{
    const char* text = cursor.NextString();
    return text ? text : "";
}

} // namespace

// ------------------------------------------------------------------ SCROLL_BAR_ELEMENT

std::unique_ptr<GuiControl> GuiScrollBarElement::Clone() const
{
    auto control = std::make_unique<GuiScrollBarElement>();
    control->CopyFrom(*this);
    return control;
}

void GuiScrollBarElement::OnClick() { GuiButton::OnClick(); }

void GuiScrollBarElement::OnDown()
{
    GuiButton::OnDown();
    if (bar) bar->ElementDown(this);
}

void GuiScrollBarElement::OnUp()
{
    GuiButton::OnUp();
    if (bar) bar->ElementUp(this);
}

// ------------------------------------------------------------------ SCROLL_BAR

GuiScrollBar::~GuiScrollBar()
{
    // The owner was handed this pointer through AttachScrollBar, so it has to be told before the
    // bar goes away.
    if (owner) owner->DetachScrollBar(this);
}

// Replaces one part. held is a raw pointer into the slots, so it is cleared before the old part is
// destroyed, or Tick would compare and use a dead element. A control of another type is destroyed
// on return and leaves the slot empty.
void GuiScrollBar::ReadElement(ParconCursor& cursor, std::unique_ptr<GuiScrollBarElement>* slot)
{
    if (held == slot->get()) held = nullptr;
    slot->reset();
    std::unique_ptr<GuiControl> control = CreateGuiControl(cursor, window, "SCROLL_BAR_ELEMENT");
    if (auto* element = dynamic_cast<GuiScrollBarElement*>(control.get())) {
        control.release();
        slot->reset(element);
        element->bar = this;
    }
}

bool GuiScrollBar::ReadKey(ParconCursor& cursor)
{
    const char* keyName = cursor.List()->Name();
    if (!keyName) return false;
    const std::string_view key(keyName);
    if (key == "type") {
        const std::string word = NextText(cursor);
        if (EqualNoCase(word, "VERTICAL"))
            type = kTypeVertical;
        else if (EqualNoCase(word, "HORIZONTAL"))
            type = kTypeHorizontal;
    } else if (key == "owner") {
        // The old owner is detached first, so the bar never hangs on two controls. If the name
        // finds nothing scrollable, owner stays null and Tick does nothing.
        const char* ownerName = NextText(cursor);
        if (owner) owner->DetachScrollBar(this);
        owner = nullptr;
        if (window)
            if (auto* found = dynamic_cast<GuiScrollable*>(window->FindControl(ownerName, kGuiScrollable))) {
                // The bar knows its owner even when the owner refuses it (no type yet).
                owner = found;
                found->AttachScrollBar(this);
            }
    } else if (key == "posA") {
        posA[0] = cursor.NextInt();
        posA[1] = cursor.NextInt();
    } else if (key == "sizeA") {
        sizeA[0] = cursor.NextInt();
        sizeA[1] = cursor.NextInt();
    } else if (key == "button_up") {
        ReadElement(cursor, &buttonUp);
    } else if (key == "button_down") {
        ReadElement(cursor, &buttonDown);
    } else if (key == "indicator") {
        ReadElement(cursor, &indicator);
    } else if (key == "val") {
        val = cursor.NextFloat();
    } else if (key == "valMin") {
        valMin = cursor.NextFloat();
    } else if (key == "valMax") {
        valMax = cursor.NextFloat();
    } else if (key == "scrollStart") {
        scrollStart = cursor.NextFloat();
    } else if (key == "scrollInterval") {
        scrollInterval = cursor.NextFloat();
    } else {
        return GuiButton::ReadKey(cursor);
    }
    return true;
}

void GuiScrollBar::OnLoaded()
{
    GuiButton::OnLoaded();
    // Done after loading because the keys may come in any order. valMax is raised first, as
    // std::clamp needs low <= high: min 10, max 5, val 7 becomes max 10, val 10.
    valMax = std::max(valMax, valMin);
    val = std::clamp(val, valMin, valMax);
}

std::unique_ptr<GuiControl> GuiScrollBar::Clone() const
{
    auto control = std::make_unique<GuiScrollBar>();
    control->CopyFrom(*this);
    return control;
}

void GuiScrollBar::CopyFrom(const GuiControl& other)
{
    GuiButton::CopyFrom(other);
    if (const auto* o = dynamic_cast<const GuiScrollBar*>(&other)) {
        // The parts and the owner stay with the source: a copy has neither.
        type = o->type;
        scrollStart = o->scrollStart, scrollInterval = o->scrollInterval;
        val = o->val, valMin = o->valMin, valMax = o->valMax;
        posA[0] = o->posA[0], posA[1] = o->posA[1];
        sizeA[0] = o->sizeA[0], sizeA[1] = o->sizeA[1];
    }
}

// Track y runs down from the top of the screen, while window positions run up: screen height 600,
// window top at 500 and a scaled posA y of 200 give trackY 300. That is the track's bottom row;
// with trackH 200 the top row is 101, both inclusive.
void GuiScrollBar::Layout(GuiScreenSize screen, GuiScreenSize reference)
{
    GuiButton::Layout(screen, reference);
    const float winX = window ? window->screenX : 0.0f;
    const float winTop = window ? window->screenY + window->screenH : 0.0f;
    trackX = TruncPixel(static_cast<float>(posA[0]) * scaleX + winX);
    trackY = TruncPixel(static_cast<float>(screen.h) - winTop + static_cast<float>(posA[1]) * scaleY);
    trackW = TruncPixel(static_cast<float>(sizeA[0]) * scaleX);
    trackH = TruncPixel(static_cast<float>(sizeA[1]) * scaleY);
    trackLeft = trackX;
    trackRight = TruncPixel(static_cast<double>(trackX) - 1 + trackW);
    trackBottom = trackY;
    trackTop = TruncPixel(static_cast<double>(trackBottom) - trackH + 1);
    for (auto* element : {&buttonUp, &buttonDown, &indicator})
        if (*element) (*element)->Layout(screen, reference);
    // Comes after the elements' own layout, which sets the indicator size used here and would
    // otherwise override its place.
    PlaceIndicator();
}

// Maps current from first..last onto valMin..valMax: with 0..8 and 0..100, current 2 gives val 25.
// A current beyond last counts as last.
void GuiScrollBar::SetPosition(float first, float last, float current)
{
    // One row, or a memo with nothing to scroll: there is no range to divide by.
    if (!(last > first))
        val = valMin;
    else
        val = valMin + (valMax - valMin) * (std::min(current, last) - first) / (last - first);
    PlaceIndicator();
}

void GuiScrollBar::PlaceIndicator()
{
    // Equal limits would divide by zero; the indicator then stays where it is.
    if (!indicator || valMin == valMax) return;
    const float t = (val - valMin) / (valMax - valMin);
    GuiScrollBarElement& ind = *indicator;
    if (type == kTypeHorizontal)
        ind.MoveTo(static_cast<float>(trackX) + (static_cast<float>(trackW) - ind.screenW) * t, ind.screenY);
    else
        ind.MoveTo(ind.screenX, static_cast<float>(trackY) - (1.0f - t) * (static_cast<float>(trackH) - ind.screenH));
}

// Starts a hold. The negative tick makes the first step or jump at once and sets heldTime one
// frame below zero, so the next frame's tick brings it back to about zero.
void GuiScrollBar::ElementDown(GuiScrollBarElement* element)
{
    held = element;
    heldTime = 0;
    firstStep_ = true;
    Tick(-static_cast<float>(GuiFrameTime()));
    OnChangeOver();
}

void GuiScrollBar::ElementUp(GuiScrollBarElement* element)
{
    if (held == element) {
        held = nullptr;
        heldTime = 0;
        firstStep_ = false;
    }
    Tick(-static_cast<float>(GuiFrameTime()));
    OnChangeOver();
}

// Both terms are negative, as y grows downwards. With track rows 101 to 300 and an indicator 20
// high, span is -179: mouse y 111 gives 0 and 290 gives 1. Results outside 0..1 are possible; Tick
// clamps them.
float GuiScrollBar::DragFraction() const
{
    const float ih = indicator ? indicator->screenH : 0.0f;
    const float span = static_cast<float>(static_cast<double>(trackTop) - trackBottom) + ih;
    // The indicator's centre travels between its top and its bottom place; a track that leaves
    // it no room (span 0) has no fraction to give.
    if (span == 0.0f) return std::nanf("");
    return (static_cast<float>(static_cast<double>(trackTop) - mouse.Y()) + ih / 2.0f) / span;
}

void GuiScrollBar::Tick(float dt)
{
    if (!held || !owner) return;
    const float prev = heldTime;
    heldTime += dt;
    if (type != kTypeVertical) return;
    if (held == buttonDown.get() || held == buttonUp.get()) {
        // Counts whole intervals since scrollStart. With start 0.5 and interval 0.1, going from
        // 0.68 to 0.92 seconds is 4 - 1 = 3 lines, so a slow frame catches up. An interval of zero
        // or less means no repeats.
        const auto steps = [this](float t) {
            if (!(scrollInterval > 0.0f)) return 0;
            return TruncPixel(std::max(0.0f, (t - scrollStart) / scrollInterval));
        };
        // The press scrolls once at once; the repeats follow the held time.
        const int count = firstStep_ ? 1 : steps(heldTime) - steps(prev);
        firstStep_ = false;
        // The count can be negative when ElementUp ticks backwards while another part is held.
        if (count <= 0) return;
        if (held == buttonDown.get())
            owner->ScrollDown(count);
        else
            owner->ScrollUp(count);
    } else if (held == indicator.get()) {
        firstStep_ = false;
        const float f = DragFraction();
        // std::clamp would pass a NaN on to the owner.
        if (std::isnan(f)) return;
        owner->ScrollToFraction(std::clamp(f, 0.0f, 1.0f));
    }
}

bool GuiScrollBar::MouseOverTrack() const
{
    const int mx = mouse.X(), my = mouse.Y();
    return mx >= trackLeft && mx <= trackRight && my >= trackTop && my <= trackBottom;
}

void GuiScrollBar::Update(bool takeInput, bool unblocked)
{
    GuiButton::Update(takeInput, unblocked);
    overTrackBefore = overTrack;
    // Reads over after the base update, and asks for both the bar's hover and the track rectangle.
    overTrack = over && MouseOverTrack();
    Tick(static_cast<float>(GuiFrameTime()));
    // An element's handler may run a script that replaces the parts: re-read each slot.
    for (auto* element : {&buttonUp, &buttonDown, &indicator})
        if (*element) (*element)->Update(takeInput, unblocked);
    UpdateStateImages();
}

// While a part is held it alone shows "pushed" and the others "off", even under the mouse.
// Otherwise the indicator lights up for the whole track, not just for itself.
void GuiScrollBar::UpdateStateImages()
{
    const auto show = [](GuiScrollBarElement* e, const char* imageName) {
        if (e) e->SetOneImageAlpha(imageName, 255, 0.0f, false);
    };
    if (!held) {
        show(buttonUp.get(), buttonUp && buttonUp->over ? "selected" : "off");
        show(buttonDown.get(), buttonDown && buttonDown->over ? "selected" : "off");
        show(indicator.get(), overTrack ? "selected" : "off");
        return;
    }
    for (auto* element : {&buttonUp, &buttonDown, &indicator})
        show(element->get(), element->get() == held ? "pushed" : "off");
}

void GuiScrollBar::Render()
{
    GuiButton::Render();
    for (auto* element : {&buttonUp, &buttonDown, &indicator})
        if (*element) (*element)->Render();
}

void GuiScrollBar::OnChangeOver()
{
    // The state images follow, and the hover runs as an over (the bar's own onChangeOver is not
    // called).
    UpdateStateImages();
    GuiControl::OnOver();
}

void GuiScrollBar::OnWindowChanged()
{
    // The parts got their window when they were read, so they must follow the bar to a new one.
    for (auto* element : {&buttonUp, &buttonDown, &indicator})
        if (*element) (*element)->window = window;
}

void GuiScrollBar::OnDown()
{
    GuiButton::OnDown();
    // A press anywhere on the track grabs the indicator, and the tick in ElementDown makes a
    // vertical bar jump there at once.
    if (indicator && MouseOverTrack()) {
        ElementDown(indicator.get());
        indicator->leftPressed = true; // the next release of the left button ends the drag
    }
}
