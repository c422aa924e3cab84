// The steps of one location-editor frame, shared by LocationEditor.cpp (the frame, the reset,
// the pick, the view keys), LocationEditorObjects.cpp (held and pointed objects) and
// LocationEditorTerrain.cpp (brush codes, vertex and cell editing). Internal to the editor.
//
// A frame is a fixed sequence of steps (kEditorSteps in LocationEditor.cpp); each reads the
// frame's input snapshot and the location, acts, and says whether the frame goes on.
#pragma once

#include <cstdint>

#include "core/base/Exception.h" // ENGINE_PRINTF
#include "core/math/Matrix.h"

class Location;

namespace editor {

// The key codes the editor reads (by their names in the keyboard table).
struct Keys {
    int enter, escape, backspace, tab, n, f9, k, j, lbracket, semicolon, f, g, h, up, down, left, right, home, end,
        pageup, pagedn, l, p, s, backapostrophe, b, nmiddle, q, w, e, d, x, r, t, y, u, capslock, scrolllock;
    int digit[10]; // "1" .. "9", "0": index 0 .. 9
};
const Keys& KeyCodes();

// The frame's input: the snapshots of the keyboard and the mouse, the lock keys and dt (the
// frame's real time in seconds, the game's time scale taken out).
struct Input {
    bool shift = false, ctrl = false, alt = false;
    bool caps = false;   // Caps Lock toggled on or held
    bool scroll = false; // Scroll Lock toggled on or held
    float dt = 0.0f;

    static Input Take();
    // Held down: for what moves by a speed (times dt). What moves by a fixed step takes
    // HeldSteps(code) steps in the frame (LocationEditor.h: the editors' held keys act by time).
    static bool Held(int code);
    static int HeldSteps(int code);
    static bool Pressed(int code);
    // A click this frame: pressed, or the second press of a double click.
    static bool Clicked(std::uint32_t button);
    static bool ButtonHeld(std::uint32_t button);
    // The first digit index pressed (order 1..9, 0), or -1.
    static int FirstDigitPressed();
};

struct Frame {
    Input in;
    std::int32_t previousVertex = -1;
    std::int32_t previousLocked[3] = {-1, -1, -1}; // vertex, node, cell
    Vector3 previousCursor;
    bool pickLocked = false;
    bool carried = false;     // the cursor carried an object when the frame began
    int viewX = 0, viewY = 0; // the mouse in view coordinates
    // A scene object was carried when the object step began, or was under the cursor at the
    // pick: this frame's buttons and keys were its, even when the step deleted it or took it
    // up (which clears the location's references), so they do not edit the cell beneath too.
    bool sceneObjectTookInput = false;
    // A digit chose the brush code this frame: the g, h, j or b held for it was the choosing
    // key, not a level or ramp edit, even when a slow frame saw it go down with the digit.
    bool brushCodeChosen = false;
};

using Step = bool (*)(Location& location, Frame& frame);

// A change the editor made to the location, told on the console (the format is ours, never
// outside text); the walk area no longer matches the location until it is built again.
void ReportEdit(Location& location, const char* format, ...) ENGINE_PRINTF(2, 3);

// LocationEditorObjects.cpp: one of the three runs, by what the cursor holds.
bool HeldSceneObjectStep(Location& location, Frame& frame);
bool HeldGameObjectStep(Location& location, Frame& frame);
bool PointedObjectStep(Location& location, Frame& frame);
bool GameObjectKeysStep(Location& location, Frame& frame);

// LocationEditorTerrain.cpp
// Ctrl + a digit over nothing: the texture group whose codes shift + a digit paints (index 0 for
// `1`), told on the console with the textures it has.
void ChooseTextureGroup(Location& location, int index);
bool BrushCodeFromDigitsStep(Location& location, Frame& frame);
bool CameraAndBrushCodeStep(Location& location, Frame& frame);
bool VertexEditingStep(Location& location, Frame& frame);
bool CellEditingStep(Location& location, Frame& frame);

} // namespace editor
