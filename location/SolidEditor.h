// The collision-solid editor: draws and shapes the solids of cdoList right over the picture (a
// pre-rendered background or the 3D game view), one solid at a time (cdoList.currentSolid).
//
// A solid without vertices is first sketched as a flat outline with the walk area's plane editor
// (Area::Build, kept in CDO::outline); `e` turns the outline into a prism 10 units high: a wall
// per border edge, the outline's triangles as both caps. A solid with vertices is shaped by
// dragging: the left button drags a top vertex's height, the right button moves a bottom (or,
// when none is under the cursor, a top) vertex in its horizontal plane, `a` and `z` raise and
// lower every top vertex, `1` and `2` switch the bottom and top caps.
// List keys: `ins` appends a solid (an empty list gets one at once), `tab` and `ctrl`+`tab` step
// through the solids, `ctrl`+left click selects the solid under the cursor, `del` removes the
// current one. `f2` saves the list to cdoFileName (atomically, inside the game or save directory)
// and `f3` reads it back and rebuilds the collision models; editing alone never rebuilds them.
//
// Input is the frame's keyboard and mouse snapshot, polled once per call; the cursor is taken in
// screen pixels. Who runs it: the location editor from its frame, and the script frame hooks while
// the solid-editor mode is on (CDOEditor script function); both draw with cdoList.Draw().
#pragma once

class EditorView;

namespace CDOEditor {

// One editor frame over the whole list. With a view that has a camera, the arrow keys pan it.
void Update(EditorView* view);
// The save (`f2`) and reload (`f3`) keys, with a console notice either way. Nothing happens
// while no file was loaded (cdoFileName empty).
void FileKeys();
// Update and FileKeys: what the frame of an editor that shows the solids runs.
void Frame(EditorView* view);

// The solid-editor mode of the script frame hooks: while on, every frame runs Frame over the
// engine's Background and draws the solids after the background or the game view.
bool Enabled();
void SetEnabled(bool on);

} // namespace CDOEditor
