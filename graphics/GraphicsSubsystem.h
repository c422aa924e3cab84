// The graphics resources plugged into the engine: the frame's background passes (clear colour,
// software copies before the scene, margins and screen fade in the HUD pass, gamma and fade
// updates, the texture collection), the display front end's texture and gamma hooks, the 3D view
// of the Background (camera world, viewport, picture rectangle) and the drawing glue's fonts and
// texture sets.
//
// The program's entry installs them as the graphics port once before the engine starts.
#pragma once

#include "core/engine/GraphicsPort.h"

class BitmapFont;

// The graphics resources as the engine core sees them (ports::SetGraphicsPort).
GraphicsPort& GraphicsSubsystem();

// The engine's two text fonts (set by the script functions that choose them); null when none.
// The small font writes the progress bar's percentage.
extern BitmapFont* engineSmallFont;
extern BitmapFont* engineMainFont;

// Makes a font the small (or main) font. An owned font is the engine's and is destroyed when it
// is replaced or the display is released; a font that is not owned belongs to its script value.
void SetEngineSmallFont(BitmapFont* font, bool owned);
void SetEngineMainFont(BitmapFont* font, bool owned);
// A font about to be destroyed stops being an engine font.
void ForgetEngineFont(const BitmapFont* font);
// Destroys the owned engine fonts and forgets both.
void FreeEngineFonts();
