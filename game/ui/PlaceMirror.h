// PLACE_MIRROR: a control that draws the icons of another place (its source) at its own position.
// The GUI keeps one of them, marked `hiTechMirror`, pointed at the place of the hero's selected
// hi-tech item. The source refers back to the mirror control that shows it; destroying either
// clears the other's link.
#pragma once

#include "gui/GuiControl.h"

class ItemPlace;

class PlaceMirror : public GuiControl {
public:
    PlaceMirror() { kind |= kGuiPlaceMirror; }
    ~PlaceMirror() override;

    bool ReadKey(ParconCursor& cursor) override;
    void Render() override;
    void OnOver() override;

    void SetSource(ItemPlace* place);
    ItemPlace* Source() const { return source_; }

private:
    ItemPlace* source_ = nullptr;
};
