#include "harness/engine/abort_flush.hpp"

#include <io.h>

#include <csignal>
#include <mutex>
#include <string_view>

#include "harness/engine/capture.hpp"

namespace harness::engine {

namespace {

// The C runtime puts the default action back before it calls the handler;
// when the handler returns, abort() ends the process.
void flush_capture_on_abort(int) {
    std::string_view bytes = stop_capture_in_signal_handler();
    while (!bytes.empty()) {
        const int written = ::_write(1, bytes.data(), static_cast<unsigned>(bytes.size()));
        if (written <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

void install_abort_flush() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGABRT, flush_capture_on_abort); });
}

// Structured exceptions are not signals; a crash ends the process through
// the system's own error reporting.
void install_crash_flush() {}

CrashNote::CrashNote(std::string_view) {}

CrashNote::~CrashNote() = default;

}  // namespace harness::engine
