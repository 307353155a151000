#pragma once
// Pipes whose ends no other child start can inherit, on systems with or
// without pipe2. Used by the generic child start and process files.

#include <expected>

#include "driver/child_start.hpp"

namespace driver {

// Makes a pipe with both ends close-on-exec before any child start can see
// them: atomically with pipe2 where the C library has it, else by pipe and
// fcntl while no child start is under way (start_child waits for that).
// The error names the call that failed ("pipe2", "pipe" or "fcntl").
std::expected<void, ChildStartError> open_cloexec_pipe(int (&fds)[2]);

}  // namespace driver
