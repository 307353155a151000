#include "harness/engine/interrupt_watch.hpp"

#include <windows.h>

#include <atomic>
#include <mutex>

#include "harness/core/live_registry.hpp"

namespace harness::engine {

namespace {

// The status a console program ends with when Ctrl+C ends it
// (STATUS_CONTROL_C_EXIT), so the shell sees the usual interrupted status.
constexpr UINT interrupted_status = 0xC000013A;

// Windows runs console control handlers on a thread of their own, not inside
// an interrupted thread, so the cleanup can take locks and wait here.
BOOL WINAPI on_console_control(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: {
            // Each event gets a thread of its own: a second one during the
            // clean-up ends the process at once.
            static std::atomic<bool> cleaning{false};
            if (!cleaning.exchange(true)) end_everything_live();
            // Like death by a signal: no destructors, no flushing, while the
            // workers are still running.
            ::TerminateProcess(::GetCurrentProcess(), interrupted_status);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

}  // namespace

void start_interrupt_watch() {
    static std::once_flag once;
    // If the handler cannot be added, the interrupt keeps its default action.
    std::call_once(once, [] { ::SetConsoleCtrlHandler(on_console_control, TRUE); });
}

}  // namespace harness::engine
