#include "harness/engine/case_execution.hpp"

#include <cxxabi.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

#include <fmt/format.h>

#include "harness/core/failure.hpp"
#include "harness/report/formatter.hpp"
#include "harness/engine/abort_flush.hpp"
#include "harness/engine/capture.hpp"
#include "harness/engine/case_thread.hpp"
#include "harness/engine/failure_report.hpp"
#include "harness/engine/forced_unwind.hpp"

namespace harness::engine {

namespace {

std::string where_defined(const CaseDescriptor& descriptor) {
    return fmt::format("{}:{}:{}", descriptor.source_path, descriptor.start_line, descriptor.start_col);
}

std::string type_name(const std::type_info* type) {
    if (type == nullptr) return "unknown type";
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && demangled ? demangled.get() : type->name();
}

// An exception that is not a harness failure has no check location; the
// case's own position stands in for it.
FailureRecord at_case(const CaseDescriptor& descriptor, std::string message) {
    return FailureRecord{std::move(message), std::string(descriptor.source_path), descriptor.start_line,
                         descriptor.start_col};
}

// Calls the case; on a failure writes its report and returns the message.
// The C++ runtime hands a thread's forced unwinding to its handler as a null
// reference, which the sanitizer's null check would take for a fault. (The
// GNU spelling: clang knows no gnu:: form of this attribute.)
__attribute__((no_sanitize("null"))) std::optional<std::string> call_case(const CaseDescriptor& descriptor) {
    try {
        descriptor.function();
        take_failure_site();
        return std::nullopt;
    } catch (Failure& failure) {
        // The message moves on into the report; only a case that expects a
        // particular text needs its own copy (tool output in a message can
        // be large).
        std::string raised =
            descriptor.expected_failure.mode == ExpectedFailure::Mode::with_text ? failure.message : std::string();
        report_failure(FailureRecord::at(std::move(failure.message), failure.location), take_failure_site());
        return raised;
    } catch (const std::exception& error) {
        std::string message = fmt::format("case threw {}: {}", type_name(&typeid(error)), error.what());
        report_failure(at_case(descriptor, message));
        return message;
    } catch (ForcedUnwind&) {
        // Thread exit and cancellation cannot be stopped; execute_case
        // reports them on their way out.
        throw;
    } catch (...) {
        std::string message =
            fmt::format("case threw an exception of type {}", type_name(abi::__cxa_current_exception_type()));
        report_failure(at_case(descriptor, message));
        return message;
    }
}

}  // namespace

report::Outcome classify(const CaseDescriptor& descriptor, const std::optional<std::string>& raised,
                 std::optional<report::Duration> elapsed, const std::optional<TimeOptions>& time_options) {
    const ExpectedFailure& expected = descriptor.expected_failure;
    report::Outcome outcome = report::Outcome::ok();
    switch (expected.mode) {
        case ExpectedFailure::Mode::none:
            if (raised) outcome = report::Outcome::failed();
            break;
        case ExpectedFailure::Mode::any:
            if (!raised)
                outcome = report::Outcome::failed_with(
                    fmt::format("case did not fail as expected (defined at {})", where_defined(descriptor)));
            break;
        case ExpectedFailure::Mode::with_text:
            if (!raised) {
                outcome = report::Outcome::failed_with(
                    fmt::format("case did not fail as expected (defined at {})", where_defined(descriptor)));
            } else if (raised->find(expected.text) == std::string::npos) {
                outcome = report::Outcome::failed_with(fmt::format(
                    "failure message did not contain the expected text (case defined at {})\n"
                    "      message: `{}`\n expected text: `{}`",
                    where_defined(descriptor), *raised, expected.text));
            }
            break;
    }
    if (outcome.kind == report::Outcome::Kind::ok && time_options && time_options->error_on_excess && elapsed &&
        *elapsed >= report::threshold_for(*time_options, descriptor.kind).critical)
        outcome = report::Outcome::time_limit_failed();
    return outcome;
}

// No null check: see call_case.
__attribute__((no_sanitize("null"))) Completion execute_case(std::size_t index, const CaseDescriptor& descriptor,
                                                             const ExecutionSettings& settings,
                                                             const ThreadEndHandler& thread_ends) {
    const CrashNote crash_note(descriptor.name);
    std::optional<CaptureScope> capture;
    if (settings.capture) capture.emplace();
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> started;
    if (settings.time_options) started = Clock::now();
    const auto elapsed_now = [&]() -> std::optional<report::Duration> {
        if (!started) return std::nullopt;
        return std::chrono::duration_cast<report::Duration>(Clock::now() - *started);
    };

    std::optional<std::string> raised;
    try {
        raised = call_case(descriptor);
        act_on_pending_cancellation();
    } catch (ForcedUnwind&) {
        // pthread_exit or cancellation: the thread's end cannot be stopped,
        // only reported, or the run would wait for this case for ever.
        take_failure_site();
        std::string output = capture ? capture->finish() : std::string();
        thread_ends(Completion{index, report::Outcome::failed_with(std::string(thread_ended_note)), elapsed_now(),
                               std::move(output)});
        throw;
    }

    const std::optional<report::Duration> elapsed = elapsed_now();
    std::string output = capture ? capture->finish() : std::string();
    return Completion{index, classify(descriptor, raised, elapsed, settings.time_options), elapsed,
                      std::move(output)};
}

}  // namespace harness::engine
