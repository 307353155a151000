#include "tool/crash_point.hpp"

#include <windows.h>

#include <cstdlib>

namespace vesk {

// The exit status of a process ended from outside (as taskkill /F gives it).
constexpr UINT killed_status = 1;

void crash_point(std::string_view point) {
    static const char* const requested = std::getenv("VESK_CRASH_AT");
    // TerminateProcess, like SIGKILL, runs no handler and flushes nothing.
    if (requested != nullptr && point == requested) ::TerminateProcess(::GetCurrentProcess(), killed_status);
}

}  // namespace vesk
