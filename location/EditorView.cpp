/*
 * Resolves the program-wide editor view, falling back to a static one.
 */
#include "location/EditorView.h"

namespace {

EditorView defaultView;
// Reset it before the installed view is destroyed, or it dangles.
EditorView* currentView = nullptr;

} // namespace

EditorView& CurrentEditorView() { return currentView ? *currentView : defaultView; }

void SetCurrentEditorView(EditorView* view) { currentView = view; }
