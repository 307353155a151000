#include "driver/child_start.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <mutex>
#include <shared_mutex>

#include "driver/cloexec_pipe.hpp"

namespace driver {

namespace {

// Where the C library has no pipe2, a pipe's ends are close-on-exec only once
// fcntl has marked them; a child started in between would inherit them and
// hold another tool's pipe open. Starts share this lock; making such a pipe
// takes it alone. (Unused where pipe2 exists, which clang would flag.)
[[maybe_unused]] std::shared_mutex& descriptor_birth() {
    static std::shared_mutex lock;
    return lock;
}

// Whether the C library declares pipe2: found by the compiler, not assumed
// from the system's name (the call is dependent, so its absence is no error).
template <typename Fds>
concept pipe2_declared = requires(Fds& fds) { pipe2(fds, O_CLOEXEC); };

constexpr bool pipes_born_cloexec = pipe2_declared<int[2]>;

template <typename Fds>
std::expected<void, ChildStartError> make_pipe(Fds& fds) {
    if constexpr (pipe2_declared<Fds>) {
        if (pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(ChildStartError{errno, "pipe2"});
        return {};
    } else {
        const std::unique_lock alone(descriptor_birth());
        if (::pipe(fds) != 0) return std::unexpected(ChildStartError{errno, "pipe"});
        for (const int fd : fds) {
            if (::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0) continue;
            const int code = errno;
            ::close(fds[0]);
            ::close(fds[1]);
            fds[0] = fds[1] = -1;
            return std::unexpected(ChildStartError{code, "fcntl"});
        }
        return {};
    }
}

// posix_spawn's two argument objects, destroyed on every way out.
class SpawnSetup {
public:
    SpawnSetup() {
        attributes_ready_ = ::posix_spawnattr_init(&attributes) == 0;
        actions_ready_ = ::posix_spawn_file_actions_init(&actions) == 0;
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    ~SpawnSetup() {
        if (actions_ready_) ::posix_spawn_file_actions_destroy(&actions);
        if (attributes_ready_) ::posix_spawnattr_destroy(&attributes);
    }
    bool ready() const { return attributes_ready_ && actions_ready_; }

    posix_spawnattr_t attributes{};
    posix_spawn_file_actions_t actions{};

private:
    bool attributes_ready_ = false;
    bool actions_ready_ = false;
};

// What the child starts with, as the Linux child start sets it: every signal
// whose disposition the harness changes at its default (it ignores SIGPIPE
// and SIGXFSZ, and an ignored signal stays ignored across exec; SIGABRT and
// the crash signals have the harness's handlers), a process group of
// its own (ending the tool ends what it started), no signal blocked, and the
// pipe ends as 0, 1 and 2 (the copies are not close-on-exec, so only they
// survive the exec). Fails with the code of the posix_spawn* call that failed.
std::expected<void, ChildStartError> describe_start(SpawnSetup& setup, const ChildStartSpec& spec) {
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal_number : {SIGPIPE, SIGXFSZ, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        sigaddset(&defaults, signal_number);
    sigset_t none;
    sigemptyset(&none);
    const short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (const int code = ::posix_spawnattr_setflags(&setup.attributes, flags))
        return std::unexpected(ChildStartError{code, "posix_spawnattr_setflags"});
    if (const int code = ::posix_spawnattr_setpgroup(&setup.attributes, 0))
        return std::unexpected(ChildStartError{code, "posix_spawnattr_setpgroup"});
    if (const int code = ::posix_spawnattr_setsigdefault(&setup.attributes, &defaults))
        return std::unexpected(ChildStartError{code, "posix_spawnattr_setsigdefault"});
    if (const int code = ::posix_spawnattr_setsigmask(&setup.attributes, &none))
        return std::unexpected(ChildStartError{code, "posix_spawnattr_setsigmask"});
    for (int target = 0; target < 3; ++target) {
        const int fd = spec.standard_fds[static_cast<std::size_t>(target)];
        if (const int code = ::posix_spawn_file_actions_adddup2(&setup.actions, fd, target))
            return std::unexpected(ChildStartError{code, "posix_spawn_file_actions_adddup2"});
    }
    return {};
}

}  // namespace

std::expected<void, ChildStartError> open_cloexec_pipe(int (&fds)[2]) { return make_pipe(fds); }

int open_exit_fd(pid_t) { return -1; }

std::expected<pid_t, ChildStartError> start_child(const ChildStartSpec& spec) {
    SpawnSetup setup;
    if (!setup.ready()) return std::unexpected(ChildStartError{ENOMEM, "posix_spawnattr_init"});
    if (const auto described = describe_start(setup, spec); !described) return std::unexpected(described.error());
    pid_t pid = -1;
    int code = 0;
    {
        std::shared_lock<std::shared_mutex> no_open_pipe;
        if constexpr (!pipes_born_cloexec) no_open_pipe = std::shared_lock(descriptor_birth());
        code = ::posix_spawn(&pid, spec.program, &setup.actions, &setup.attributes, spec.argv, spec.envp);
    }
    if (code == 0) return pid;
    // posix_spawn returns the code alone, not the step. Every step before the
    // exec works on what is ours (descriptors this process holds open, the
    // child's own group) and cannot fail, so a failure is the exec's, or else
    // that no process could be made at all (EAGAIN: named after fork, the call
    // posix_spawn stands for).
    return std::unexpected(ChildStartError{code, code == EAGAIN ? "fork" : "execve"});
}

}  // namespace driver
