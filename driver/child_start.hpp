#pragma once
// Starting a program as a child process. On Linux at the cost of little more
// than the exec itself (child_start_linux.cpp): glibc's posix_spawn spends
// about half of a start walking every signal in the child (two system calls
// each) and mapping a stack for it, and the harness needs none of that.
// Elsewhere through posix_spawn (child_start_posix.cpp).

#include <sys/types.h>

#include <array>
#include <expected>
#include <string_view>

namespace driver {

struct ChildStartSpec {
    const char* program;
    char* const* argv;
    char* const* envp;
    // Become the child's 0, 1 and 2. Each must lie above 2 and be
    // close-on-exec, so that only the three copies reach the program.
    std::array<int, 3> standard_fds;
};

struct ChildStartError {
    int code;               // the errno value
    std::string_view call;  // the system call that failed
};

// Starts `spec.program` in a process group of its own, with SIGPIPE at its
// default action and no signal blocked; every other disposition is the
// harness's (handlers are reset by the exec). Returns once the program is
// running, or when the start failed: then the child, if one was made, has
// been reaped. Safe with other threads running: the child shares the
// harness's memory only until its exec, touches nothing in it but its own
// stack, and reports a failed step through a close-on-exec pipe.
std::expected<pid_t, ChildStartError> start_child(const ChildStartSpec& spec);

}  // namespace driver
