#pragma once
// A test-only fault switch. The crash-safety tests stop the tool at each step
// that matters by naming that step in VESK_CRASH_AT; the process then kills
// itself at once, exactly as `kill -9` would, with nothing flushed or undone.

#include <string_view>

namespace vesk {

// Ends the process with SIGKILL when VESK_CRASH_AT equals `point`; otherwise does nothing.
void crash_point(std::string_view point);

}  // namespace vesk
