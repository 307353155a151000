#include "harness/engine/abort_flush.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "harness/engine/capture.hpp"

namespace harness::engine {

namespace {

// The case the thread runs, for the crash report. A view into the constant
// case table: nothing to destroy with the thread.
thread_local std::string_view case_on_thread;

// Only write(2): the thread may have been stopped anywhere, holding the
// heap's or a stream's lock.
void write_out(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        // Nobody is left to tell; the signal still ends the process.
        if (written <= 0) break;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Only write(2) and raise(3).
void flush_capture_on_abort(int signal_number) {
    const int saved_errno = errno;
    write_out(stop_capture_in_signal_handler());
    // SA_RESETHAND put the default action back on entry. Raised again (held
    // until this handler returns), the signal ends the process even when it
    // did not come from abort(), which would raise it again by itself.
    ::raise(signal_number);
    errno = saved_errno;
}

std::string_view signal_name(int signal_number) {
    switch (signal_number) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        default: return "a signal";
    }
}

// The decimal digits of a small positive number, into `digits`.
std::string_view decimal(int value, char (&digits)[12]) {
    std::size_t at = sizeof digits;
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && at > 0);
    return std::string_view(digits + at, sizeof digits - at);
}

// Runs on the thread's alternate stack (a stack overflow leaves no room on
// its own) and touches only what the thread set up before: the case's name,
// the capture buffer, the stack. No sanitizer check: a runtime's report code
// would allocate.
__attribute__((no_sanitize("address", "thread", "undefined"))) void flush_capture_on_crash(int signal_number) {
    const int saved_errno = errno;
    const std::string_view name = case_on_thread;
    if (!name.empty()) {
        char digits[12];
        write_out("\ntest ");
        write_out(name);
        write_out(" crashed: ");
        write_out(signal_name(signal_number));
        write_out(" (signal ");
        write_out(decimal(signal_number, digits));
        write_out(")\n");
        const bool torn = capture_torn_in_signal_handler();
        const std::string_view captured = stop_capture_in_signal_handler();
        if (torn) {
            write_out("---- ");
            write_out(name);
            write_out(" stdout lost: the crash came while it was being stored ----\n");
        } else if (!captured.empty()) {
            write_out("---- ");
            write_out(name);
            write_out(" stdout ----\n");
            write_out(captured);
        }
    }
    // SA_RESETHAND put the default action back: a fault is raised again
    // when the handler returns to the faulting instruction; raised here too,
    // so a signal sent from outside ends the process all the same.
    ::raise(signal_number);
    errno = saved_errno;
}

constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// Room for the handler and the C library's signal frame, with a margin for
// the larger frames of wide vector registers.
std::size_t alternate_stack_size() {
#ifdef _SC_SIGSTKSZ
    // The kernel's own figure for this machine (glibc 2.34 and later).
    const long minimum = ::sysconf(_SC_SIGSTKSZ);
#else
    const long minimum = SIGSTKSZ;
#endif
    return std::max<std::size_t>(64 * 1024, minimum > 0 ? static_cast<std::size_t>(minimum) * 4 : 0);
}

// Frees a thread's alternate stack when the thread ends, after taking it out
// of use.
void release_alternate_stack(void* memory) {
    stack_t none{};
    none.ss_flags = SS_DISABLE;
    ::sigaltstack(&none, nullptr);
    std::free(memory);
}

pthread_key_t alternate_stack_key;
bool alternate_stack_key_made = false;

void give_thread_an_alternate_stack() {
    static std::once_flag once;
    std::call_once(once, [] {
        alternate_stack_key_made = ::pthread_key_create(&alternate_stack_key, release_alternate_stack) == 0;
    });
    if (!alternate_stack_key_made || ::pthread_getspecific(alternate_stack_key) != nullptr) return;
    const std::size_t size = alternate_stack_size();
    void* const memory = std::malloc(size);
    if (memory == nullptr) return;  // A stack overflow then ends the process unreported.
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = size;
    if (::sigaltstack(&stack, nullptr) != 0 || ::pthread_setspecific(alternate_stack_key, memory) != 0) {
        stack_t none{};
        none.ss_flags = SS_DISABLE;
        ::sigaltstack(&none, nullptr);
        std::free(memory);
    }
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

void install_crash_flush() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action{};
        action.sa_handler = flush_capture_on_crash;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_ONSTACK;
        for (const int signal_number : crash_signals) (void)::sigaction(signal_number, &action, nullptr);
    });
}

CrashNote::CrashNote(std::string_view case_name) {
    give_thread_an_alternate_stack();
    case_on_thread = case_name;
}

CrashNote::~CrashNote() { case_on_thread = {}; }

}  // namespace harness::engine
