#include "harness/engine/abort_flush.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string_view>

#include "harness/engine/capture.hpp"

namespace harness::engine {

namespace {

// Only write(2) and raise(3): the thread may have been stopped anywhere,
// holding the heap's or a stream's lock.
void flush_capture_on_abort(int signal_number) {
    const int saved_errno = errno;
    std::string_view bytes = stop_capture_in_signal_handler();
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        // Nobody is left to tell; the signal still ends the process below.
        if (written <= 0) break;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    // SA_RESETHAND put the default action back on entry. Raised again (held
    // until this handler returns), the signal ends the process even when it
    // did not come from abort(), which would raise it again by itself.
    ::raise(signal_number);
    errno = saved_errno;
}

}  // namespace

void install_abort_flush() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action{};
        action.sa_handler = flush_capture_on_abort;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        // Without the handler the process still ends by the signal, only
        // without the case's output; there is nothing better to do.
        (void)::sigaction(SIGABRT, &action, nullptr);
    });
}

}  // namespace harness::engine
