#include "vesk_process.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <system_error>
#include <tuple>

extern char** environ;

namespace vesk_test {

namespace {

[[noreturn]] void throw_errno(int value, const char* what) { throw std::system_error(value, std::generic_category(), what); }

struct Pipe {
    int read_end = -1;
    int write_end = -1;
};

Pipe make_pipe() {
    int fds[2];
    // Close-on-exec from the start: a child spawned by another thread must not inherit our ends.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw_errno(errno, "pipe2");
    return {fds[0], fds[1]};
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::vector<std::string> child_environment(const EnvOverrides& overrides) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (overrides.find(name) == overrides.end()) entries.push_back(text);
    }
    for (const auto& [name, value] : overrides) {
        if (value) entries.push_back(name + "=" + *value);
    }
    return entries;
}

std::vector<char*> c_strings(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

VeskRun run_vesk(const std::vector<std::string>& args, const std::string& input, const EnvOverrides& env,
                 Streams streams) {
    // A child that exits before reading its input must give EPIPE here, not kill the tests.
    static const bool sigpipe_ignored = [] { return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
    (void)sigpipe_ignored;

    std::vector<std::string> argv_texts{VESK_TEST_EXE};
    argv_texts.insert(argv_texts.end(), args.begin(), args.end());
    auto envp_texts = child_environment(env);
    auto argv = c_strings(argv_texts);
    auto envp = c_strings(envp_texts);

    Pipe in = make_pipe(), out = make_pipe(), err = make_pipe();
    // A broken output has lost its reader before the child starts, so its first write fails.
    if (streams.output == Output::broken) close_fd(out.read_end);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    switch (streams.input) {
    case Input::pipe: posix_spawn_file_actions_adddup2(&actions, in.read_end, STDIN_FILENO); break;
    case Input::closed: posix_spawn_file_actions_addclose(&actions, STDIN_FILENO); break;
    case Input::directory:
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/", O_RDONLY | O_DIRECTORY, 0);
        break;
    }
    if (streams.output == Output::closed) {
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_adddup2(&actions, out.write_end, STDOUT_FILENO);
    }
    posix_spawn_file_actions_adddup2(&actions, err.write_end, STDERR_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t default_signals;
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &default_signals);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close_fd(in.read_end);
    close_fd(out.write_end);
    close_fd(err.write_end);
    if (spawned != 0) {
        close_fd(in.write_end);
        close_fd(out.read_end);
        close_fd(err.read_end);
        throw_errno(spawned, "posix_spawn");
    }

    // Non-blocking, so a long input never stalls the loop while the child waits on its output.
    if (::fcntl(in.write_end, F_SETFL, O_NONBLOCK) != 0) throw_errno(errno, "fcntl");
    VeskRun run;
    bool hung = false;
    std::size_t written = 0;
    if (input.empty() || streams.input != Input::pipe) close_fd(in.write_end);
    if (streams.output == Output::closed) close_fd(out.read_end);
    // One poll loop feeds the input and drains both outputs, so no pipe can block the others.
    while (in.write_end >= 0 || out.read_end >= 0 || err.read_end >= 0) {
        std::array<pollfd, 3> fds{{{in.write_end, POLLOUT, 0}, {out.read_end, POLLIN, 0}, {err.read_end, POLLIN, 0}}};
        const int ready = ::poll(fds.data(), fds.size(), 60'000);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw_errno(errno, "poll");
        }
        if (ready == 0) {
            ::kill(pid, SIGKILL);
            run.err += "[run_vesk: no progress for a minute; the child was killed]";
            close_fd(in.write_end);
            close_fd(out.read_end);
            close_fd(err.read_end);
            hung = true;
            break;
        }
        if (fds[0].revents != 0) {
            const ssize_t n = ::write(in.write_end, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if (n < 0 && errno != EINTR && errno != EAGAIN) close_fd(in.write_end);
            if (written == input.size()) close_fd(in.write_end);
        }
        for (auto [index, fd, sink] : {std::tuple{1, &out.read_end, &run.out}, std::tuple{2, &err.read_end, &run.err}}) {
            if (fds[static_cast<std::size_t>(index)].revents == 0) continue;
            char buffer[8192];
            const ssize_t n = ::read(*fd, buffer, sizeof buffer);
            if (n > 0) sink->append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR) close_fd(*fd);
        }
    }

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw_errno(errno, "waitpid");
    }
    run.code = hung ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

}  // namespace vesk_test
