#include "harness/terminal/color_console.hpp"

namespace harness::terminal {

// POSIX terminals are reached through terminfo alone; without a description
// the report is written plainly.
std::unique_ptr<Terminal> open_console_terminal() { return nullptr; }

}  // namespace harness::terminal
