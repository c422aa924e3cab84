// The picture the walk-area and collision-solid editors work over: the background camera whose
// view rectangle the arrow keys pan, and the mapping of cursor pixels into that view.
//
// The graphics layer's Background provides both; until one is installed the default maps pixels
// to themselves (the 3D viewport covers the screen) and has no camera to pan.
#pragma once

struct BackgroundCamera;

class EditorView {
public:
    virtual ~EditorView() = default;
    // The camera whose view rectangle is panned; null: nothing to pan.
    virtual BackgroundCamera* Camera() { return nullptr; }
    // A cursor pixel inside the 3D viewport mapped to full-screen view coordinates.
    virtual void ScreenToView(float x, float y, float* viewX, float* viewY)
    {
        *viewX = x;
        *viewY = y;
    }
    // The bottom band of the screen the picture does not cover (the Background's bottom margin).
    virtual int BottomMargin() { return 0; }
};

// The view the editors map the cursor through (never null: the default above until one is
// installed). The installed object is not owned; null restores the default.
EditorView& CurrentEditorView();
void SetCurrentEditorView(EditorView* view);
