#include "harness/engine/interrupt_watch.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

#include "harness/core/live_registry.hpp"

namespace harness::engine {

namespace {

// How long after the first interrupt a repeat is taken for the same one.
constexpr std::chrono::seconds repeat_grace{1};
// How long a forced exit waits for an owner finishing a tool or a sandbox.
constexpr int forced_exit_patience_ms = 200;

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

// Dies the way the signal would have killed the process: default action,
// raised at the calling thread with only that signal unblocked.
[[noreturn]] void die_by(int signal_number) {
    ::signal(signal_number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal_number);
    ::_exit(128 + signal_number);
}

[[noreturn]] void clean_up_and_die(int signal_number) {
    end_everything_live();
    die_by(signal_number);
}

std::chrono::steady_clock::duration since(std::chrono::steady_clock::time_point start) {
    return std::chrono::steady_clock::now() - start;
}

[[noreturn]] void watch(sigset_t signals) {
    int received = 0;
    while (::sigwait(&signals, &received) != 0) {
    }
    const auto cleaning_since = std::chrono::steady_clock::now();
    try {
        std::thread(clean_up_and_die, received).detach();
    } catch (const std::system_error&) {
        // No thread to clean up beside this one: clean up here, with every
        // repeat held back until the process dies.
        clean_up_and_die(received);
    }
    // A repeat in the first moments of the clean-up is the same interruption
    // arriving again: GNU `timeout` signals the process and then its group,
    // and supervisors that stop a job often do the same. Cutting the clean-up short
    // then would save nothing a person notices and leave sandboxes behind.
    // A later one is someone who does not want to wait any longer.
    int again = 0;
    for (;;) {
        if (::sigwait(&signals, &again) != 0) continue;
        if (since(cleaning_since) >= repeat_grace) break;
    }
    // Even then no tool outlives the harness.
    end_live_processes_at_once(forced_exit_patience_ms);
    die_by(again);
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
