// The engine's main module: start-up (EngineInit), the two halves of every frame (EngineUpdate,
// then EngineRender) and the shutdown. The frame timing (core/engine/FrameTiming.h) and the
// screenshots (core/engine/Screenshot.h) have their own files; this header offers them too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/engine/FrameTiming.h"
#include "core/engine/Screenshot.h"

namespace platform {
class Window;
}

// ------------------------------------------------------------------ frame state
constexpr std::size_t kCursorNameSize = 32;
extern char cursorName[kCursorNameSize];    // "normal" after start-up (SetDefCursor)
extern std::int32_t rewindKey;              // key that skips a cut-scene (128 "enter")
extern std::int32_t editorAutosaveInterval; // "-autosave" (default -1)
// How many times a frame forced the full script garbage collection (for tests and profiling).
extern std::uint32_t scriptCollections;

// ------------------------------------------------------------------ the frame
// Once, from the entry point. window (not owned) may be null: the device then makes a hidden one.
void EngineInit(platform::Window* window, bool fullScreen);
// Once per pass of the main loop.
void EngineUpdate();
// Once per pass of the main loop with present true; also from cut-scenes, thumbnails and script
// functions that draw a frame. A frame that is not presented (a save's or a location's picture)
// is drawn without the console's lines.
void EngineRender(bool present);
// Once, from the entry point's handler.
void EngineShutdown();
