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

sigset_t interrupt_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

[[noreturn]] void watch(sigset_t signals) {
    int received = 0;
    while (::sigwait(&signals, &received) != 0) {
    }
    end_everything_live();
    // Die the way the signal would have killed us: default action, raised at
    // this thread with the signal unblocked here.
    ::signal(received, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, received);
    ::pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
    ::raise(received);
    ::_exit(128 + received);
}

}  // namespace

void start_interrupt_watch() {
    static std::once_flag once;
    std::call_once(once, [] {
        const sigset_t signals = interrupt_signals();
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
