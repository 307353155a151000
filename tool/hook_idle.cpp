/*
 * Raises the idle sentinel if there is a session perch; the exit status is exit_ok either way.
 */
#include "tool/commands.hpp"
#include "tool/exit_status.hpp"
#include "tool/layout.hpp"
#include "tool/session_perch.hpp"

namespace vesk {

int hook_idle() {
    if (const auto perch = session_perch()) raise_marker_noting(*perch, idle_ready_sentinel);
    return exit_ok;
}

}  // namespace vesk
