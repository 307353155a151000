#include "driver/child_start.hpp"
#include "driver/cloexec_pipe.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace driver {

namespace {

// The steps of the child's way to exec, in order; a failure names its step.
constexpr std::string_view step_names[] = {"rt_sigaction", "setpgid", "dup3", "rt_sigprocmask", "execve"};
enum Step : int { reset_signals, own_group, standard_fds, unblock, exec };

// The signals whose disposition the harness changes (ignored, or handled).
constexpr int reset_to_default[] = {SIGPIPE, SIGXFSZ, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// What the child writes to the report pipe when a step fails. Nothing
// arrives when the exec succeeds: the pipe's write end is close-on-exec.
struct StepFailure {
    int step;
    int code;
};

struct ChildArguments {
    const ChildStartSpec* spec;
    int report_fd;
};

// rt_sigaction's own argument layout (not libc's struct sigaction).
struct KernelSigaction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    std::uint64_t mask;
};
constexpr unsigned long kernel_sigset_size = sizeof(std::uint64_t);

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer's clone interceptor does its fork bookkeeping inside the
// child; sharing memory, that would be the harness's own. Its builds copy.
constexpr int memory_sharing = 0;
#else
constexpr int memory_sharing = CLONE_VM;
#endif

// The child's whole life before exec. It runs on a stack of its own while the
// parent thread is suspended, sharing the harness's memory with the threads
// that keep running; so it makes raw system calls only: no allocation, no
// lock, and no sanitizer interceptor that might wait for a lock another
// thread holds. (errno is the suspended thread's, which nobody reads after.)
[[gnu::no_sanitize("address", "thread", "undefined")]] int child_main(void* raw) {
    const auto* arguments = static_cast<const ChildArguments*>(raw);
    const ChildStartSpec& spec = *arguments->spec;
    int step = reset_signals;
    // The harness ignores SIGPIPE and SIGXFSZ, and an ignored signal stays
    // ignored across exec; its handlers (SIGABRT and the crash signals write
    // out a dying case's output) must never run here, in the harness's
    // memory, once the mask is cleared. Every one goes back to its default.
    KernelSigaction defaults{};
    defaults.handler = SIG_DFL;
    long rc = 0;
    for (const int signal_number : reset_to_default)
        if (rc == 0) rc = ::syscall(SYS_rt_sigaction, signal_number, &defaults, nullptr, kernel_sigset_size);
    if (rc == 0) {
        // A group of its own, so that ending the tool also ends what it started.
        step = own_group;
        rc = ::syscall(SYS_setpgid, 0, 0);
    }
    for (int target = 0; rc == 0 && target < 3; ++target) {
        // The copy is not close-on-exec, so only 0, 1 and 2 survive the exec.
        step = standard_fds;
        rc = ::syscall(SYS_dup3, spec.standard_fds[static_cast<std::size_t>(target)], target, 0) < 0 ? -1 : 0;
    }
    if (rc == 0) {
        // Signals stayed blocked until here (the parent blocked them all
        // before the clone); the harness has no handler that could now run
        // in the child, and the program starts with none blocked.
        step = unblock;
        const std::uint64_t none = 0;
        rc = ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, kernel_sigset_size);
    }
    if (rc == 0) {
        step = exec;
        ::syscall(SYS_execve, spec.program, spec.argv, spec.envp);
    }
    const StepFailure failure{step, errno};
    ::syscall(SYS_write, arguments->report_fd, &failure, sizeof failure);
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

class ReportPipe {
public:
    ReportPipe() = default;
    ReportPipe(const ReportPipe&) = delete;
    ReportPipe& operator=(const ReportPipe&) = delete;
    ~ReportPipe() {
        close_write_end();
        if (fds[0] >= 0) ::close(fds[0]);
    }
    void close_write_end() {
        if (fds[1] >= 0) ::close(fds[1]);
        fds[1] = -1;
    }
    int fds[2] = {-1, -1};
};

}  // namespace

std::expected<pid_t, ChildStartError> start_child(const ChildStartSpec& spec) {
    ReportPipe report;
    if (::pipe2(report.fds, O_CLOEXEC) != 0) return std::unexpected(ChildStartError{errno, "pipe2"});
    const ChildArguments arguments{&spec, report.fds[1]};
    // The child's stack, which stays put while the parent is suspended
    // (CLONE_VFORK); the child needs a few hundred bytes of it. On the heap:
    // a worker's own stack is the platform's default, which a tight
    // `ulimit -s` makes small.
    constexpr std::size_t stack_size = 32 * 1024;
    const std::unique_ptr<std::max_align_t[]> stack(new std::max_align_t[stack_size / sizeof(std::max_align_t)]);
    pid_t pid = -1;
    int clone_error = 0;
    {
        const AllSignalsBlocked blocked;
        pid = ::clone(child_main, reinterpret_cast<unsigned char*>(stack.get()) + stack_size,
                      memory_sharing | CLONE_VFORK | SIGCHLD,
                      const_cast<ChildArguments*>(&arguments));
        clone_error = errno;
    }
    if (pid < 0) return std::unexpected(ChildStartError{clone_error, "clone"});
    // The child has exec'd or exited by now, so its copy of the write end is
    // closed; with ours closed too, the read ends at once.
    report.close_write_end();
    StepFailure failure{};
    ssize_t got = 0;
    do {
        got = ::read(report.fds[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    const int read_error = errno;
    if (got == 0) return pid;
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (got != static_cast<ssize_t>(sizeof failure) || failure.step < reset_signals || failure.step > exec)
        return std::unexpected(ChildStartError{got < 0 ? read_error : EPROTO, "read start report"});
    return std::unexpected(ChildStartError{failure.code, step_names[failure.step]});
}

std::expected<void, ChildStartError> open_cloexec_pipe(int (&fds)[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(ChildStartError{errno, "pipe2"});
    return {};
}

int open_exit_fd(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) return static_cast<int>(fd);
#endif
    (void)pid;
    return -1;
}

}  // namespace driver
