// CommandQueue: each kind of command queued and run in order frame by frame (completing commands
// in one frame, waits polled in the frame they are reached, a delay of n frames ending n frames
// later), a full queue refusing and reporting, clearing (also from a script the queue runs), a
// queue that keeps refilling itself, and the location change with and without a game to take it.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "core/engine/GameFlowPort.h"
#include "core/script/ScriptArgs.h"
#include "objects/CommandQueue.h"
#include "tests/SkeletalTestUtil.h"
#include "tests/core/script/HostTestUtil.h"

namespace {

// The object the queue drives: a walk or move keeps it in motion for movingFor frames, an
// animation plays for animatingFor frames; EndFrame is its own update at the end of a frame.
class QueueTarget final : public CommandTarget {
public:
    std::int32_t CommandTargetId() const override { return 42; }
    void StartWalk(const Vector3& p, float blend, bool keep) override { Start("walk", p, blend, keep); }
    void StartMove(const Vector3& p, float blend, bool keep) override { Start("move", p, blend, keep); }
    bool IsPlayingAnimation() const override { return animatingFrames > 0; }
    bool IsMoving() const override { return movingFrames > 0; }
    void EndFrame()
    {
        if (movingFrames > 0) --movingFrames;
        if (animatingFrames > 0) --animatingFrames;
    }
    void Start(const char* kind, const Vector3& p, float blend, bool keep)
    {
        char text[96];
        std::snprintf(text, sizeof text, "%s(%g,%g,%g,%g,%d) ", kind, p.x, p.y, p.z, blend, keep ? 1 : 0);
        events += text;
        movingFrames = movingFor;
    }

    std::string events;
    int movingFor = 0;
    int movingFrames = 0;
    int animatingFrames = 0;
};

QueueTarget* queueTarget = nullptr;
CommandQueue* runningQueue = nullptr;

// qlog(text): appends the text to the target's events; qclear(): clears the running queue;
// qagain(text): queues a script text.
int QueueLog(lua_State* L)
{
    const ScriptArgs args(L, "qlog");
    if (!args.IsString(1)) args.Error(1, "string expected");
    queueTarget->events += std::string(lua_tostring(L, 1)) + " ";
    return 0;
}
int QueueClear(lua_State*)
{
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

class RecordingGameFlow final : public GameFlowPort {
public:
    bool RequestLocationChange(const char* request, const char* exitPath, const char* enterPath, int id) override
    {
        auto text = [](const char* s) { return s ? std::string(s) : std::string("nil"); };
        requests.push_back(text(request) + "|" + text(exitPath) + "|" + text(enterPath) + "|" + std::to_string(id));
        return true;
    }
    std::vector<std::string> requests;
};

class CommandQueueTest : public scripttest::ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        queueTarget = &target;
        runningQueue = &queue;
        RegisterScriptFunction(L, "qlog", QueueLog);
        RegisterScriptFunction(L, "qclear", QueueClear);
        RegisterScriptFunction(L, "qagain", QueueAgain);
    }
    void TearDown() override
    {
        ports::SetGameFlowPort(nullptr);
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
            if (!e.empty()) e.pop_back();
            out.push_back(e);
        }
        return out;
    }

    QueueTarget target;
    CommandQueue queue;
};

ScriptCommand Log(const char* text) { return ScriptCommand{std::string("qlog('") + text + "')"}; }

struct QueueCase {
    const char* name;
    std::vector<ObjectCommand> commands;
    int movingFor;
    int animatingFrames;
    std::vector<std::string> frames;
};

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
        target = QueueTarget();
        target.movingFor = c.movingFor;
        target.animatingFrames = c.animatingFrames;
        for (const ObjectCommand& command : c.commands) ASSERT_TRUE(queue.Push(command));
        EXPECT_EQ(RunFrames(static_cast<int>(c.frames.size())), c.frames);
        EXPECT_TRUE(queue.Empty());
        EXPECT_EQ(queue.UsedBytes(), 0u);
    }
}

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
    EXPECT_EQ(queue.UsedBytes(), 16380u);
    EXPECT_FALSE(queue.Push(DelayCommand{1}));

    // The records come out whole and in order; the command being run still counts.
    ASSERT_TRUE(queue.Next());
    EXPECT_EQ(std::get<AnimationCommand>(*queue.Current()).name, "anim0");
    EXPECT_FALSE(queue.Push(DelayCommand{1}));
    queue.Execute(target);
    EXPECT_EQ(queue.Current(), nullptr);
    EXPECT_TRUE(queue.Push(DelayCommand{1}));
    std::size_t n = 1;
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
    queue.Push(ScriptCommand{"count = count + 1; qagain(\"count = count + 1; qagain(ThisText)\")"});
    Run("ThisText = \"count = count + 1; qagain(ThisText)\"");
    queue.Run(target);
    EXPECT_EQ(Number("count"), CommandQueue::kMaxCommandsPerRun);
    queue.Run(target);
    EXPECT_EQ(Number("count"), 2 * CommandQueue::kMaxCommandsPerRun);
    queue.Clear();
}

TEST_F(CommandQueueTest, LocationChangeGoesToTheGameOrIsRefused)
{
    testutil::ScopedTraceCapture trace;
    queue.Push(LocationChangeCommand{"cave", std::nullopt, "entry_1"});
    queue.Push(Log("after"));
    EXPECT_EQ(RunFrames(1), (std::vector<std::string>{"after"}));
    EXPECT_NE(trace.Text().find("location change of object 42 refused"), std::string::npos) << trace.Text();

    RecordingGameFlow game;
    ports::SetGameFlowPort(&game);
    trace.Clear();
    queue.Push(LocationChangeCommand{"cave", std::nullopt, "entry_1"});
    queue.Push(LocationChangeCommand{});
    RunFrames(1);
    EXPECT_EQ(game.requests, (std::vector<std::string>{"cave|nil|entry_1|42", "nil|nil|nil|42"}));
    EXPECT_EQ(trace.Text().find("refused"), std::string::npos) << trace.Text();
}

} // namespace
