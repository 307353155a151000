#include "driver/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "driver/child_start.hpp"
#include "driver/cloexec_pipe.hpp"

extern char** environ;

namespace driver {

namespace {

using harness::Error;

// An OS error named after the call that failed, e.g. "execve: No such
// file or directory", with the program concerned as its path.
Error call_error(int code, std::string_view call, std::string path = {}) {
    Error error = Error::from_errno(code, std::move(path));
    error.message = std::string(call) + ": " + error.message;
    return error;
}

void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Owns the descriptors of the pipes while spawning, so every early return
// closes them.
struct PipeSet {
    // [stream][0 = read end, 1 = write end] for stdin, stdout, stderr.
    std::array<std::array<int, 2>, 3> fds{{{-1, -1}, {-1, -1}, {-1, -1}}};
    PipeSet() = default;
    PipeSet(const PipeSet&) = delete;
    PipeSet& operator=(const PipeSet&) = delete;
    ~PipeSet() {
        for (auto& pair : fds)
            for (int& fd : pair) close_fd(fd);
    }
};

// Moves a descriptor above the standard three, keeping it close-on-exec, so
// that the child's dup2 onto 0, 1 and 2 never overwrites a pipe end that is
// still to be duplicated (possible when the harness itself runs with a
// standard stream closed).
int above_standard_fds(int fd) {
    if (fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return moved;
}

// The environment block for the child: the harness's own variables with the
// overridden names left out, then the overrides. The harness's environment
// itself is never changed.
std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::vector<std::string> block;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        const std::string_view name = text.substr(0, text.find('='));
        bool overridden = false;
        for (const auto& [key, value] : overrides) overridden = overridden || key == name;
        if (!overridden) block.emplace_back(text);
    }
    for (const auto& [key, value] : overrides) block.push_back(key + "=" + value);
    return block;
}

std::vector<char*> pointer_array(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// A tool that exits before reading its input must give the harness EPIPE
// on write, not kill it; and with SIGCHLD ignored (an inherited state) the
// kernel would reap each child at once, so neither its status nor its id
// would stay ours. Done once for the whole process (the harness program does
// it at start-up already, test programs rely on this).
void settle_signals_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        ::signal(SIGPIPE, SIG_IGN);
        ::signal(SIGCHLD, SIG_DFL);
    });
}

// Holds off thread cancellation while an id is ours but not yet (or no
// longer) known to the interrupt cleanup: a case thread cancelled there would
// leave a tool nobody ends or reaps. Both wait and read are cancellation
// points.
class NoCancellation {
public:
    NoCancellation() { ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous_); }
    NoCancellation(const NoCancellation&) = delete;
    NoCancellation& operator=(const NoCancellation&) = delete;
    ~NoCancellation() { ::pthread_setcancelstate(previous_, nullptr); }

private:
    int previous_ = PTHREAD_CANCEL_ENABLE;
};

enum class ChildState {
    running,
    ended,     // ended, unreaped: its id stays ours
    not_ours,  // no child of ours by that id (reaped already, by someone else)
};

// Looks at the process without reaping it.
ChildState child_state(pid_t pid, bool block) {
    siginfo_t info{};
    const int flags = WEXITED | WNOWAIT | (block ? 0 : WNOHANG);
    for (;;) {
        info.si_pid = 0;
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, flags) == 0)
            return info.si_pid == pid ? ChildState::ended : ChildState::running;
        if (errno != EINTR) return ChildState::not_ours;
    }
}

bool has_ended(pid_t pid, bool block) { return child_state(pid, block) != ChildState::running; }

// Ends the process and everything left in its group, only while the process
// is ours and unreaped: then its id (and so its group's) cannot name another
// process. An id that is no longer ours is never signalled.
void kill_group(pid_t pid) {
    if (child_state(pid, false) == ChildState::not_ours) return;
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
}

// Pipe reads go through the heap: workers keep the platform's default stack,
// which a tight `ulimit -s` makes small.
constexpr std::size_t read_chunk = 64 * 1024;

// Reads exactly the bytes the pipe holds now, never waiting for more.
harness::Result<void> take_buffered(int fd, std::string& sink, std::string_view what) {
    int available = 0;
    if (::ioctl(fd, FIONREAD, &available) != 0) return std::unexpected(call_error(errno, what));
    const std::size_t start = sink.size();
    std::size_t taken = 0;
    sink.resize(start + static_cast<std::size_t>(available));
    while (start + taken < sink.size()) {
        const ssize_t n = ::read(fd, sink.data() + start + taken, sink.size() - start - taken);
        if (n < 0) {
            if (errno == EINTR) continue;
            sink.resize(start + taken);
            return std::unexpected(call_error(errno, what));
        }
        if (n == 0) break;
        taken += static_cast<std::size_t>(n);
    }
    sink.resize(start + taken);
    return {};
}

}  // namespace

harness::Result<ChildProcess> ChildProcess::spawn(const ProcessSpec& spec) {
    settle_signals_once();
    const std::string program = spec.program.string();

    // Every end is close-on-exec from birth: another worker spawning at the
    // same moment must not inherit our pipes, or our reader would never see
    // end of file while that other child lives.
    PipeSet pipes;
    for (auto& pair : pipes.fds) {
        int made[2] = {-1, -1};
        const auto opened = open_cloexec_pipe(made);
        if (!opened) return std::unexpected(call_error(opened.error().code, opened.error().call, program));
        pair = {made[0], made[1]};
        for (int& fd : pair) {
            fd = above_standard_fds(fd);
            if (fd < 0) return std::unexpected(call_error(errno, "fcntl", program));
        }
    }

    std::vector<std::string> argv_strings;
    argv_strings.reserve(spec.args.size() + 1);
    argv_strings.push_back(program);
    argv_strings.insert(argv_strings.end(), spec.args.begin(), spec.args.end());
    std::vector<char*> argv = pointer_array(argv_strings);
    std::vector<std::string> env_strings = child_environment(spec.env_overrides);
    std::vector<char*> envp = pointer_array(env_strings);

    pid_t pid = -1;
    ChildProcess child;
    {
        // Started and registered as one step for the interrupt cleanup.
        const NoCancellation not_here;
        const auto gate = harness::live_creation_gate();
        const auto started = start_child({.program = program.c_str(),
                                          .argv = argv.data(),
                                          .envp = envp.data(),
                                          .standard_fds = {pipes.fds[0][0], pipes.fds[1][1], pipes.fds[2][1]}});
        if (!started)
            return std::unexpected(call_error(started.error().code, started.error().call, program));
        pid = *started;
        child.pid_ = pid;
        child.registration_ = harness::register_live(harness::LiveKind::process, [pid] {
            kill_group(pid);
            has_ended(pid, true);
        });
    }
    child.exit_fd_ = open_exit_fd(pid);
    child.stdin_fd_ = std::exchange(pipes.fds[0][1], -1);
    child.stdout_fd_ = std::exchange(pipes.fds[1][0], -1);
    child.stderr_fd_ = std::exchange(pipes.fds[2][0], -1);
    // The child's ends close with `pipes`, so end of file arrives when the child exits.
    return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      stdin_fd_(std::exchange(other.stdin_fd_, -1)),
      stdout_fd_(std::exchange(other.stdout_fd_, -1)),
      stderr_fd_(std::exchange(other.stderr_fd_, -1)),
      exit_fd_(std::exchange(other.exit_fd_, -1)),
      waited_(std::exchange(other.waited_, true)),
      registration_(std::move(other.registration_)) {}

ChildProcess::~ChildProcess() {
    close_pipes();
    if (pid_ > 0 && !waited_) {
        // Only an error path (or a thread unwinding) gets here without a
        // wait: nobody wants the tool's result any more, so it is ended, not
        // waited for (a tool stuck on a lock would hold the worker for as long
        // as it waits).
        const NoCancellation not_here;
        registration_.retire([this] {
            kill_group(pid_);
            while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
        });
    }
}

void ChildProcess::close_pipes() {
    close_fd(stdin_fd_);
    close_fd(stdout_fd_);
    close_fd(stderr_fd_);
    close_fd(exit_fd_);
}

harness::Result<InputDelivery> ChildProcess::write_stdin(std::string_view bytes) {
    if (stdin_fd_ < 0) return std::unexpected(call_error(EBADF, "write to standard input"));
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(stdin_fd_, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            // The child need not read its input; what it did instead is for
            // the caller's checks to judge.
            if (errno == EPIPE) return InputDelivery::reader_gone;
            return std::unexpected(call_error(errno, "write to standard input"));
        }
        written += static_cast<std::size_t>(n);
    }
    return InputDelivery::complete;
}

int ChildProcess::pid() const { return pid_; }

void ChildProcess::close_stdin() { close_fd(stdin_fd_); }

harness::Result<CollectedOutput> ChildProcess::read_to_end() {
    CollectedOutput output;
    int* fds[2] = {&stdout_fd_, &stderr_fd_};
    std::string* sinks[2] = {&output.stdout_bytes, &output.stderr_bytes};
    constexpr const char* what[2] = {"read standard output", "read standard error"};
    // Without an exit descriptor (no pidfd) the loop looks at the process
    // whenever poll returns, at the latest after this long: soon at first (a
    // tool that has exited while something it started holds the pipes), less
    // often the longer it runs.
    constexpr int first_exit_check_ms = 1;
    constexpr int exit_check_ms = 50;
    int next_check_ms = first_exit_check_ms;
    const std::unique_ptr<char[]> buffer(new char[read_chunk]);
    bool ended = false;
    while ((stdout_fd_ >= 0 || stderr_fd_ >= 0) && !ended) {
        // A closed stream stays in the set with fd -1, which poll skips.
        pollfd polled[3] = {{stdout_fd_, POLLIN, 0}, {stderr_fd_, POLLIN, 0}, {exit_fd_, POLLIN, 0}};
        const int ready = ::poll(polled, 3, exit_fd_ >= 0 ? -1 : next_check_ms);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(call_error(errno, "poll"));
        }
        if (ready == 0) next_check_ms = std::min(next_check_ms * 2, exit_check_ms);
        for (int i = 0; i < 2; ++i) {
            if (*fds[i] < 0 || polled[i].revents == 0) continue;
            const ssize_t n = ::read(*fds[i], buffer.get(), read_chunk);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                return std::unexpected(call_error(errno, what[i]));
            }
            if (n == 0) {
                close_fd(*fds[i]);
            } else {
                sinks[i]->append(buffer.get(), static_cast<std::size_t>(n));
            }
        }
        ended = exit_fd_ >= 0 ? polled[2].revents != 0 : has_ended(pid_, false);
    }
    // The process has ended: everything it wrote is in the pipes now. Whoever
    // still holds their write ends (a background descendant) is no reason to
    // wait; take what is there and stop.
    for (int i = 0; i < 2; ++i) {
        if (*fds[i] < 0) continue;
        if (auto taken = take_buffered(*fds[i], *sinks[i], what[i]); !taken) return std::unexpected(taken.error());
        close_fd(*fds[i]);
    }
    return output;
}

harness::Result<int> ChildProcess::wait() {
    if (pid_ <= 0 || waited_) return std::unexpected(call_error(ECHILD, "waitpid"));
    // Wait for the end without reaping, then reap while unregistering, so the
    // interrupt cleanup never signals an id that may already name another
    // process. What the tool left running in its group goes with it.
    if (child_state(pid_, true) == ChildState::not_ours) {
        // Someone else reaped it: its id is not ours to signal or wait for.
        registration_.retire([] {});
        waited_ = true;
        close_fd(exit_fd_);
        return std::unexpected(call_error(ECHILD, "waitpid"));
    }
    int status = 0;
    int wait_errno = 0;
    const NoCancellation not_here;
    registration_.retire([&] {
        kill_group(pid_);
        while (::waitpid(pid_, &status, 0) < 0) {
            if (errno != EINTR) {
                wait_errno = errno;
                break;
            }
        }
    });
    waited_ = true;
    close_fd(exit_fd_);
    if (wait_errno != 0) return std::unexpected(call_error(wait_errno, "waitpid"));
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // The shell's convention: death by signal N reads as 128 + N, never 0.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return std::unexpected(call_error(ECHILD, "waitpid"));
}

}  // namespace driver
