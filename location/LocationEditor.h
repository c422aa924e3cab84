// The in-game location editor: its list of model files.
//
// The editor itself is Location::UpdateEditor (LocationEditor.cpp and its neighbours
// LocationEditorObjects.cpp and LocationEditorTerrain.cpp): one frame of keyboard and mouse input
// read from the frame's snapshots, turned into calls of the location's editing operations. Its
// state lives in the location.
//
// Game objects, actors, the GUI and the game flow live above this floor. The editor reaches them
// through their ports (ObjectsPort, ActorsPort, GuiPort, GameFlowPort); their defaults do nothing
// (no clone, no scale, no type name, no GUI window, no quests), so the editor's scene-object and
// terrain work runs and is tested without them.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/math/Matrix.h"

class Location;
class WorldObject;

// What the editor is doing in a frame, as far as it decides which keys are the editor's.
struct EditorKeyContext {
    bool shift = false, ctrl = false, alt = false;
    bool modelListOpen = false; // the model list has the keyboard to itself
    bool walkingPathEdited = false;
    bool carrying = false;         // the cursor carries an object
    bool brushCodeKeyHeld = false; // g, h, j or b held: digits choose a brush code
};

// The keys among `pressed` (key codes) that the editor answers to in such a frame, and that the
// game's shortcut keys must then leave alone (shift + h raises a level and opens nothing; f9
// rebuilds the walk area and loads no save):
// - while a walking path is edited, enter (which ends it);
// - while the model list is open, every key;
// - always f9, n, r, t, y, f, u;
// - with shift, ctrl or alt held, every key the editor reads (letters of its keys, digits,
//   enter, backspace, tab, the arrows, home, end, page up and down), but never esc;
// - while the cursor carries an object, k, j, lbracket, semicolon, f, g, h (turning and
//   scaling), enter and backspace (dropping, throwing away);
// - while g, h, j or b is held, the digits.
std::bitset<256> EditorKeysOf(const EditorKeyContext& context, const std::bitset<256>& pressed);

// The editors' held keys act by time: fixed steps take HeldKeySteps (core/engine/FrameTiming.h).

// The editor's chooser of a model file to load ("n"): the ".mdl" files found below the game
// directory's "data" folder, listed as data paths ("data\\models\\tree.mdl") sorted without regard
// to case. Up and down move the choice (page up and page down by ten, home and end to the ends;
// every press and repeat counts), enter takes it, esc or "n" closes the list. The working
// directory is never changed; symbolic links to folders are not followed out of the tree.
class EditorModelList {
public:
    // At most this many files are listed (the rest are left out, with a console line).
    static constexpr std::size_t kMaxFiles = 4096;

    // Scans and opens the list (an empty list opens too, and says so when drawn).
    void Open();
    void Close() { open_ = false; }
    bool IsOpen() const { return open_; }
    // One frame of the keyboard snapshot while open: the chosen data path when enter was pressed
    // on a file; the list then closes.
    std::optional<std::string> HandleKeys();
    // The list around the current choice, in the 2D pass (y up from the bottom edge): a dark
    // panel at the left above the log's band (the console's answers stay in sight) with a title
    // line and up to kMaxRows files in the small font (the main font without one), the current one
    // on a bar in its own colour. Nothing without a font.
    void Draw() const;
    // The first file shown when rows fit: the current one kept in the middle where it can be.
    int FirstShown(int rows) const;

    static constexpr int kMaxRows = 15;
    static constexpr float kTextScale = 0.6f;
    static constexpr std::uint32_t kPanelColour = 0xC0101820u;
    static constexpr std::uint32_t kChoiceBarColour = 0xFF2C5A9Au;
    static constexpr std::uint32_t kTitleColour = 0xFFFFFF88u;
    static constexpr std::uint32_t kChoiceColour = 0xFFFFFF00u;
    static constexpr std::uint32_t kRowColour = 0xFFFFFFFFu;

    const std::vector<std::string>& Files() const { return files_; }
    int Current() const { return current_; }

private:
    std::vector<std::string> files_;
    int current_ = 0;
    bool open_ = false;
};
