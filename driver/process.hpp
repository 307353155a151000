#pragma once
// A child process with three pipes: start by absolute path with environment
// overrides on the child only, write and close standard input, drain standard
// output and standard error together, wait for the exit code. A started
// process is registered with the interrupt cleanup until it is reaped.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness/core/error.hpp"
#include "harness/core/live_registry.hpp"

namespace driver {

struct ProcessSpec {
    std::filesystem::path program;  // absolute
    std::vector<std::string> args;  // after the program name
    // Added to or replacing variables of the harness's own environment.
    std::vector<std::pair<std::string, std::string>> env_overrides;
};

// How a write to the child's standard input ended.
enum class InputDelivery {
    complete,     // every byte is in the pipe
    reader_gone,  // the child closed its input (or ended) before taking it all
};

struct CollectedOutput {
    std::string stdout_bytes;
    std::string stderr_bytes;
};

// A started process. Move-only; the destructor closes any pipe still open
// and, if the child was never waited for, ends its process group and reaps it.
class ChildProcess {
public:
    // Starts the program; no other child inherits a pipe end (close-on-exec
    // on POSIX, an explicit inheritance list on Windows). On POSIX the child
    // gets a process group of its own, SIGPIPE and SIGXFSZ (and the harness's
    // handled signals) back at default and an empty signal mask; on Windows it runs in a job object of its own. Errors name
    // the failing call.
    static harness::Result<ChildProcess> spawn(const ProcessSpec& spec);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // The system's id of the process, for signalling it from outside.
    int pid() const;
    bool has_stdin() const;
    // Writes all bytes to standard input. A child that stops reading is no
    // error (reader_gone: the rest is dropped); other write errors are.
    harness::Result<InputDelivery> write_stdin(std::string_view bytes);
    void close_stdin();
    // Reads standard output and standard error with one poll loop until both
    // reach end of file or the process has ended; then takes what is already
    // in the pipes and closes them, so a descendant that keeps them open
    // cannot hold the caller.
    harness::Result<CollectedOutput> read_to_end();
    // Waits for exit, then ends whatever is left of the child's process group
    // (its job on Windows) and reaps the child. A normal exit gives its
    // status; death by signal N gives 128 + N. On Windows the exit code as a
    // signed 32-bit value (a crash's exception code, such as 0xC0000005, is
    // negative).
    harness::Result<int> wait();

private:
    ChildProcess() = default;
    void close_pipes();
#ifdef _WIN32
    // HANDLEs, kept as void* so this header needs no <windows.h>.
    void* process_ = nullptr;
    void* job_ = nullptr;
    void* stdin_pipe_ = nullptr;
    void* stdout_pipe_ = nullptr;
    void* stderr_pipe_ = nullptr;
#else
    int pid_ = -1;
    int stdin_fd_ = -1;
    int stdout_fd_ = -1;
    int stderr_fd_ = -1;
    int exit_fd_ = -1;  // readable once the process has ended; -1 where the system has none
#endif
    bool waited_ = false;
    harness::LiveRegistration registration_;
};

#ifndef _WIN32
inline bool ChildProcess::has_stdin() const { return stdin_fd_ >= 0; }
#endif

}  // namespace driver
