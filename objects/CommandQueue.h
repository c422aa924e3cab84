// `CommandQueue`: the orders a script lays out for an object one after the other (walk there,
// wait until stopped, play an animation, wait for it, run a script text ...). Once per frame the
// owner's update runs the queue: commands run in the order they were queued until one has to
// wait; a waiting command is polled every frame and the queue goes on in the same frame as soon
// as the wait is over. A command that completes is followed at once by the next one, so any
// number of completing commands run in one frame, and a delay of n frames ends at its (n + 1)-th
// poll, n frames after the frame it was reached in.
//
// The queue holds typed commands (texts as std::string), so nothing is copied byte for byte and
// nothing is freed twice. Its capacity is 16384 bytes of command records, each kind counted at
// its record size (kRecordSize); a command that does not fit is refused (Push answers false) and
// reported in the trace log, and what was queued before stays intact. The command being run
// counts until it is done.
//
// What a command does to its object goes through CommandTarget, which the owner (an actor)
// implements; the defaults do nothing (no walk starts, no model animates, nothing is in motion).
// A location change hands the request to the game's scripts: it sets the globals
// changeLocationRequest, levelExitPath, levelEnterPath and levelExitActor and starts the script
// function Task_ChangeLocation as a task; while the script flag levelLoading is set it is skipped.
//
// A script run by the queue may clear the queue or queue more commands: the command being run is
// taken out of the queue first, so it is never touched again. A queue that keeps refilling itself
// with completing commands runs at most kMaxCommandsPerRun of them in one frame and goes on in
// the next, so such a script cannot hold the frame forever.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <variant>

#include "core/math/Matrix.h"

// ------------------------------------------------------------------ the command kinds

// Type 1: an animation (its name and the three values of Object3D::PlayAnimation); completes at
// once without playing anything (the actor plays its animation itself before queueing).
struct AnimationCommand {
    std::string name;
    float blend = 0.2f;
    float value2 = 1.0f;
    float value3 = 1.0f;
};
// Type 2: a walk to the target (CommandTarget::StartWalk with a blend of 0.2); completes.
struct WalkCommand {
    Vector3 target;
};
// Type 3: a straight move to the target (CommandTarget::StartMove with a blend of 0.2); completes.
struct MoveCommand {
    Vector3 target;
};
// Type 9: waits this many frames.
struct DelayCommand {
    std::int32_t frames = 0;
};
// Type 10: waits while the object's model plays animation slot 0.
struct WaitAnimationCommand {};
// Type 11: waits while the object is in motion.
struct WaitStoppedCommand {};
// Type 15: runs the text as a script chunk; completes.
struct ScriptCommand {
    std::string text;
};
// Type 16: a location change for the scripts (the request, the exit and the enter path, each of
// which may be absent; the object's id goes with them); completes.
struct LocationChangeCommand {
    std::optional<std::string> request;
    std::optional<std::string> exitPath;
    std::optional<std::string> enterPath;
};

using ObjectCommand = std::variant<AnimationCommand, WalkCommand, MoveCommand, DelayCommand, WaitAnimationCommand,
                                   WaitStoppedCommand, ScriptCommand, LocationChangeCommand>;

// The command's type number (1, 2, 3, 9, 10, 11, 15, 16) and its record size in bytes.
int CommandType(const ObjectCommand& command);
std::size_t CommandRecordSize(const ObjectCommand& command);

// ------------------------------------------------------------------ the object the queue drives

class CommandTarget {
public:
    virtual ~CommandTarget() = default;
    // The id a location change names as the leaving object (the global levelExitActor).
    virtual std::int32_t CommandTargetId() const { return 0; }
    // Starts a walk or a straight move to the position; a failure is not reported (the wait
    // until stopped behind it ends at its first poll).
    virtual void StartWalk(const Vector3& /*position*/, float /*blend*/, bool /*keepAnimation*/) {}
    virtual void StartMove(const Vector3& /*position*/, float /*blend*/, bool /*keepAnimation*/) {}
    // Whether the object has a model that plays animation slot 0.
    virtual bool IsPlayingAnimation() const { return false; }
    // Whether the object is walking or moving.
    virtual bool IsMoving() const { return false; }
};

// ------------------------------------------------------------------ the queue

class CommandQueue {
public:
    static constexpr std::size_t kCapacity = 16384;
    static constexpr int kMaxCommandsPerRun = 4096;

    // Empties the queue: pending commands and the current one are dropped without running (their
    // texts with them).
    void Clear();
    // Appends the command; false (and a line in the trace log) when it does not fit.
    bool Push(ObjectCommand command);
    // Takes the next command as the current one; false when the queue is empty.
    bool Next();
    // Executes the current command: a completed one leaves no current command, a waiting one
    // stays current.
    void Execute(CommandTarget& target);
    // Polls the current waiting command; a finished wait leaves no current command. Answers
    // whether it still waits.
    bool PollWait(CommandTarget& target);
    // The per-frame entry.
    void Run(CommandTarget& target);

    bool Empty() const { return pending_.empty() && !current_; }
    std::size_t PendingCount() const { return pending_.size(); }
    // The bytes of records held (pending and current).
    std::size_t UsedBytes() const { return usedBytes_; }
    const ObjectCommand* Current() const { return current_ ? &*current_ : nullptr; }
    const std::deque<ObjectCommand>& Pending() const { return pending_; }

private:
    void FinishCurrent();

    // First: an owner's frame asks it alone while the queue is empty (Run).
    std::size_t usedBytes_ = 0;
    std::deque<ObjectCommand> pending_;
    std::optional<ObjectCommand> current_;
};
