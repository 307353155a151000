#include "harness/terminal/color_console.hpp"

#include <unistd.h>

namespace harness::terminal {

// POSIX terminals are reached through terminfo alone; without a description
// the report is written plainly.
std::unique_ptr<Terminal> open_console_terminal() { return nullptr; }

bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

}  // namespace harness::terminal
