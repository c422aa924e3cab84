// The engine at work on its own lists: the one rule for what a script may free while the engine
// holds it.
//
// Some of the engine's work walks its lists and calls the scripts in the middle of it: the active
// location's frame (the editor, the objects' frame and tick steps, their handlers), the object
// registry's pass, the GUI pass, a location change (the gates' hooks, the objects' enter hooks,
// the HUD callbacks, the enemies' scaling), a teleport's phases, the quests' checks, the talks,
// the loading screen's script, and every object or location callback (ScriptEventHandler, the
// HUD and mouse texts). Such work holds an EngineBusy for its whole time. While one is held:
//   - a request that replaces the game or a location (StartGame, EndGame at once, LoadGame,
//     TerrainLoad, TerrainReLoad, TrnMngrFree) waits for the game's next update
//     (Game::RunLocationWork); a LoadGame still reads and checks its save at once and answers
//     from that;
//   - an object that is removed leaves every list at once but is deleted only when the last
//     EngineBusy ends: the owners of such deletions (the object registries, the locations) wait
//     as BusyEndListeners and are told then.
// Scopes nest (a count). A script task that yields inside such work keeps it held until the task
// goes on: deletions wait that long, which is safe.
//
// Main thread only (the scripts and the frame run there).
#pragma once

namespace engine_busy {
// The EngineBusy scopes held. Inline: the frame's walks enter one per object animated.
inline int depth = 0;
// Tells the waiting listeners, each once, until none waits (what they delete may hold back
// deletions of its own).
void TellWaiting();
} // namespace engine_busy

// Held for the time of a piece of the engine's work that calls the scripts and goes on with
// what it holds.
class EngineBusy {
public:
    EngineBusy() { ++engine_busy::depth; }
    // The last one to end tells the waiting listeners.
    ~EngineBusy()
    {
        if (--engine_busy::depth == 0) engine_busy::TellWaiting();
    }
    EngineBusy(const EngineBusy&) = delete;
    EngineBusy& operator=(const EngineBusy&) = delete;
};

// Whether an EngineBusy is held.
inline bool IsEngineBusy() { return engine_busy::depth > 0; }

// An owner of deletions held back while the engine is busy. It asks to be told (WaitUntilIdle)
// when it holds one back; a listener that goes away is forgotten by itself.
class BusyEndListener {
public:
    // The last EngineBusy has ended: delete what was held back.
    virtual void OnBusyEnd() = 0;

    // Asks to be told once at the end of the last EngineBusy (asking again before then changes
    // nothing). Outside every EngineBusy the listener is told at once.
    void WaitUntilIdle();

protected:
    BusyEndListener() = default;
    virtual ~BusyEndListener();
    BusyEndListener(const BusyEndListener&) = delete;
    BusyEndListener& operator=(const BusyEndListener&) = delete;
};
