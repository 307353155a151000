#include "subprocess.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace engine_test {

namespace {

// A temporary file that is removed again, whatever happens.
class TempFile {
public:
    TempFile() {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir != nullptr ? dir : "/tmp") + "/engine_test_XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) throw std::runtime_error("mkstemp: " + std::string(std::strerror(errno)));
        ::close(fd);
        path_ = pattern;
    }
    ~TempFile() { ::unlink(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return path_; }
    std::string read() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

private:
    std::string path_;
};

bool controlled(std::string_view entry) {
    return entry.starts_with("HARNESS_") || entry.starts_with("DEMO_");
}

}  // namespace

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env, const std::string& stdout_path,
                          StdoutTarget target) {
    TempFile out;
    TempFile err;
    std::vector<std::string> env_entries;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!controlled(*entry)) env_entries.emplace_back(*entry);
    for (const auto& [name, value] : env) env_entries.push_back(name + "=" + value);

    std::vector<std::string> argv_strings{program};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argv_strings) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : env_entries) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string& out_target = stdout_path.empty() ? out.path() : stdout_path;
    int broken[2] = {-1, -1};
    switch (target) {
        case StdoutTarget::captured:
            posix_spawn_file_actions_addopen(&actions, 1, out_target.c_str(), O_WRONLY | O_TRUNC, 0);
            break;
        case StdoutTarget::closed:
            posix_spawn_file_actions_addclose(&actions, 1);
            break;
        case StdoutTarget::broken_pipe:
            if (::pipe2(broken, O_CLOEXEC) != 0) throw std::runtime_error("pipe2: " + std::string(std::strerror(errno)));
            ::close(broken[0]);
            posix_spawn_file_actions_adddup2(&actions, broken[1], 1);
            break;
    }
    posix_spawn_file_actions_addopen(&actions, 2, err.path().c_str(), O_WRONLY | O_TRUNC, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (broken[1] >= 0) ::close(broken[1]);
    if (spawned != 0) throw std::runtime_error("posix_spawn " + program + ": " + std::strerror(spawned));

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid: " + std::string(std::strerror(errno)));
    }
    ProcessResult result;
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.out = out.read();
    result.err = err.read();
    return result;
}

std::string read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string mask(const std::string& text, const std::string& pattern, const std::string& replacement) {
    return std::regex_replace(text, std::regex(pattern), replacement);
}

std::string mask_varying(const std::string& text) {
    std::string masked = mask(text, R"(finished in \d+\.\d\ds)", "finished in X.XXs");
    masked = mask(masked, R"(<\d+\.\d{3}s>)", "<T>");
    masked = mask(masked, R"(\(\d+\) panicked at ([^\n]*?):\d+:\d+:)", "(TID) panicked at $1:L:C:");
    return masked;
}

}  // namespace engine_test
