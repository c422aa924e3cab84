// CommandQueue: each kind of command queued and run in order frame by frame (completing commands
// in one frame, waits polled in the frame they are reached, a delay of n frames ending n frames
// later), a full queue refusing and reporting, clearing (also from a script the queue runs), a
// queue that keeps refilling itself, and the location change handed to the scripts' change task.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "core/script/ScriptArgs.h"
#include "core/script/Tasks.h"
#include "objects/CommandQueue.h"
#include "tests/SkeletalTestUtil.h"
#include "tests/core/script/HostTestUtil.h"

namespace {

// The object the queue drives: a walk or move keeps it in motion for movingFor frames, an
// animation plays for animatingFor frames; EndFrame is its own update at the end of a frame.
class QueueTarget final : public CommandTarget {
public:
    // The location-change tests expect this id back, in the levelExitActor global and in the trace
    // line of a change without a task.
    std::int32_t CommandTargetId() const override { return 42; }
    // A WalkCommand given only a position arrives here with blend 0.2 and keep false, so it is
    // logged as "walk(1,2,3,0.2,0)".
    void StartWalk(const Vector3& p, float blend, bool keep) override { Start("walk", p, blend, keep); }
    void StartMove(const Vector3& p, float blend, bool keep) override { Start("move", p, blend, keep); }
    bool IsPlayingAnimation() const override { return animatingFrames > 0; }
    bool IsMoving() const override { return movingFrames > 0; }
    // Called after the queue's run, so a counter set to 2 is still above zero when the queue polls
    // it in this frame and the next, and reads 0 in the third.
    void EndFrame()
    {
        if (movingFrames > 0) --movingFrames;
        if (animatingFrames > 0) --animatingFrames;
    }
    void Start(const char* kind, const Vector3& p, float blend, bool keep)
    {
        // snprintf cuts a longer text at 95 characters. The blank at the end separates events, and
        // RunFrames takes the last one off.
        char text[96];
        std::snprintf(text, sizeof text, "%s(%g,%g,%g,%g,%d) ", kind, p.x, p.y, p.z, blend, keep ? 1 : 0);
        events += text;
        // With movingFor at 0 the object never reports motion, which is how a case plays a walk or
        // move that does not start.
        movingFrames = movingFor;
    }

    std::string events;
    int movingFor = 0;
    int movingFrames = 0;
    int animatingFrames = 0;
};

// Plain C functions registered with Lua get no fixture pointer, so they reach the running test
// through these two. They are set in SetUp and null outside a test.
QueueTarget* queueTarget = nullptr;
CommandQueue* runningQueue = nullptr;

// qlog(text): appends the text to the target's events; qclear(): clears the running queue;
// qagain(text): queues a script text.
int QueueLog(lua_State* L)
{
    const ScriptArgs args(L, "qlog");
    // Checked before the text is used: lua_tostring gives null for a value that is neither a
    // string nor a number, and a std::string cannot be built from null.
    if (!args.IsString(1)) args.Error(1, "string expected");
    queueTarget->events += std::string(lua_tostring(L, 1)) + " ";
    return 0;
}
int QueueClear(lua_State*)
{
    // Runs inside the queue's own Run, while the command that holds this script is still the
    // current one.
    runningQueue->Clear();
    return 0;
}
int QueueAgain(lua_State* L)
{
    const ScriptArgs args(L, "qagain");
    if (!args.IsString(1)) args.Error(1, "string expected");
    runningQueue->Push(ScriptCommand{lua_tostring(L, 1)});
    return 0;
}

class CommandQueueTest : public scripttest::ScriptFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the registrations below need its Lua state.
        ScriptFixture::SetUp();
        queueTarget = &target;
        runningQueue = &queue;
        RegisterScriptFunction(L, "qlog", QueueLog);
        RegisterScriptFunction(L, "qclear", QueueClear);
        RegisterScriptFunction(L, "qagain", QueueAgain);
    }
    void TearDown() override
    {
        queueTarget = nullptr;
        runningQueue = nullptr;
        ScriptFixture::TearDown();
    }
    // Runs the queue for the frames; each frame's events, trimmed.
    std::vector<std::string> RunFrames(int frames)
    {
        std::vector<std::string> out;
        for (int i = 0; i < frames; ++i) {
            target.events.clear();
            queue.Run(target);
            target.EndFrame();
            std::string e = target.events;
            // The guard is needed because pop_back on an empty string is undefined.
            if (!e.empty()) e.pop_back();
            out.push_back(e);
        }
        return out;
    }

    QueueTarget target;
    CommandQueue queue;
};

// The text is placed between single quotes in the Lua source, so it must not hold a quote or a
// backslash itself.
ScriptCommand Log(const char* text) { return ScriptCommand{std::string("qlog('") + text + "')"}; }

// One row of the table below: the commands to queue, how long the target moves after a walk or
// move, how long it is already animating, and the expected events of each frame. The length of
// frames also sets how many frames are run.
struct QueueCase {
    const char* name;
    std::vector<ObjectCommand> commands;
    int movingFor;
    int animatingFrames;
    std::vector<std::string> frames;
};

// Traces a delay of 3: frame 1 logs "a", reaches the delay and polls it, frames 2 and 3 still
// wait, and frame 4 ends it and logs "b" in the same frame. Two delays of 1 give "a", "", "b",
// because the second has its first poll in frame 2, when the first one ends.
TEST_F(CommandQueueTest, EachKindRunsInOrderFramesApart)
{
    const std::vector<QueueCase> cases = {
        {"completing commands all run in one frame",
         {Log("a"), AnimationCommand{"attack", 0.2f, 1.0f, 1.0f}, Log("b")},
         0,
         0,
         {"a b", ""}},
        {"a delay of 3 frames ends 3 frames after it was reached",
         {Log("a"), DelayCommand{3}, Log("b")},
         0,
         0,
         {"a", "", "", "b", ""}},
        {"a delay of 0 frames ends at its first poll", {Log("a"), DelayCommand{0}, Log("b")}, 0, 0, {"a b"}},
        {"a walk and its wait until stopped",
         {WalkCommand{Vector3(1, 2, 3)}, WaitStoppedCommand{}, Log("there")},
         2,
         0,
         {"walk(1,2,3,0.2,0)", "", "there"}},
        {"a move that does not start: the wait ends at its first poll",
         {MoveCommand{Vector3(4, 5, 6)}, WaitStoppedCommand{}, Log("there")},
         0,
         0,
         {"move(4,5,6,0.2,0) there"}},
        {"a wait for an animation that plays for two frames",
         {AnimationCommand{"raise", 0.2f, 1.0f, 1.0f}, WaitAnimationCommand{}, Log("done")},
         0,
         2,
         {"", "", "done"}},
        {"a wait for an animation on an object without one", {WaitAnimationCommand{}, Log("done")}, 0, 0, {"done"}},
        {"two delays of one frame in a row: the second is polled first when the first ends",
         {Log("a"), DelayCommand{1}, DelayCommand{1}, Log("b")},
         0,
         0,
         {"a", "", "b"}},
    };
    for (const QueueCase& c : cases) {
        SCOPED_TRACE(c.name);
        queue.Clear();
        // Assigning a fresh target clears the events and counters but keeps the address, so the
        // queueTarget pointer stays valid. The case's values must be set after this.
        target = QueueTarget();
        target.movingFor = c.movingFor;
        // Set here because the target has no hook for starting an animation; the counter alone
        // decides how long the wait lasts.
        target.animatingFrames = c.animatingFrames;
        for (const ObjectCommand& command : c.commands) ASSERT_TRUE(queue.Push(command));
        // A trailing "" in a row checks that nothing more happens once the commands are used up.
        EXPECT_EQ(RunFrames(static_cast<int>(c.frames.size())), c.frames);
        EXPECT_TRUE(queue.Empty());
        // Finished commands must give back their bytes, otherwise the queue would fill up over
        // time.
        EXPECT_EQ(queue.UsedBytes(), 0u);
    }
}

// Pins the type number and the byte size of each command kind. The sizes are what the queue counts
// against its limit, so the arithmetic of the full-queue test depends on them.
TEST_F(CommandQueueTest, RecordTypesAndSizes)
{
    // clang-format off
    const struct { ObjectCommand command; int type; std::size_t size; } rows[] = {
        {AnimationCommand{}, 1, 48}, {WalkCommand{}, 2, 68}, {MoveCommand{}, 3, 68},
        {DelayCommand{}, 9, 8}, {WaitAnimationCommand{}, 10, 4}, {WaitStoppedCommand{}, 11, 4},
        {ScriptCommand{}, 15, 8}, {LocationChangeCommand{}, 16, 20},
    };
    // clang-format on
    for (const auto& row : rows) {
        EXPECT_EQ(CommandType(row.command), row.type);
        EXPECT_EQ(CommandRecordSize(row.command), row.size);
    }
}

TEST_F(CommandQueueTest, FullQueueRefusesAndReportsKeepingWhatWasQueued)
{
    testutil::ScopedTraceCapture trace;
    // 341 animation records take 16368 bytes; a 342nd does not fit, a wait and a delay still do.
    for (int i = 0; i < 341; ++i) ASSERT_TRUE(queue.Push(AnimationCommand{"anim" + std::to_string(i)})) << i;
    EXPECT_FALSE(queue.Push(AnimationCommand{"one too many"}));
    EXPECT_NE(trace.Text().find("CommandQueue: full"), std::string::npos) << trace.Text();
    EXPECT_EQ(queue.PendingCount(), 341u);
    EXPECT_TRUE(queue.Push(WaitStoppedCommand{}));
    EXPECT_TRUE(queue.Push(DelayCommand{1}));
    // 16368 for the animations plus 4 for the wait and 8 for the delay. Another delay would make
    // 16388, which is refused.
    EXPECT_EQ(queue.UsedBytes(), 16380u);
    EXPECT_FALSE(queue.Push(DelayCommand{1}));

    // The records come out whole and in order; the command being run still counts.
    ASSERT_TRUE(queue.Next());
    EXPECT_EQ(std::get<AnimationCommand>(*queue.Current()).name, "anim0");
    EXPECT_FALSE(queue.Push(DelayCommand{1}));
    queue.Execute(target);
    EXPECT_EQ(queue.Current(), nullptr);
    EXPECT_TRUE(queue.Push(DelayCommand{1}));
    // Starts at 1 because anim0 has already been executed.
    std::size_t n = 1;
    // The order of the two tests matters: Current is dereferenced only when Next found a command.
    // The loop stops at the queued wait, after anim1 to anim340 have raised n to 341.
    while (queue.Next() && std::holds_alternative<AnimationCommand>(*queue.Current())) {
        EXPECT_EQ(std::get<AnimationCommand>(*queue.Current()).name, "anim" + std::to_string(n));
        ++n;
    }
    EXPECT_EQ(n, 341u);
}

TEST_F(CommandQueueTest, ClearDropsPendingTextsUnrun)
{
    queue.Push(DelayCommand{1});
    queue.Push(Log("never"));
    RunFrames(1);
    // A delay of 1 is still waiting after the frame that reached it, so it is the current command
    // and Clear has to drop it along with the pending script.
    EXPECT_NE(queue.Current(), nullptr);
    queue.Clear();
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(queue.UsedBytes(), 0u);
    EXPECT_EQ(RunFrames(3), (std::vector<std::string>{"", "", ""}));

    // A script run by the queue that clears it: what came after is never run, and the queue
    // takes new commands afterwards.
    queue.Push(ScriptCommand{"qlog('first'); qclear()"});
    queue.Push(Log("dropped"));
    EXPECT_EQ(RunFrames(2), (std::vector<std::string>{"first", ""}));
    queue.Push(Log("again"));
    EXPECT_EQ(RunFrames(1), (std::vector<std::string>{"again"}));
}

// The first text does not compile and the second fails while it runs. Both are used up and logged,
// and the command behind them still runs in the same frame.
TEST_F(CommandQueueTest, ScriptErrorsAreReportedAndTheQueueGoesOn)
{
    queue.Push(ScriptCommand{"this is not a script ("});
    queue.Push(ScriptCommand{"error('queued failure')"});
    queue.Push(Log("after"));
    EXPECT_EQ(RunFrames(1), (std::vector<std::string>{"after"}));
    const std::string log = ErrorLog();
    EXPECT_NE(log.find("queued script"), std::string::npos) << log;
    EXPECT_NE(log.find("queued failure"), std::string::npos) << log;
}

TEST_F(CommandQueueTest, AQueueThatRefillsItselfEndsTheFrame)
{
    // Each run queues itself again: the frame ends after a bounded number of commands and the
    // queue goes on in the next one.
    Run("count = 0");
    // The first text queues a second one equal to ThisText, which from then on queues itself.
    // Every command run adds 1 to count, so count equals the number of commands run. ThisText may
    // be set after this push, since the script reads the global when it runs.
    queue.Push(ScriptCommand{"count = count + 1; qagain(\"count = count + 1; qagain(ThisText)\")"});
    Run("ThisText = \"count = count + 1; qagain(ThisText)\"");
    queue.Run(target);
    // Without the limit this Run would never return, because the queue is never empty.
    EXPECT_EQ(Number("count"), CommandQueue::kMaxCommandsPerRun);
    queue.Run(target);
    EXPECT_EQ(Number("count"), 2 * CommandQueue::kMaxCommandsPerRun);
    // The queue still holds the next copy of the script, so it is emptied by hand.
    queue.Clear();
}

// A change task that writes down what it was given, then ends itself.
const char* const kChangeTask = R"(
    changes = 0
    function Task_ChangeLocation()
        changes = changes + 1
        got = tostring(changeLocationRequest) .. "|" .. tostring(levelExitPath) .. "|" ..
              tostring(levelEnterPath) .. "|" .. tostring(levelExitActor)
        EndTask()
    end)";

TEST_F(CommandQueueTest, LocationChangeHandsTheRequestToTheScriptsChangeTask)
{
    ASSERT_EQ(Run(kChangeTask), 0);
    // The arguments end up in changeLocationRequest, levelExitPath and levelEnterPath, in that
    // order; a path that is not given becomes nil.
    queue.Push(LocationChangeCommand{"cave", std::nullopt, "entry_1"});
    queue.Push(Log("after"));
    EXPECT_EQ(RunFrames(1), (std::vector<std::string>{"after"})) << "the change completes at once";
    EXPECT_EQ(String("changeLocationRequest"), "cave");
    EXPECT_TRUE(IsNil("levelExitPath"));
    EXPECT_EQ(String("levelEnterPath"), "entry_1");
    EXPECT_EQ(Number("levelExitActor"), 42);
    ASSERT_NE(scriptTaskList.Find("Task_ChangeLocation"), nullptr) << "started as a task";
    // The globals are already set here although the task has not run, so the task finds them in
    // its first run.
    EXPECT_EQ(Number("changes"), 0) << "the task runs with the tasks, not inside the object's update";
    ASSERT_EQ(RunScriptTasks(), 0) << ErrorLog();
    EXPECT_EQ(Number("changes"), 1);
    EXPECT_EQ(String("got"), "cave|nil|entry_1|42");
    ASSERT_EQ(RunScriptTasks(), 0);
    EXPECT_EQ(Number("changes"), 1) << "the task ended itself";
    EXPECT_EQ(scriptTaskList.Find("Task_ChangeLocation"), nullptr);

    // Without any paths the globals become nil again.
    queue.Push(LocationChangeCommand{});
    RunFrames(1);
    ASSERT_EQ(RunScriptTasks(), 0) << ErrorLog();
    EXPECT_EQ(String("got"), "nil|nil|nil|42");
}

// A number other than zero or the value true in levelLoading holds the change back. The string '1'
// does not, and 0.5 does, so the value is not cut to a whole number first.
TEST_F(CommandQueueTest, LocationChangeIsSkippedWhileALocationLoads)
{
    ASSERT_EQ(Run(kChangeTask), 0);
    struct Case {
        const char* levelLoading;
        bool skipped;
    };
    // clang-format off
    const Case cases[] = {{"nil", false}, {"1", true}, {"0", false}, {"0.5", true}, {"'1'", false}, {"true", true}};
    // clang-format on
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levelLoading);
        testutil::ScopedTraceCapture trace;
        // The 'old' request makes a skipped change visible: it must still be there afterwards.
        ASSERT_EQ(Run(std::string("changeLocationRequest = 'old'; levelLoading = ") + c.levelLoading), 0);
        queue.Push(LocationChangeCommand{"cave", "gate", "entry_1"});
        queue.Push(Log("after"));
        EXPECT_EQ(RunFrames(1), (std::vector<std::string>{"after"})) << "skipped or not, the queue goes on";
        ASSERT_EQ(RunScriptTasks(), 0) << ErrorLog();
        if (!c.skipped) ++expected;
        EXPECT_EQ(Number("changes"), expected);
        EXPECT_EQ(String("changeLocationRequest"), c.skipped ? "old" : "cave") << "a skipped change sets nothing";
        // Compares two truth values, so the message must appear for a skipped change and must be
        // absent for one that goes through.
        EXPECT_EQ(trace.Text().find("skipped while a location loads") != std::string::npos, c.skipped) << trace.Text();
    }
}

// Both changes complete in one frame, before the tasks run. The second takes the place of the
// first one's task and globals, so the script sees "tower" once and "cave" not at all.
TEST_F(CommandQueueTest, ALaterChangeReplacesAPendingChangeTask)
{
    ASSERT_EQ(Run(kChangeTask), 0);
    queue.Push(LocationChangeCommand{"cave", std::nullopt, std::nullopt});
    queue.Push(LocationChangeCommand{"tower", "door", std::nullopt});
    RunFrames(1);
    int named = 0;
    // Counts by name instead of using Find, which would not show a second task of the same name.
    for (int i = 0; i < scriptTaskList.Count(); ++i)
        if (std::string(scriptTaskList.At(i)->Name()) == "Task_ChangeLocation") ++named;
    EXPECT_EQ(named, 1) << "one change task at a time";
    ASSERT_EQ(RunScriptTasks(), 0) << ErrorLog();
    EXPECT_EQ(Number("changes"), 1);
    EXPECT_EQ(String("got"), "tower|door|nil|42");
}

// kChangeTask is not loaded here, so there is no function to start. The change is traced and
// dropped, the next command still runs, and the script console keeps its running state.
TEST_F(CommandQueueTest, LocationChangeWithoutAChangeTaskIsReported)
{
    testutil::ScopedTraceCapture trace;
    queue.Push(LocationChangeCommand{"cave", std::nullopt, "entry_1"});
    queue.Push(Log("after"));
    EXPECT_EQ(RunFrames(1), (std::vector<std::string>{"after"}));
    EXPECT_NE(trace.Text().find("location change of object 42: no script function Task_ChangeLocation"),
              std::string::npos)
        << trace.Text();
    EXPECT_EQ(scriptTaskList.Count(), 0);
    EXPECT_EQ(scripttest::Console().state, kConsoleRunning);
}

} // namespace
