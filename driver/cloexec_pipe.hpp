#pragma once
// The parts of making and watching a child process that differ between
// systems, defined by each system's child start file (child_start_linux.cpp,
// child_start_posix.cpp) for the one POSIX process file (process_posix.cpp).

#include <sys/types.h>

#include <expected>

#include "driver/child_start.hpp"

namespace driver {

// Makes a pipe with both ends close-on-exec before any child start can see
// them: atomically with pipe2 where the C library has it, else by pipe and
// fcntl while no child start is under way (start_child waits for that).
// The error names the call that failed ("pipe2", "pipe" or "fcntl").
std::expected<void, ChildStartError> open_cloexec_pipe(int (&fds)[2]);

// A close-on-exec descriptor that becomes readable when the child `pid` ends,
// so one poll can wait for output and for the end at once; -1 where the
// system has none (a pidfd on Linux; none elsewhere).
int open_exit_fd(pid_t pid);

}  // namespace driver
