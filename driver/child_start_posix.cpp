#include "driver/child_start_posix.hpp"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace driver {

namespace {

// What the child leaves for the parent when it cannot exec.
struct StartRecord {
    const ChildStartSpec* spec;
    int error;
    const char* failed_call;
};

// rt_sigaction's own argument layout (not libc's struct sigaction).
struct KernelSigaction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    std::uint64_t mask;
};
constexpr unsigned long kernel_sigset_size = sizeof(std::uint64_t);

// The child's whole life before exec. It runs on a stack of its own while the
// parent thread is suspended, sharing the harness's memory with the threads
// that keep running; so it makes raw system calls only: no allocation, no
// lock, and no sanitizer interceptor that might wait for a lock another
// thread holds. (errno is the suspended thread's; the parent reads the record.)
[[gnu::no_sanitize("address", "thread", "undefined")]] int child_main(void* raw) {
    auto* record = static_cast<StartRecord*>(raw);
    const ChildStartSpec& spec = *record->spec;
    const char* call = "rt_sigaction";
    // The harness ignores SIGPIPE, and an ignored signal stays ignored across exec.
    KernelSigaction defaults{};
    defaults.handler = SIG_DFL;
    long rc = ::syscall(SYS_rt_sigaction, SIGPIPE, &defaults, nullptr, kernel_sigset_size);
    if (rc == 0) {
        // A group of its own, so that ending the tool also ends what it started.
        call = "setpgid";
        rc = ::syscall(SYS_setpgid, 0, 0);
    }
    for (int target = 0; rc == 0 && target < 3; ++target) {
        // The copy is not close-on-exec, so only 0, 1 and 2 survive the exec.
        call = "dup3";
        rc = ::syscall(SYS_dup3, spec.standard_fds[static_cast<std::size_t>(target)], target, 0) < 0 ? -1 : 0;
    }
    if (rc == 0) {
        // Signals stayed blocked until here (the parent blocked them all
        // before the clone); the harness has no handler that could now run
        // in the child, and the program starts with none blocked.
        call = "rt_sigprocmask";
        const std::uint64_t none = 0;
        rc = ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, kernel_sigset_size);
    }
    if (rc == 0) {
        call = "execve";
        ::syscall(SYS_execve, spec.program, spec.argv, spec.envp);
    }
    record->error = errno;
    record->failed_call = call;
    ::syscall(SYS_exit, 127);
    return 127;
}

// Blocks every signal in the calling thread for its lifetime, so that the
// child starts with all of them blocked.
class AllSignalsBlocked {
public:
    AllSignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &previous_);
    }
    AllSignalsBlocked(const AllSignalsBlocked&) = delete;
    AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;
    ~AllSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_{};
};

}  // namespace

std::expected<pid_t, ChildStartError> start_child(const ChildStartSpec& spec) {
    StartRecord record{&spec, 0, nullptr};
    // The child's stack: part of this frame, which stays put while the parent
    // is suspended (CLONE_VFORK). The child needs a few hundred bytes of it.
    alignas(64) unsigned char stack[32 * 1024];
    pid_t pid = -1;
    int clone_error = 0;
    {
        const AllSignalsBlocked blocked;
        pid = ::clone(child_main, stack + sizeof stack, CLONE_VM | CLONE_VFORK | SIGCHLD, &record);
        clone_error = errno;
    }
    if (pid < 0) return std::unexpected(ChildStartError{clone_error, "clone"});
    if (record.failed_call != nullptr) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return std::unexpected(ChildStartError{record.error, record.failed_call});
    }
    return pid;
}

}  // namespace driver
