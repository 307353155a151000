/*
 * Turns a failure into report text and hands it to the capture layer in one piece, so a captured
 * report lands behind what the case has already printed. On std::terminate no unwinding will
 * deliver that buffer, so the installed handler stops capturing, writes the thread's bytes
 * straight to the descriptor and passes control to the handler it replaced.
 */
#include "harness/engine/failure_report.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <exception>
#include <mutex>

#include <fmt/format.h>

#include "harness/core/failure.hpp"
#include "harness/core/native_text.hpp"
#include "harness/engine/capture.hpp"
#include "harness/engine/thread_identity.hpp"

namespace harness::engine {

namespace {

std::atomic<bool> hint_written{false};

std::terminate_handler previous_terminate = nullptr;

[[noreturn]] void flush_capture_then_terminate() {
    write_all_to_stdout(stop_capture_and_take_current());
    if (previous_terminate != nullptr) previous_terminate();
    // Reached without a previous handler, or if that one returns; a terminate handler must not.
    std::abort();
}

}  // namespace

void write_all_to_stdout(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        // The process is going down; there is nobody left to tell.
        if (written <= 0) return;
        // A write may take fewer bytes than offered: 4 of 10 leaves 6 for the next round.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

FailureRecord FailureRecord::at(std::string message, const std::source_location& location) {
    // The compiler writes the project-relative path with '/'; reports show it
    // in the platform's form, like the case descriptors' source paths.
    return FailureRecord{std::move(message), native_separators(location.file_name()),
                         static_cast<unsigned>(location.line()), static_cast<unsigned>(location.column())};
}

std::string failure_header_text(std::string_view thread_name, long thread_id, FailureRecord failure) {
    std::string text = std::move(failure.message);
    prepend(text, fmt::format("\nthread '{}' ({}) panicked at {}:{}:{}:\n", thread_name, thread_id, failure.path,
                              failure.line, failure.column));
    text += '\n';
    return text;
}

void report_failure(FailureRecord failure, const std::optional<Frames>& frames) {
    std::string text = failure_header_text(current_thread_name(), current_os_thread_id(), std::move(failure));
    if (backtraces_enabled()) {
        // The return address is taken in this frame, so it points into the caller of
        // report_failure.
        text += format_backtrace(frames ? *frames : capture_frames_from(__builtin_return_address(0)));
    } else if (!hint_written.exchange(true)) {
        // The exchange gives false to one caller only, so failures on several threads at once
        // still print one hint.
        text += backtrace_hint;
    }
    write_case_error_text(std::move(text));
}

void raise_runner_failure(std::string message, std::source_location location) {
    throw RunnerFailure{FailureRecord::at(std::move(message), location)};
}

void install_terminate_flush() {
    static std::once_flag once;
    std::call_once(once, [] { previous_terminate = std::set_terminate(flush_capture_then_terminate); });
}

}  // namespace harness::engine
