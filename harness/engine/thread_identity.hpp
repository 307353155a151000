#pragma once
// Who the calling thread is, as failure reports name it.

#include <string>
#include <string_view>

namespace harness::engine {

// Names the calling thread after its case. The OS name is cut to the
// platform's limit (15 bytes on Linux, on a character boundary); the full
// name is kept for failure reports.
void name_current_thread(std::string_view case_name);

// The full name given by name_current_thread; otherwise "main" on the
// process's main thread and "<unnamed>" on any other thread.
std::string current_thread_name();

// The operating system's numeric id of the calling thread.
long current_os_thread_id();

}  // namespace harness::engine
