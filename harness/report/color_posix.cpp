#include "harness/report/color_console.hpp"

namespace harness {

// POSIX terminals are reached through terminfo alone; without a description
// the report is written plainly.
std::unique_ptr<Terminal> open_console_terminal() { return nullptr; }

}  // namespace harness
