// Script tasks: script threads run once per frame in creation order, waiting as plain coroutines
// or, inside native frames, on machine stacks of their own.
#include <gtest/gtest.h>

#include <string>

#include "core/script/EngineBusy.h"
#include "core/script/ScriptArgs.h"
#include "core/script/Tasks.h"
#include "test_tasks_fixture.h"

namespace {

using g2test::Console;
using ScriptFixture = g2test::HostFixture;

// Creates script tasks and runs them frame by frame to check their order, what survives a wait and
// how they end. A test defines script functions, makes tasks with CreateTask and calls
// RunScriptTasks once per frame; NextTask gives up the rest of a task's frame. Results come back
// through script globals, the console lines and scriptTaskList.Count(). A removed task can keep
// its record until a run clears it, so the moment at which the count is read matters. The
// parameterised suites repeat their checks for waits at different depths of script and native
// calls.
int ThrowEngineErrorForWait(lua_State*) { ThrowError(kErrorGeneral, "fatal after a wait"); }

// Written by InEngineWork. It starts as true so that the false checked later must have come from
// that call.
bool mayWaitInWork = true;

class Tasks : public ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        // The switch behind EnableTasks is global and outlives a test, so it is put back both here
        // and in TearDown.
        tasksEnabled = true;
    }
    void TearDown() override
    {
        tasksEnabled = true;
        ScriptFixture::TearDown();
    }
    // Runs the script and expects it to succeed.
    void Script(const std::string& code) { ASSERT_EQ(Run(code), 0) << code; }
    // Runs frames until the global `done` is set (at most `limit`); returns the frames run.
    int RunUntilDone(int limit = 1000)
    {
        // Counts from 1, so a task that waits once before setting done gives 2.
        for (int frame = 1; frame <= limit; ++frame) {
            EXPECT_EQ(RunScriptTasks(), 0);
            if (!IsNil("done")) return frame;
        }
        // The limit was reached. Tests that compare the frame count fail on -1 as well.
        return -1;
    }
    // Any console line counts, so a test that expects silence also notices reports it did not
    // foresee.
    bool AnyAlert() const { return !Console().lines.empty(); }
};

TEST_F(Tasks, YieldingThreeTimesRunsFourFramesThenStartsOver)
{
    Script(R"(
        log = ""
        function T()
            log = log .. "a"; NextTask()
            log = log .. "b"; NextTask()
            log = log .. "c"; NextTask()
            log = log .. "d"
        end
        CreateTask("T"))");
    // The function returns in the fourth frame without removing its task, so the fifth frame
    // begins it again and the log gains a second "a".
    const char* expected[] = {"a", "ab", "abc", "abcd", "abcda"};
    for (const char* e : expected) {
        EXPECT_EQ(RunScriptTasks(), 0);
        EXPECT_EQ(String("log"), e);
    }
    EXPECT_EQ(scriptTaskList.Count(), 1);
    EXPECT_FALSE(AnyAlert());
}

// The point of the machine stacks: a task gives control back from any depth of script and native
// calls.
struct NestedCase {
    // Becomes the last part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    const char* body; // the task function's body; sets `result`
    const char* expected;
};

// Takes the task helpers from the fixture and the case from GoogleTest's parameter interface, so
// one test body serves the whole list of cases.
class NestedYield : public Tasks, public ::testing::WithParamInterface<NestedCase> {};

TEST_P(NestedYield, YieldsAndContinuesWhereItLeft)
{
    const NestedCase& c = GetParam();
    // The ending added to the body sets done for RunUntilDone and then removes the task, which
    // would otherwise start over in the next frame.
    Script(std::string("function T()\n") + c.body + "\ndone = 1\nRemoveTask()\nend\nCreateTask(\"T\")");
    int frames = RunUntilDone();
    // A single frame would mean that NextTask came straight back and the result was reached
    // without any wait.
    EXPECT_GT(frames, 1) << "the task never yielded";
    EXPECT_EQ(String("result"), c.expected);
    // The streamed text is evaluated only when the check fails, which is just when there is a
    // first line to read.
    EXPECT_FALSE(AnyAlert()) << Console().lines[0];
    EXPECT_EQ(RunScriptTasks(), 0);
    EXPECT_EQ(scriptTaskList.Count(), 0);
}

// Most of these waits sit below a native frame (pcall, gsub, sort, a metamethod), which a plain
// coroutine yield cannot cross. The first case is deep in script calls alone: f(150) adds 1 on
// each way back, so the result is 150 only if all the frames survived. In InsideCoroutine the wait
// suspends the whole task and not the inner coroutine, whose own yield still delivers "co".
INSTANTIATE_TEST_SUITE_P(
    Depths, NestedYield,
    ::testing::Values(
        NestedCase{"DeepScriptRecursion",
                   "local function f(n) if n == 0 then NextTask() return 0 end return 1 + f(n - 1) end\n"
                   "result = tostring(f(150))",
                   "150"},
        NestedCase{"InsidePcall",
                   "local ok, v = pcall(function() NextTask() return 'in' end)\n"
                   "result = tostring(ok) .. v",
                   "truein"},
        NestedCase{"InsideIndexMetamethod",
                   "local t = setmetatable({}, {__index = function(t, k) NextTask() return k .. '!' end})\n"
                   "result = t.x",
                   "x!"},
        NestedCase{"InsideArithmeticMetamethod",
                   "local mt = {__add = function(a, b) NextTask() return 7 end}\n"
                   "result = tostring(setmetatable({}, mt) + 1)",
                   "7"},
        NestedCase{"InsideGsubCallback",
                   "result = string.gsub('ab', '%w', function(c) NextTask() return string.upper(c) end)", "AB"},
        NestedCase{"InsideSortComparator",
                   "local t = {3, 1, 2}\n"
                   "table.sort(t, function(a, b) NextTask() return a < b end)\n"
                   "result = t[1] .. t[2] .. t[3]",
                   "123"},
        NestedCase{"InsideClassicForeach",
                   "local s = ''\n"
                   "foreachi({'x', 'y'}, function(i, v) NextTask() s = s .. v end)\n"
                   "result = s",
                   "xy"},
        NestedCase{"InsideCoroutine",
                   "local co = coroutine.wrap(function() NextTask() coroutine.yield('co') end)\n"
                   "result = co()",
                   "co"},
        NestedCase{"DeepNativeRecursion",
                   // Every level passes through gsub's native frame: a deep machine stack.
                   "local function f(n) if n == 0 then NextTask() return end\n"
                   "  string.gsub('a', 'a', function() f(n - 1) end) end\n"
                   "f(60)\nresult = 'deep'",
                   "deep"}),
    [](const ::testing::TestParamInfo<NestedCase>& param) { return std::string(param.param.name); });

// A task waits either as a plain coroutine (NextTask straight from its script) or on a machine
// stack of its own (NextTask inside native frames). The cases below wait each way; `WAIT` in a
// task body is replaced by the case's form.
struct WaitCase {
    const char* name;
    // Must fit on one line, since a test below checks a line number after it, and must be valid
    // before "else" and "end".
    const char* wait; // a statement that waits one frame
};

class WaitKinds : public Tasks, public ::testing::WithParamInterface<WaitCase> {
protected:
    std::string WithWait(std::string code) const
    {
        // The search starts from the beginning after each replacement, so the loop ends only
        // because no wait statement contains the word WAIT itself.
        for (std::size_t at; (at = code.find("WAIT")) != std::string::npos;) code.replace(at, 4, GetParam().wait);
        return code;
    }
};

TEST_P(WaitKinds, MixedWaitsKeepOrderAndLocalsAndKillingEndsTheTask)
{
    // A waits plainly, B the case's way, C alternates between both, so stacks are taken, resumed
    // and given back while the others run.
    Script(WithWait(R"(
        log = ""
        function A() local i = 0 while 1 do i = i + 1; log = log .. "A" .. i .. ";"; NextTask() end end
        function B() local i = 0 while 1 do i = i + 1; log = log .. "B" .. i .. ";"; WAIT end end
        function C()
            local i, odd = 0, nil
            while 1 do
                i = i + 1; log = log .. "C" .. i .. ";"
                if odd then odd = nil; WAIT else odd = 1; NextTask() end
            end
        end
        CreateTask("A"); CreateTask("B"); CreateTask("C"))"));
    std::string expected;
    for (int frame = 1; frame <= 4; ++frame) {
        EXPECT_EQ(RunScriptTasks(), 0);
        // Each function counts its own rounds in a local and waits once per round, so its number
        // equals the frame: the second frame adds "A2;B2;C2;". A lost local or a changed order
        // would show at once.
        for (const char* name : {"A", "B", "C"}) expected += name + std::to_string(frame) + ";";
        EXPECT_EQ(String("log"), expected);
    }
    // Ended from the main script while it waits: it never runs again and its record goes.
    Script(R"(RemoveTask("B"))");
    // The fifth frame. B was removed between frames, so it adds nothing, and its record is cleared
    // by this run.
    EXPECT_EQ(RunScriptTasks(), 0);
    expected += "A5;C5;";
    EXPECT_EQ(String("log"), expected);
    EXPECT_EQ(scriptTaskList.Count(), 2);
    // Ended from inside another task while it waits.
    Script(R"(function Killer() RemoveTask("C"); RemoveTask() end; CreateTask("Killer"))");
    // Killer is the youngest task, so it comes last and removes C after C has already had its
    // turn. It then removes itself, which leaves A alone in the table.
    EXPECT_EQ(RunScriptTasks(), 0);
    expected += "A6;C6;"; // C ran before Killer
    EXPECT_EQ(String("log"), expected);
    EXPECT_EQ(scriptTaskList.Count(), 1);
    EXPECT_EQ(RunScriptTasks(), 0);
    expected += "A7;";
    EXPECT_EQ(String("log"), expected);
    EXPECT_FALSE(AnyAlert()) << Console().lines[0];
}

TEST_P(WaitKinds, AnErrorAfterAWaitIsReportedAndTheTaskStartsOver)
{
    Script(WithWait(R"(
        starts = 0
        function T()
            starts = starts + 1
            WAIT
            error("after the wait")
        end
        CreateTask("T"))"));
    EXPECT_EQ(RunScriptTasks(), 0);
    // The first run reached the wait. This one continues behind it, hits the error and returns the
    // failure to the caller.
    EXPECT_EQ(RunScriptTasks(), kScriptRunError);
    ASSERT_EQ(Console().lines.size(), 1u);
    const std::string& report = Console().lines[0];
    // rfind with position 0 looks at the very start and nowhere else, so this tests for a prefix.
    EXPECT_EQ(report.rfind("error: ", 0), 0u) << report;
    EXPECT_NE(report.find("after the wait"), std::string::npos) << report;
    EXPECT_NE(report.find("\n\ttest:6: in function"), std::string::npos) << report;
    EXPECT_EQ(scriptTaskList.Count(), 1);
    // The next run starts the function over.
    EXPECT_EQ(RunScriptTasks(), 0);
    // The failed call is not continued. The task keeps its record and the function begins again,
    // which raises starts from 1 to 2.
    EXPECT_EQ(Number("starts"), 2);
}

TEST_P(WaitKinds, EngineExceptionAfterAWaitIsRethrownOnTheMainStack)
{
    RegisterScriptFunction(L, "Boom", ThrowEngineErrorForWait);
    Script(WithWait(R"(function T() WAIT; pcall(Boom); after = 1 end; CreateTask("T"))"));
    EXPECT_EQ(RunScriptTasks(), 0);
    // Boom throws a C++ exception, not a script error. The script's pcall must not swallow it; it
    // has to leave the task and reach whoever called RunScriptTasks.
    EXPECT_THROW(RunScriptTasks(), Exception);
    EXPECT_TRUE(IsNil("after"));
    ScriptClearPending();
    // The table is intact and the task runs again.
    EXPECT_EQ(scriptTaskList.Count(), 1);
    // Outside a run this frees the records at once, so the count can be read without another
    // frame.
    Script("RemoveAllTasks()");
    EXPECT_EQ(scriptTaskList.Count(), 0);
}

TEST_P(WaitKinds, AFullTableOfWaitingTasksRunsInOrder)
{
    Script(WithWait(R"(
        order = {}
        function T()
            made = (made or 0) + 1
            local me = made
            while 1 do tinsert(order, me); WAIT end
        end
        for i = 1, 256 do assert(CreateTask("T")) end
        extra = CreateTask("T"))"));
    // The table already holds 256 tasks, so the 257th CreateTask returns nil instead of raising an
    // error.
    EXPECT_TRUE(IsNil("extra"));
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(RunScriptTasks(), 0);
    // A task takes its number from made in its first frame, so numbers follow creation order.
    // Frame f, counted from 0, fills the places f * 256 + 1 to f * 256 + 256: task 5 in the third
    // frame must stand at 2 * 256 + 5 = 517.
    Script(R"(
        bad = 0
        for f = 0, 2 do for i = 1, 256 do if order[f * 256 + i] ~= i then bad = bad + 1 end end end
        count = getn(order))");
    EXPECT_EQ(Number("count"), 3 * 256);
    EXPECT_EQ(Number("bad"), 0);
    Script("RemoveAllTasks()");
    EXPECT_EQ(scriptTaskList.Count(), 0);
    EXPECT_FALSE(AnyAlert()) << Console().lines[0];
}

// NextTask() is the one direct form; the others put a protected call, metamethod, coroutine or
// iterator between the task and its wait. Each form waits exactly once, which the frame counts
// rely on. The iterator, for example, waits while v is nil and returns 1, then gets v = 1 and
// returns nothing, which ends the loop.
INSTANTIATE_TEST_SUITE_P(
    Ways, WaitKinds,
    ::testing::Values(
        WaitCase{"Plain", "NextTask()"}, WaitCase{"InsidePcall", "pcall(NextTask)"},
        WaitCase{"InsideMetamethod", "local _ = setmetatable({}, {__index = function() NextTask() end}).x"},
        WaitCase{"InsideDostring", "dostring('NextTask()')"},
        WaitCase{"InsideCoroutine", "coroutine.wrap(function() NextTask() end)()"},
        WaitCase{"InsideForIterator", "for _ in function(s, v) if not v then NextTask() return 1 end end do end"}),
    [](const ::testing::TestParamInfo<WaitCase>& param) { return std::string(param.param.name); });

TEST_F(Tasks, ATasksOwnThreadCannotBeResumedOrYieldedByScript)
{
    Script(R"(
        function T()
            me = coroutine.running()
            ok, message = pcall(coroutine.yield)
            while 1 do frames = (frames or 0) + 1; NextTask() end
        end
        CreateTask("T"))");
    EXPECT_EQ(RunScriptTasks(), 0);
    // A task gives up its frame through NextTask. A bare coroutine.yield on the task's own thread
    // is refused as a script error that pcall can catch.
    EXPECT_EQ(String("ok"), "false");
    EXPECT_NE(String("message").find("attempt to yield"), std::string::npos) << String("message");
    // Between frames the thread waits, but only the scheduler resumes it.
    Script("rok, rmessage = coroutine.resume(me)");
    EXPECT_EQ(String("rok"), "false");
    EXPECT_EQ(String("rmessage"), "cannot resume non-suspended coroutine");
    // Still 1: the refused resume did not run any part of the task. The next frame then takes it
    // to 2 as usual.
    EXPECT_EQ(Number("frames"), 1);
    EXPECT_EQ(RunScriptTasks(), 0);
    EXPECT_EQ(Number("frames"), 2);
    EXPECT_FALSE(AnyAlert()) << Console().lines[0];
}

TEST_F(Tasks, ErrorInTaskStopsTheRunAndIsReported)
{
    Script(R"(
        order = ""
        function A() order = order .. "A" end
        function B() order = order .. "B"; error("broken task") end
        function C() order = order .. "C" end
        CreateTask("A"); CreateTask("B"); CreateTask("C"))");
    EXPECT_EQ(RunScriptTasks(), kScriptRunError);
    // C is missing because the error ends the whole run, not just B's turn.
    EXPECT_EQ(String("order"), "AB");
    ASSERT_FALSE(Console().lines.empty());
    EXPECT_NE(Console().lines[0].find("broken task"), std::string::npos);
    EXPECT_NE(ErrorLog().find("broken task"), std::string::npos);
    // Reported like any script error: the message line, then the task's own call stack.
    const std::string& report = Console().lines[0];
    EXPECT_EQ(report.rfind("error: ", 0), 0u) << report;
    EXPECT_NE(report.find("\nstack traceback:\n\t"), std::string::npos) << report;
    EXPECT_NE(report.find("\n\ttest:4: in function"), std::string::npos) << report;
    // The failed task stays; the table is intact.
    EXPECT_EQ(scriptTaskList.Count(), 3);
}

TEST_F(Tasks, CreationOrderAndTasksMadeDuringTheRunRunInTheSameRun)
{
    Script(R"(
        order = ""
        function T1() order = order .. "1"; if not made then made = 1; CreateTask("T3") end end
        function T2() order = order .. "2" end
        function T3() order = order .. "3" end
        CreateTask("T1"); CreateTask("T2"))");
    // T1 appends T3 while the run is under way, and the run goes on to the new end of the table,
    // giving "123" in one frame. The made flag keeps T1 from adding another T3 in the second
    // frame.
    EXPECT_EQ(RunScriptTasks(), 0);
    EXPECT_EQ(String("order"), "123");
    EXPECT_EQ(RunScriptTasks(), 0);
    EXPECT_EQ(String("order"), "123123");
    // Indices start at 0. Cutting fractions towards zero makes -0.5 the valid index 0 and 2.9 the
    // index 2, while 3.9 becomes 3, one past the last of three tasks.
    Script("n0 = GetTaskName(0); n2 = GetTaskName(2); n3 = GetTaskName(3); count = GetNumTasks()\n"
           "nm = GetTaskName(-1); nf = GetTaskName(-0.5); n29 = GetTaskName(2.9); n39 = GetTaskName(3.9)");
    EXPECT_EQ(String("n0"), "T1");
    EXPECT_EQ(String("n2"), "T3");
    EXPECT_TRUE(IsNil("n3"));
    // The index counts whole tasks: fractions are truncated.
    EXPECT_TRUE(IsNil("nm"));
    EXPECT_EQ(String("nf"), "T1");
    EXPECT_EQ(String("n29"), "T3");
    EXPECT_TRUE(IsNil("n39"));
    EXPECT_EQ(Number("count"), 3);
}

TEST_F(Tasks, RemovingItselfStopsAtOnceAndTheRecordGoesAfterTheRun)
{
    Script(R"(
        function T() a = 1; RemoveTask("T"); a = 2 end
        function U() b = 1; EndTask(); b = 2 end
        function V() c = (c or 0) + 1 end
        CreateTask("T"); CreateTask("U"); CreateTask("V"))");
    EXPECT_EQ(RunScriptTasks(), 0);
    // Still 1, because a task that removes itself does not return from the call. EndTask behaves
    // the same way for U.
    EXPECT_EQ(Number("a"), 1);
    EXPECT_EQ(Number("b"), 1);
    EXPECT_EQ(Number("c"), 1); // later tasks still run
    EXPECT_EQ(scriptTaskList.Count(), 1);
    EXPECT_FALSE(AnyAlert());
}

TEST_F(Tasks, RemovingAnotherTaskInsideARunDefersItsEnd)
{
    Script(R"(
        function Waiter() waits = (waits or 0) + 1; NextTask(); resumed = 1 end
        function Killer() RemoveTask("Waiter"); RemoveTask("Later"); killed = 1 end
        function Later() later = 1 end
        CreateTask("Waiter"))");
    EXPECT_EQ(RunScriptTasks(), 0); // Waiter is suspended inside NextTask
    Script(R"(CreateTask("Killer"); CreateTask("Later"))");
    EXPECT_EQ(RunScriptTasks(), 0);
    // Removing other tasks returns to the caller, unlike removing oneself, so Killer reaches its
    // last statement.
    EXPECT_EQ(Number("killed"), 1);
    EXPECT_TRUE(IsNil("later")) << "a task finished during the run must not run";
    // Waiter ran before Killer in this run (it was older), finished its function, and was ended.
    EXPECT_EQ(scriptTaskList.Count(), 1); // Killer stays
    EXPECT_FALSE(AnyAlert());
}

TEST_F(Tasks, KillingASuspendedTaskUnwindsItWithoutRunningIt)
{
    // The task even catches errors around its yields: ending it must still work.
    Script(R"(
        count = 0
        function T() while 1 do pcall(NextTask); count = count + 1 end end
        CreateTask("T"))");
    EXPECT_EQ(RunScriptTasks(), 0);
    EXPECT_EQ(RunScriptTasks(), 0);
    // The count is 1 here: the first frame stops in the wait, the second comes out of it, counts
    // once and waits again.
    double before = Number("count");
    Script(R"(RemoveTask("T"); found = FindTask("T"))");
    // A finished task can no longer be found by name, although its record stays in the table for
    // now.
    EXPECT_TRUE(IsNil("found"));
    EXPECT_EQ(scriptTaskList.Count(), 1); // finished outside a run: freed by the next run
    EXPECT_EQ(RunScriptTasks(), 0);
    EXPECT_EQ(scriptTaskList.Count(), 0);
    // Leaves room for one more step, in case pcall returns once while the task is being unwound.
    // More than that would mean the loop went on running.
    EXPECT_LE(Number("count"), before + 1);
    EXPECT_FALSE(AnyAlert());
}

TEST_F(Tasks, KillingATaskSuspendedInsideACoroutineEndsIt)
{
    Script(R"(
        function T()
            local co = coroutine.wrap(function() while 1 do NextTask(); inner = (inner or 0) + 1 end end)
            co()
            after = 1
        end
        CreateTask("T"))");
    EXPECT_EQ(RunScriptTasks(), 0);
    // The second frame brings the inner loop round once, so inner is 1 and the task waits again
    // inside the coroutine. The removal must not let it reach 2.
    EXPECT_EQ(RunScriptTasks(), 0);
    Script(R"(RemoveTask("T"))");
    EXPECT_EQ(RunScriptTasks(), 0);
    EXPECT_EQ(scriptTaskList.Count(), 0);
    EXPECT_EQ(Number("inner"), 1);
    EXPECT_TRUE(IsNil("after"));
    EXPECT_FALSE(AnyAlert());
}

TEST_F(Tasks, KillingATaskSuspendedInsideDostringOrCallReportsNothing)
{
    // Their protected calls see the end of the task unwind through them: it is no script error.
    const char* bodies[] = {
        "dostring('NextTask()')",
        "call(NextTask, {}, 'x')",
        "call(NextTask, {}, 'x', function(m) seen = m end)",
    };
    // The bodies share the name T and the global after, so a body that ran past its wait would
    // also fail the checks of those that follow.
    for (const char* body : bodies) {
        Script(std::string("function T() ") + body + " after = 1 end\nCreateTask('T')");
        EXPECT_EQ(RunScriptTasks(), 0) << body;
        Script("RemoveTask('T')");
        // This run carries out the end of the waiting task. The end passes through dostring or
        // call, and must not make the run return an error.
        EXPECT_EQ(RunScriptTasks(), 0) << body;
        EXPECT_EQ(scriptTaskList.Count(), 0) << body;
        EXPECT_TRUE(IsNil("after")) << body;
        // The handler given to call is for script errors, and the end of a task must not reach it.
        EXPECT_TRUE(IsNil("seen")) << body;
        EXPECT_FALSE(AnyAlert()) << body << ": " << Console().lines[0];
        EXPECT_EQ(ErrorLog(), "") << body;
    }
}

TEST_F(Tasks, AnEndCaughtAnywhereInTheTaskStillEndsIt)
{
    // Each body catches the end of its task where it waits, and would wait again if it could.
    const char* bodies[] = {
        "local co = coroutine.wrap(function() while 1 do pcall(NextTask) end end) co()",
        "local co = coroutine.create(function() while 1 do pcall(NextTask) end end)\n"
        "while 1 do coroutine.resume(co) end",
        "while 1 do xpcall(NextTask, function(m) NextTask() return m end) end",
        "while 1 do pcall(pcall, NextTask) end",
        "while 1 do pcall(dostring, 'NextTask()') end",
        "while 1 do pcall(call, NextTask, {}, 'x') end",
        "while 1 do pcall(load, function() NextTask() end) end",
        // A tag method that runs inside the task and waits there.
        "local t = newtag() settagmethod(t, 'index', function() while 1 do pcall(NextTask) end end)\n"
        "local v = settag({}, t).x",
    };
    for (const char* body : bodies) {
        Script(std::string("function T() ") + body + "\n after = 1 end\nCreateTask('T')");
        EXPECT_EQ(RunScriptTasks(), 0) << body;
        // A second frame takes the loops through at least one full round, so the end arrives in a
        // wait that follows an earlier return.
        EXPECT_EQ(RunScriptTasks(), 0) << body;
        Script("RemoveTask('T')");
        EXPECT_EQ(RunScriptTasks(), 0) << body;
        // If a catch could hold back the end, the loop would go on and the task would still be in
        // the table.
        EXPECT_EQ(scriptTaskList.Count(), 0) << body;
        EXPECT_TRUE(IsNil("after")) << body;
        EXPECT_FALSE(AnyAlert()) << body << ": " << Console().lines[0];
    }
}

TEST_F(Tasks, ProtectedCallsInAnUnendedTaskStillCatch)
{
    Script(R"(
        function T()
            caught = 0
            if not pcall(error, "x") then caught = caught + 1 end
            if not coroutine.resume(coroutine.create(function() error("y") end)) then caught = caught + 1 end
            if not xpcall(function() NextTask() error("z") end, function(m) return m end) then
                caught = caught + 1
            end
            done = 1
        end
        CreateTask("T"))");
    // The first two failures are caught in the first frame. The third comes behind a wait inside
    // xpcall, so done is set in the second frame, with caught at 3.
    EXPECT_EQ(RunUntilDone(), 2);
    EXPECT_EQ(Number("caught"), 3);
    EXPECT_FALSE(AnyAlert());
}

// The engine's work on the stack (a callback the task's request made the engine call, held busy)
// never spans frames: a wait inside it is the script's error, which the script may catch; the
// task waits again once the work is over, and a native function's own wait (SaveGame's) is done
// at once instead.
int InEngineWork(lua_State* L)
{
    // Marks the engine as busy until this function is left, so the hook called below runs entirely
    // inside the engine's work.
    const EngineBusy work;
    // The text belongs to Lua and stays valid because the argument remains on the stack while the
    // hook runs.
    const char* hook = ScriptArgs(L, "InEngineWork").String(1);
    // Asked while the work is held. Outside a task there is no running task to ask, which also
    // gives false.
    mayWaitInWork = RunningScriptTask() && RunningScriptTask()->MayWait();
    CallScript(hook);
    return 0;
}

TEST_F(Tasks, AWaitInsideTheEnginesWorkIsRefusedWithAScriptError)
{
    RegisterScriptFunction(L, "InEngineWork", InEngineWork);
    Script(R"(
        function Hook() waited, refused = pcall(NextTask) end
        function Uncaught() NextTask() end
        function T()
            InEngineWork("Hook")
            NextTask()
            InEngineWork("Uncaught")
            done = 1
            RemoveTask()
        end
        CreateTask("T"))");
    // Hook's wait is refused and takes no frame. The plain NextTask between the two hooks takes
    // one, and the second frame goes through Uncaught and on to done.
    EXPECT_EQ(RunUntilDone(), 2) << "the task waited once, outside the work";
    EXPECT_EQ(String("waited"), "false");
    EXPECT_NE(String("refused").find("NextTask: a task cannot wait inside the engine's work"), std::string::npos)
        << String("refused");
    EXPECT_FALSE(mayWaitInWork);
    // The error of Uncaught stays with the callback: T goes on and the run still returns 0, but
    // the console is halted.
    EXPECT_EQ(Console().state, kConsoleHalted) << "uncaught, it halts the scripts as any callback's error";
    // The guard was released on both calls, including the one whose hook failed.
    EXPECT_FALSE(IsEngineBusy());
}

TEST_F(Tasks, RemoveAllTasksInsideATaskIsDeferred)
{
    Script(R"(
        function Sleeper() NextTask(); slept = 1 end
        function Boss() x = 1; RemoveAllTasks(); x = 2 end
        function Last() last = 1 end
        CreateTask("Sleeper"); CreateTask("Boss"); CreateTask("Last"))");
    EXPECT_EQ(RunScriptTasks(), 0);
    // RemoveAllTasks includes the task that calls it, so Boss stops there and x does not become 2.
    EXPECT_EQ(Number("x"), 1);
    EXPECT_TRUE(IsNil("last"));
    // Sleeper had its turn before Boss and was waiting. It is ended in that wait and does not
    // continue behind it.
    EXPECT_TRUE(IsNil("slept"));
    EXPECT_EQ(scriptTaskList.Count(), 0);
    // Outside a run, RemoveAllTasks frees at once, suspended tasks included.
    Script(R"(CreateTask("Sleeper"))");
    EXPECT_EQ(RunScriptTasks(), 0);
    Script("RemoveAllTasks()");
    EXPECT_EQ(scriptTaskList.Count(), 0);
    EXPECT_TRUE(IsNil("slept"));
}

TEST_F(Tasks, TableHoldsAtMost256TasksFinishedOnesCountUntilCompacted)
{
    Script(R"(
        function T() NextTask() end
        for i = 1, 256 do assert(CreateTask("T")) end
        extra = CreateTask("T"))");
    EXPECT_TRUE(IsNil("extra"));
    EXPECT_EQ(scriptTaskList.Count(), 256);
    // Ends all the tasks called T, not just the first. Otherwise the remaining ones would wait in
    // the run below and the count could not drop to 0.
    Script(R"(RemoveTask("T"); extra = CreateTask("T"))");
    EXPECT_TRUE(IsNil("extra")) << "finished tasks count until the next run";
    EXPECT_EQ(RunScriptTasks(), 0);
    EXPECT_EQ(scriptTaskList.Count(), 0);
    Script(R"(extra = CreateTask("T"))");
    EXPECT_FALSE(IsNil("extra"));
}

TEST_F(Tasks, DisabledTasksDoNotRun)
{
    Script(R"(function T() ran = 1 end; CreateTask("T"); EnableTasks(0))");
    // Returns 0 like a normal run and leaves the task in the table, ready for when tasks are
    // enabled again.
    EXPECT_EQ(RunScriptTasks(), 0);
    EXPECT_TRUE(IsNil("ran"));
    Script("EnableTasks(1)");
    EXPECT_EQ(RunScriptTasks(), 0);
    EXPECT_EQ(Number("ran"), 1);
}

TEST_F(Tasks, ScriptArgumentErrors)
{
    Script(R"(
        notAFunction = {}
        function T() end
        ok1, e1 = pcall(CreateTask, "notAFunction")
        ok2, e2 = pcall(CreateTask)
        ok3, e3 = pcall(CreateTask, "T", "big")
        ok4, e4 = pcall(GetTaskName)
        ok5, e5 = pcall(EnableTasks)
        _G[string.rep("L", 32)] = T
        ok6, e6 = pcall(CreateTask, string.rep("L", 32)))");
    // The global exists but holds a table, so the name is refused. Only a global that is a
    // function can become a task.
    EXPECT_NE(String("e1").find("invalid task name"), std::string::npos) << String("e1");
    EXPECT_NE(String("e2").find("bad argument #1 to \"CreateTask\""), std::string::npos);
    EXPECT_NE(String("e3").find("bad argument #2 to \"CreateTask\""), std::string::npos);
    EXPECT_NE(String("e4").find("bad argument #1 to \"GetTaskName\""), std::string::npos);
    EXPECT_NE(String("e5").find("bad argument #1 to \"EnableTasks\""), std::string::npos);
    // A function does exist under this 32-character name, so it is the length that gets it
    // refused.
    EXPECT_NE(String("e6").find("invalid task name"), std::string::npos) << "a cut name would run another function";
    // None of the refused calls may leave a half-made record behind.
    EXPECT_EQ(scriptTaskList.Count(), 0);
}

TEST_F(Tasks, OutsideATaskNextTaskAndBeginTaskDoNothing)
{
    Script("NextTask(); BeginTask(); RemoveTask(); after = 1");
    // Reached only if the three calls return quietly. RemoveTask without a name means the running
    // task, and here there is none.
    EXPECT_EQ(Number("after"), 1);
}

TEST_F(Tasks, NativeRecursionToTheEnginesLimitIsAScriptErrorNotACrash)
{
    Script(R"(
        function T()
            local function f(n) string.gsub('a', 'a', function() f(n + 1) end) end
            f(1)
        end
        CreateTask("T"))");
    // f calls itself through gsub without end, so each level adds a native frame. The nesting
    // limit has to strike before the task's machine stack is used up, so that it ends as an
    // ordinary script error.
    EXPECT_EQ(RunScriptTasks(), kScriptRunError);
    ASSERT_FALSE(Console().lines.empty());
    EXPECT_NE(Console().lines[0].find("stack overflow"), std::string::npos) << Console().lines[0];
}

TEST_F(Tasks, SmallMachineStacksAreRaised)
{
    Script(R"(function T() end; CreateTask("T", 65535, 10))");
    ASSERT_EQ(scriptTaskList.Count(), 1);
    // The size passed to CreateTask is a request. Below the minimum it is raised, and the task is
    // created all the same.
    EXPECT_GE(scriptTaskList.At(0)->MachineStackSize(), ScriptTask::kMinMachineStack);
    EXPECT_EQ(ScriptTask::RoundStackSize(65535), ScriptTask::kMinMachineStack);
    // Sizes above the minimum are rounded to whole blocks of 4096 bytes, so one byte more than the
    // minimum still gives a multiple.
    EXPECT_EQ(ScriptTask::RoundStackSize(ScriptTask::kMinMachineStack + 1) % 4096, 0u);
}

TEST_F(Tasks, RestoredTaskConsumesItsSavedLocalsAndRunsFromItsStart)
{
    Script(R"(
        __R_00000012_1 = "saved one"
        __R_00000012_2 = "saved two"
        function R() BeginTask(); started = (started or 0) + 1; NextTask() end
        restored = RestoreTask("R", 65536, 256, 17, 2, 12))");
    EXPECT_FALSE(IsNil("restored"));
    ASSERT_EQ(scriptTaskList.Count(), 1);
    // The 12 passed last is read as hexadecimal digits, so the id is 0x12, or 18. The same id,
    // written with eight digits, is part of the names of the saved globals.
    EXPECT_EQ(scriptTaskList.At(0)->id, 0x12u);
    EXPECT_EQ(RunScriptTasks(), 0);
    EXPECT_EQ(Number("started"), 1);
    // The saved values are used up. Left in place, they would stay behind as globals of a task
    // that has already started.
    EXPECT_TRUE(IsNil("__R_00000012_1"));
    EXPECT_TRUE(IsNil("__R_00000012_2"));
    EXPECT_EQ(scriptTaskList.At(0)->savedInstruction, 0);
    // LUA_NOREF is the value that stands for no reference, so the task must hold a real reference
    // to its function after the run.
    EXPECT_NE(scriptTaskList.At(0)->mainFunctionRef, LUA_NOREF);
}

namespace {
// Raises a C++ exception and not a Lua error, which is what sets it apart from error() in a
// script.
int ThrowEngineError(lua_State*) { ThrowError(kErrorGeneral, "fatal inside a task"); }
} // namespace

TEST_F(Tasks, EngineExceptionInATaskIsRethrownOnTheMainStack)
{
    RegisterScriptFunction(L, "Boom", ThrowEngineError);
    Script(R"(function T() pcall(Boom); after = 1 end; CreateTask("T"))");
    // Caught by hand rather than with EXPECT_THROW so that the message can be compared too. It has
    // to survive the way from the task to the main stack.
    try {
        RunScriptTasks();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.Message(), "fatal inside a task");
    }
    // The pcall around Boom did not catch the exception, so the script did not go on behind it.
    EXPECT_TRUE(IsNil("after"));
    ScriptClearPending();
}

TEST_F(Tasks, StartAndFinishFromNativeCode)
{
    Script(R"(function Job() jobs = (jobs or 0) + 1; NextTask(); jobs = jobs + 10 end; notFn = 3)");
    EXPECT_FALSE(StartScriptTask("notFn"));
    EXPECT_FALSE(StartScriptTask("missing"));
    // Both refusals must take what they pushed off the Lua stack again, since native callers have
    // no script call that would clean up for them.
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_TRUE(StartScriptTask("Job"));
    EXPECT_EQ(RunScriptTasks(), 0);
    FinishScriptTask("Job");
    EXPECT_EQ(RunScriptTasks(), 0);
    // Job was ended in its wait. Had it been resumed, jobs would be 11.
    EXPECT_EQ(Number("jobs"), 1);
    EXPECT_EQ(scriptTaskList.Count(), 0);
}

TEST_F(Tasks, ClosingTheHostEndsSuspendedTasks)
{
    Script(R"(function T() while 1 do NextTask() end end; for i = 1, 20 do CreateTask("T") end)");
    EXPECT_EQ(RunScriptTasks(), 0);
    // Closes the state while 20 tasks are still waiting in it. Their records must go too, as they
    // refer to threads of that state.
    CloseScripting();
    EXPECT_EQ(scriptTaskList.Count(), 0);
    StartScripting();
    // The old state is gone, and the fixture's helpers work through L, so it must be set to the
    // new one before the next script.
    L = ScriptState;
    // Stacks are reused by new tasks.
    Script(R"(function T() n = (n or 0) + 1; NextTask() end; for i = 1, 20 do CreateTask("T") end)");
    EXPECT_EQ(RunScriptTasks(), 0);
    // Globals start afresh in the new state, so 20 means that each new task ran once and none of
    // the old ones added to it.
    EXPECT_EQ(Number("n"), 20);
}

} // namespace
