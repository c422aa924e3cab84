// What the location editor keeps of its work between frames: what its cursor holds and points
// at, the picks under the cursor, the terrain brush, and its display switches.
//
// A location owns one (Location::editorState). The cursor's pointers never own their objects:
// the location clears each one whose object leaves it (ForgetPerFrameReferences and the removal
// paths of the registries), and the editor's frame update resets the per-frame ones first.
#pragma once

#include <cstdint>

#include "core/math/Matrix.h"
#include "location/BoxSelection.h"
#include "location/LocationEditor.h"

class Bridge;
class SceneObject;
class WorldObject;
struct AreaTriangle;

// The objects the editor's cursor holds, points at and has selected.
struct EditorCursor {
    SceneObject* heldObject = nullptr;         // the scene object being carried
    SceneObject* pointedObject = nullptr;      // the scene object under the cursor or selected
    WorldObject* heldGameObject = nullptr;     // the game object being carried
    WorldObject* pointedGameObject = nullptr;  // the game object under the cursor
    WorldObject* cursorObject = nullptr;       // what the cursor moves: the held object
    WorldObject* selectedGameObject = nullptr; // the game object the editor has selected
    Bridge* heldBridge = nullptr;              // the bridge whose deck the editor holds
    // What ctrl + click took up from its place to move it: while the cursor carries it, a drop
    // leaves it where it is dropped and ends the carry (a model from the list, a copy or a clone
    // goes on with a copy after each drop, to place more of them).
    WorldObject* movedObject = nullptr;
    bool Moving() const { return movedObject && movedObject == cursorObject; }
};

struct LocationEditorState {
    EditorCursor cursor;

    // ------------------------------------------------------------ picks under the cursor
    std::int32_t selectedVertex = -1;
    std::int32_t selectedNode = -1;
    std::int32_t selectedCell = -1;
    std::int32_t lockedVertex = -1; // the last terrain pick, kept while the pick is locked
    std::int32_t lockedNode = -1;
    std::int32_t lockedCell = -1;
    Vector3 cursorPoint;
    Vector3 cursorWalkPoint;
    Vector3 cursorTerrainPoint;
    Vector3 cursorPlanePoint;
    AreaTriangle* cursorTriangle = nullptr;
    AreaTriangle* heldWalkTriangle = nullptr; // cursorTriangle while a game object is held
    bool cursorOnTerrain = false;
    bool cursorOnWalkSurface = false;
    bool cursorWalking = false;
    WorldObject* itemUnderCursor = nullptr;
    bool lastCtrlState = false;

    // ------------------------------------------------------------ the terrain brush
    std::int32_t brushSize = 0;      // radius 0..5 of the editor's terrain brush, in vertex steps
    std::int32_t brushShape = 2;     // 1 rect, 2 circle, 4 line_x, 8 line_z
    std::int32_t brushSmooth = 2;    // falloff: 2 cosine, else flat
    float brushFlattenHeight = 0.0f; // the base height FlattenBrush moves towards
    std::int32_t brushCode = -1;
    std::int32_t brushLevel = 0;
    std::int32_t brushPage = 0;

    // ------------------------------------------------------------ display and tools
    bool highlight = false;
    std::uint8_t editorDisplayBits = 1;
    bool showWalkArea = false;
    bool renderHeldOnly = false;
    float autosaveInterval = -1.0f;
    EditorBoxSelection boxSelection;
    EditorModelList modelList;

    // ------------------------------------------------------------ what the editor tells
    // Work done while a key is held is told once the key is let go: the ground raised, lowered or
    // flattened under the brush (the stroke), the carried object's scale.
    std::int32_t strokeKey = -1;    // q, w, e or d while a stroke lasts
    std::int32_t strokeVertex = -1; // the vertex the stroke began on
    float strokeStart = 0.0f;       // its height then
    bool scaling = false;           // lbracket or semicolon held over a carried object
    bool turning = false;           // k or j held over a carried object
    float turned = 0.0f;            // the degrees it turned since
    // An edit changed the location since its walk area was built: a save builds it again first
    // (the way it was built last: with linking objects or without), so the saved walk area and
    // the one the game goes on with match what was placed.
    bool walkAreaStale = false;
    bool walkAreaLinked = true;
};
