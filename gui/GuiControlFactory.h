// The one factory of controls: the kind string of a (field KIND ...) list names the class. The
// table of kinds keeps one fixed order (the order in which kind strings are compared); the kinds
// that live higher up (item places, icons, the game's lists) fill their row of the table with
// RegisterGuiControlKind when their floor starts. A kind string that no row holds, or whose row
// has no class yet, creates nothing and the rest of its list is skipped without a message.
#pragma once

#include <memory>

class GuiControl;
class GuiWindow;
class ParconCursor;

using GuiControlCreator = std::unique_ptr<GuiControl> (*)();

// Creates the control of kindName (null: read the kind from the cursor, a missing one being the
// parser's "expected more data" error), sets its window and loads the rest of the list. The caller
// adds it to the window.
std::unique_ptr<GuiControl> CreateGuiControl(ParconCursor& cursor, GuiWindow* window, const char* kindName);

// Fills the row of kindName with a class; false when the table has no such row.
bool RegisterGuiControlKind(const char* kindName, GuiControlCreator creator);
