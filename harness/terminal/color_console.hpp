#pragma once
// The platform console's own colour mechanism, used when no terminal
// description applies (the Windows console's text attributes).

#include <memory>

#include "harness/terminal/color.hpp"

namespace harness::terminal {

// A terminal object for standard output driven through the console API, or
// nullptr where the platform has none (every POSIX system).
std::unique_ptr<Terminal> open_console_terminal();

}  // namespace harness::terminal
