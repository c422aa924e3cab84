// The exit deadline: once the program is asked to end, it ends within the deadline even when
// nothing gives control back. Each case runs in a child process of its own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/ExitDeadline.h"

namespace {

constexpr int kDeadlineStatus = 7;
std::atomic<bool> closeRequested{false};

void FlagOnly(int) { closeRequested = true; } // what the window layer's handler does

[[noreturn]] void SpinForever()
{
    for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

struct Outcome {
    int wstatus = 0;
    double seconds = 0;
};

// Runs child in a new process (it must not return) and waits at most 20 s for its end.
Outcome RunChild(const std::function<void()>& child)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        child();
        _exit(0);
    }
    Outcome out;
    for (;;) {
        if (waitpid(pid, &out.wstatus, WNOHANG) == pid) break;
        out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (out.seconds > 20) {
            kill(pid, SIGKILL);
            waitpid(pid, &out.wstatus, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return out;
}

TEST(ExitDeadline, AskedToEndAProgramThatNeverReturnsEndsWithTheStatus)
{
    // SIGTERM handled by a flag (as the window layer does), and the quit request of the engine.
    const std::function<void()> requests[] = {
        [] {
            signal(SIGTERM, FlagOnly);
            platform::EnableExitDeadline(0.3, kDeadlineStatus);
            raise(SIGTERM);
            if (!closeRequested || !platform::ExitDeadlineStarted()) _exit(90); // chained and started
            SpinForever();
        },
        [] {
            platform::EnableExitDeadline(0.3, kDeadlineStatus);
            platform::StartExitDeadline();
            platform::StartExitDeadline(); // a second request changes nothing
            SpinForever();
        },
    };
    for (const auto& request : requests) {
        const Outcome out = RunChild(request);
        ASSERT_TRUE(WIFEXITED(out.wstatus)) << out.wstatus;
        EXPECT_EQ(WEXITSTATUS(out.wstatus), kDeadlineStatus);
        EXPECT_LT(out.seconds, 10.0);
    }
}

TEST(ExitDeadline, WithoutARequestOrAHandlerNothingChanges)
{
    // Never asked: the program runs past the deadline and ends by itself.
    Outcome out = RunChild([] {
        platform::EnableExitDeadline(0.1, kDeadlineStatus);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        _exit(3);
    });
    ASSERT_TRUE(WIFEXITED(out.wstatus));
    EXPECT_EQ(WEXITSTATUS(out.wstatus), 3);

    // No handler before ours: SIGTERM still ends the program as it would have.
    out = RunChild([] {
        signal(SIGTERM, SIG_DFL);
        platform::EnableExitDeadline(5, kDeadlineStatus);
        raise(SIGTERM);
        SpinForever();
    });
    ASSERT_TRUE(WIFSIGNALED(out.wstatus)) << out.wstatus;
    EXPECT_EQ(WTERMSIG(out.wstatus), SIGTERM);
    EXPECT_LT(out.seconds, 5.0);

    // Not enabled: a request does nothing.
    out = RunChild([] {
        platform::StartExitDeadline();
        _exit(platform::ExitDeadlineStarted() ? 91 : 4);
    });
    ASSERT_TRUE(WIFEXITED(out.wstatus));
    EXPECT_EQ(WEXITSTATUS(out.wstatus), 4);
}

} // namespace
