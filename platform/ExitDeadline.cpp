/*
 * Ends the process by force when a requested shutdown takes too long. Enabling it starts a
 * detached thread that blocks on a semaphore; SIGTERM, SIGINT or a direct call posts that
 * semaphore, and the thread then waits out the limit, writes a message and calls _exit. Earlier
 * signal handlers are still run through Chain.
 */
#include "platform/ExitDeadline.h"

#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <thread>

namespace platform {

namespace {

std::atomic<bool> enabled{false};
std::atomic<bool> started{false};
sem_t countdown;
double deadlineSeconds = 0;
int status = 1;
struct sigaction previousTerm {};
struct sigaction previousInt {};

void WriteMessage()
{
    char text[160];
    const int n =
        std::snprintf(text, sizeof text, "\nThe program did not end within %.0f s of being asked to; ending it now.\n",
                      deadlineSeconds);
    if (n > 0) {
        const ssize_t ignored = ::write(STDERR_FILENO, text, static_cast<std::size_t>(n));
        (void)ignored;
    }
}

void Watch()
{
    while (::sem_wait(&countdown) != 0 && errno == EINTR) {}
    // Splits the limit into whole seconds and nanoseconds: 2.5 becomes 2 s and 500000000 ns.
    timespec rest{
        static_cast<time_t>(deadlineSeconds),
        static_cast<long>((deadlineSeconds - static_cast<double>(static_cast<time_t>(deadlineSeconds))) * 1e9)};
    // An interrupted sleep writes the time left back into rest, so the retry does not start the
    // limit afresh.
    while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {}
    WriteMessage();
    ::_exit(status);
}

void Chain(const struct sigaction& previous, int signal, siginfo_t* info, void* context)
{
    // The flag tells which of the two handler members was set.
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler == SIG_DFL) {
        // Nobody else handles it: the default action (ending the process) stays as it was.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
    } else if (previous.sa_handler != SIG_IGN && previous.sa_handler) {
        previous.sa_handler(signal);
    }
}

void OnTermination(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    // The countdown starts before the earlier handler runs, since that one may not return.
    StartExitDeadline();
    Chain(signal == SIGTERM ? previousTerm : previousInt, signal, info, context);
    // Keeps the interrupted code from seeing an errno changed here.
    errno = savedErrno;
}

} // namespace

void EnableExitDeadline(double seconds, int exitStatus)
{
    bool expected = false;
    if (!enabled.compare_exchange_strong(expected, true)) return;
    deadlineSeconds = seconds > 0 ? seconds : 0;
    status = exitStatus;
    ::sem_init(&countdown, 0, 0);
    std::thread(Watch).detach();
    struct sigaction action {};
    action.sa_sigaction = OnTermination;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, &previousTerm);
    ::sigaction(SIGINT, &action, &previousInt);
}

void StartExitDeadline()
{
    if (!enabled.load()) return;
    bool expected = false;
    // Only the first request posts, so repeated signals do not extend the deadline.
    if (started.compare_exchange_strong(expected, true)) ::sem_post(&countdown);
}

bool ExitDeadlineStarted() { return started.load(); }

} // namespace platform
