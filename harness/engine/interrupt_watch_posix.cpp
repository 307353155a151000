#include "harness/engine/interrupt_watch.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <mutex>
#include <system_error>
#include <thread>

#include "harness/core/live_registry.hpp"

namespace harness::engine {

namespace {

bool inherited_as_ignored(int signal_number) {
    struct sigaction current{};
    return ::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// The interrupts this process acts on. One it was started with ignored
// (`nohup`, a background job of a script, `trap '' TERM`) stays ignored: the
// starter asked for that, and a blocked signal would be queued and taken by
// sigwait even while ignored.
sigset_t watched_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP})
        if (!inherited_as_ignored(signal_number)) sigaddset(&set, signal_number);
    return set;
}

bool is_empty(const sigset_t& set) {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP})
        if (sigismember(&set, signal_number) == 1) return false;
    return true;
}

[[noreturn]] void watch(sigset_t signals) {
    int received = 0;
    while (::sigwait(&signals, &received) != 0) {
    }
    // From here on this thread alone takes the watched signals, at their
    // default action: a second interrupt during the clean-up (a user who does
    // not want to wait for it) ends the process at once, by that signal.
    ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    end_everything_live();
    // Die the way the signal would have killed us: default action, raised at
    // this thread, which has it unblocked.
    ::signal(received, SIG_DFL);
    ::raise(received);
    ::_exit(128 + received);
}

}  // namespace

void start_interrupt_watch() {
    static std::once_flag once;
    std::call_once(once, [] {
        const sigset_t signals = watched_signals();
        if (is_empty(signals)) return;
        sigset_t previous;
        ::pthread_sigmask(SIG_BLOCK, &signals, &previous);
        try {
            std::thread(watch, signals).detach();
        } catch (const std::system_error&) {
            ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        }
    });
}

}  // namespace harness::engine
