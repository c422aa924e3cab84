#include "objects/CommandQueue.h"

#include <lua.hpp>

#include <utility>

#include "core/base/Log.h"
#include "core/script/ScriptHost.h"
#include "core/script/Tasks.h"

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

constexpr float kQueuedBlend = 0.2f;

// Runs a queued script text as a chunk of the game's script dialect, through the script host's
// door. A text that does not compile is reported like any script error; a run-time error halts
// the console (an engine callback).
void RunQueuedScript(const std::string& text)
{
    if (!ScriptState) {
        traceLog->Printf("CommandQueue: no script state, queued script not run\n");
        return;
    }
    CallScriptText(text, "=queued script");
}

// The script task a location change starts, and the globals it reads.
constexpr const char* kChangeTask = "Task_ChangeLocation";

void SetGlobalText(lua_State* L, const char* name, const std::optional<std::string>& text)
{
    lua_pushstring(L, name);
    if (text)
        lua_pushlstring(L, text->data(), text->size());
    else
        lua_pushnil(L);
    lua_rawset(L, LUA_GLOBALSINDEX);
}

// Hands a location change to the game's scripts: while they load a location (the script flag
// levelLoading) it is skipped; otherwise the request, the exit and enter paths and the leaving
// object's id become the globals changeLocationRequest, levelExitPath, levelEnterPath and
// levelExitActor, and the script function Task_ChangeLocation starts as a task. A change task
// still pending from an earlier change is ended first, so one change runs at a time and it reads
// the globals of its own request. The globals are set raw: no script code runs inside the
// object's update.
void RunLocationChange(const LocationChangeCommand& command, std::int32_t objectId)
{
    lua_State* L = ScriptState;
    if (!L) {
        traceLog->Printf("CommandQueue: no script state, location change of object %d not run\n",
                         static_cast<int>(objectId));
        return;
    }
    if (GetScriptFlag("levelLoading")) {
        traceLog->Printf("CommandQueue: location change of object %d skipped while a location loads\n",
                         static_cast<int>(objectId));
        return;
    }
    SetGlobalText(L, "changeLocationRequest", command.request);
    SetGlobalText(L, "levelExitPath", command.exitPath);
    SetGlobalText(L, "levelEnterPath", command.enterPath);
    lua_pushstring(L, "levelExitActor");
    lua_pushnumber(L, objectId);
    lua_rawset(L, LUA_GLOBALSINDEX);
    // Marked finished only: a change task that is itself running ends at its next wait, never by
    // a switch of stacks inside this update.
    if (ScriptTask* previous = scriptTaskList.Find(kChangeTask)) scriptTaskList.Finish(previous);
    if (!StartScriptTask(kChangeTask, ScriptTask::kDefaultMachineStack, ScriptTask::kDefaultScriptStack))
        traceLog->Printf("CommandQueue: location change of object %d: no script function %s to run it\n",
                         static_cast<int>(objectId), kChangeTask);
}

} // namespace

int CommandType(const ObjectCommand& command)
{
    static constexpr int kTypes[] = {1, 2, 3, 9, 10, 11, 15, 16};
    return kTypes[command.index()];
}

std::size_t CommandRecordSize(const ObjectCommand& command)
{
    static constexpr std::size_t kSizes[] = {48, 68, 68, 8, 4, 4, 8, 20};
    return kSizes[command.index()];
}

void CommandQueue::Clear()
{
    pending_.clear();
    current_.reset();
    usedBytes_ = 0;
}

bool CommandQueue::Push(ObjectCommand command)
{
    const std::size_t size = CommandRecordSize(command);
    if (usedBytes_ + size > kCapacity) {
        traceLog->Printf("CommandQueue: full (%zu of %zu bytes), command of type %d refused\n", usedBytes_, kCapacity,
                         CommandType(command));
        return false;
    }
    usedBytes_ += size;
    pending_.push_back(std::move(command));
    return true;
}

bool CommandQueue::Next()
{
    FinishCurrent();
    if (pending_.empty()) return false;
    current_.emplace(std::move(pending_.front()));
    pending_.pop_front();
    return true;
}

void CommandQueue::FinishCurrent()
{
    if (!current_) return;
    usedBytes_ -= CommandRecordSize(*current_);
    current_.reset();
}

void CommandQueue::Execute(CommandTarget& target)
{
    if (!current_) return;
    // A waiting kind stays current; a completing one leaves the queue before it runs, so a script
    // it runs may clear or refill the queue.
    if (std::holds_alternative<DelayCommand>(*current_) || std::holds_alternative<WaitAnimationCommand>(*current_) ||
        std::holds_alternative<WaitStoppedCommand>(*current_))
        return;
    ObjectCommand command = std::move(*current_);
    FinishCurrent();
    std::visit(Overloaded{
                   [](const AnimationCommand&) {},
                   [&](const WalkCommand& c) { target.StartWalk(c.target, kQueuedBlend, false); },
                   [&](const MoveCommand& c) { target.StartMove(c.target, kQueuedBlend, false); },
                   [](const ScriptCommand& c) { RunQueuedScript(c.text); },
                   [&](const LocationChangeCommand& c) { RunLocationChange(c, target.CommandTargetId()); },
                   [](const auto&) {},
               },
               command);
}

bool CommandQueue::PollWait(CommandTarget& target)
{
    if (!current_) return false;
    bool waiting = false;
    if (auto* delay = std::get_if<DelayCommand>(&*current_)) {
        waiting = delay->frames >= 1;
        if (waiting) --delay->frames;
    } else if (std::holds_alternative<WaitAnimationCommand>(*current_)) {
        waiting = target.IsPlayingAnimation();
    } else if (std::holds_alternative<WaitStoppedCommand>(*current_)) {
        waiting = target.IsMoving();
    }
    if (!waiting) FinishCurrent();
    return waiting;
}

void CommandQueue::Run(CommandTarget& target)
{
    // Every record counts some bytes: none held is an empty queue, known from the first field.
    if (usedBytes_ == 0) return;
    int executed = 0;
    for (;;) {
        while (!current_) {
            if (executed >= kMaxCommandsPerRun || !Next()) return;
            ++executed;
            Execute(target);
        }
        if (PollWait(target)) return;
    }
}
