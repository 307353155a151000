#pragma once
// A child process with three pipes: start by absolute path with environment
// overrides on the child only, write and close standard input, drain standard
// output and standard error together, wait for the exit code.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness/core/error.hpp"

namespace driver {

struct ProcessSpec {
    std::filesystem::path program;  // absolute
    std::vector<std::string> args;  // after the program name
    // Added to or replacing variables of the harness's own environment.
    std::vector<std::pair<std::string, std::string>> env_overrides;
};

struct CollectedOutput {
    std::string stdout_bytes;
    std::string stderr_bytes;
};

// A started process. Move-only; the destructor closes any pipe still open and
// reaps the child if it was never waited for.
class ChildProcess {
public:
    // Starts the program; no other child inherits a pipe end (close-on-exec
    // on POSIX, an explicit inheritance list on Windows), SIGPIPE is set back
    // to default in a POSIX child. Errors name the failing call.
    static harness::Result<ChildProcess> spawn(const ProcessSpec& spec);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    bool has_stdin() const;
    // Writes all bytes to standard input (EPIPE is an error, not a signal).
    harness::Result<void> write_stdin(std::string_view bytes);
    void close_stdin();
    // Reads standard output and standard error to their ends with one poll loop.
    harness::Result<CollectedOutput> read_to_end();
    // Waits for exit. A normal exit gives its status; death by signal N gives
    // 128 + N. On Windows the exit code as a signed 32-bit value (a crash's
    // exception code, such as 0xC0000005, is negative).
    harness::Result<int> wait();

private:
    ChildProcess() = default;
#ifdef _WIN32
    // HANDLEs, kept as void* so this header needs no <windows.h>.
    void* process_ = nullptr;
    void* stdin_pipe_ = nullptr;
    void* stdout_pipe_ = nullptr;
    void* stderr_pipe_ = nullptr;
#else
    int pid_ = -1;
    int stdin_fd_ = -1;
    int stdout_fd_ = -1;
    int stderr_fd_ = -1;
#endif
    bool waited_ = false;
};

#ifndef _WIN32
inline bool ChildProcess::has_stdin() const { return stdin_fd_ >= 0; }
#endif

}  // namespace driver
