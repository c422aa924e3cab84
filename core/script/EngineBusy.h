// The engine at work on its own lists: the one rule for what a script may free while the engine
// holds it.
//
// The engine calls the scripts only through the one door of the script host (CallScript,
// core/script/ScriptHost.h). Every call of that door made in the middle of the engine's work
// holds an EngineBusy for the call; so does work that walks its lists and goes on with what it
// holds after the scripts have run (the location's frame, the object registry's pass, the GUI's
// passes, a location change, a travel, a load's restore, the quests' checks, the talks, the
// loading screen, the render of a picture for a save or a location file). While one is held:
//   - a request that changes the game (a game started, loaded or ended, a location loaded or
//     freed, a travel, a save) waits in the game's queue of requests; the queue's own header
//     (game/RequestQueue.h) holds the rule of when requests run and in what order;
//   - an object, a scene object or a GUI window that is removed leaves every list at once but is
//     deleted only at the release: its owner waits as a BusyEndListener and is told then.
//
// The release comes when the last EngineBusy has ended and no EngineWork runs. An EngineWork is
// engine code that may go on with what a callback it made removed, without making the engine busy
// (a request it makes is not held back by it): a script function (a native function the scripts
// called: _WalkActivesToCursor goes on with the actor whose moving hook removed it) and a step of
// the frame (the update and the render: the frame's own code after a hook, an actor after its
// low-life hook, a dying object after the quests' hooks). So the end of a callback, or of work
// nested in a script function or a step, never frees what the code around it still holds; in
// the program every release comes at the end of a script function called outside the frame
// (the main script) or of a step of the frame.
//
// A script task may not wait (NextTask, or a native function's wait) while it holds an
// EngineBusy it did not hold when it was resumed: the wait is refused with a script error
// (ScriptTask). Scopes therefore nest on one stack and are all ended before the stack gives
// control away, so one count serves the whole program.
//
// Main thread only (the scripts and the frame run there).
#pragma once

namespace engine_busy {
// The EngineBusy scopes held. Inline: the frame's walks enter one per object animated.
inline int depth = 0;
// The EngineWork running, on every stack.
inline int work = 0;
// Tells the waiting listeners, each once, until none waits (what they delete may hold back
// deletions of their own); nothing while an EngineBusy is held or an EngineWork runs.
void Release();
} // namespace engine_busy

// Held for the time of a piece of the engine's work that calls the scripts and goes on with what
// it holds.
class EngineBusy {
public:
    EngineBusy() { ++engine_busy::depth; }
    ~EngineBusy()
    {
        if (--engine_busy::depth == 0 && engine_busy::work == 0) engine_busy::Release();
    }
    EngineBusy(const EngineBusy&) = delete;
    EngineBusy& operator=(const EngineBusy&) = delete;
};

// Held for the time of a script function or a step of the frame (see above). A script function
// that waits in a task (SaveGame's) stays counted until it returns; one left by the script
// engine's jump (out of script memory, which ends the program; the host's failed start) stays
// counted until the host starts again.
class EngineWork {
public:
    EngineWork() { ++engine_busy::work; }
    ~EngineWork()
    {
        if (--engine_busy::work == 0 && engine_busy::depth == 0) engine_busy::Release();
    }
    EngineWork(const EngineWork&) = delete;
    EngineWork& operator=(const EngineWork&) = delete;
};

// Whether an EngineBusy is held.
inline bool IsEngineBusy() { return engine_busy::depth > 0; }

// An owner of deletions held back while the engine is busy. It asks to be told (WaitUntilIdle)
// when it holds one back; a listener that goes away is forgotten by itself.
class BusyEndListener {
public:
    // The release has come: delete what was held back.
    virtual void OnBusyEnd() = 0;

    // Asks to be told once at the next release (asking again before then changes nothing).
    // Told at once when no EngineBusy is held and no EngineWork runs.
    void WaitUntilIdle();

protected:
    BusyEndListener() = default;
    virtual ~BusyEndListener();
    BusyEndListener(const BusyEndListener&) = delete;
    BusyEndListener& operator=(const BusyEndListener&) = delete;
};
