#pragma once
// The failure forms every check raises. A failure is a non-local exit (an
// exception of type Failure) that carries the finished message and the source
// location of the check. Use the HC_* macros of check.hpp: they capture the
// location where the check begins and build messages only when a check fails.

#include <fmt/format.h>

#include <concepts>
#include <iterator>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

#include "harness/core/error.hpp"

namespace harness {

// Deliberately not derived from std::exception, so that no generic handler
// in case code can swallow a failed check by accident.
struct Failure {
    std::string message;  // may span several lines; no final line feed
    std::source_location location;
};

// Fixed texts of the forms that carry no text of their own.
inline constexpr std::string_view setup_step_failed_text =
    "a setup step returned an error where success was required";
inline constexpr std::string_view missing_value_text = "a required value was absent";

// Room kept free around a formatted message, so that the texts framing it on
// its way to the report (the equality form's words, the report header, the
// hint) are put in place inside the same buffer: a message that shows
// megabytes of tool output is then never copied again.
inline constexpr std::size_t message_frame_room = 1024;

// A check's message from its {fmt} template and arguments, formatted once
// into a buffer with message_frame_room to spare.
template <typename... Args>
std::string format_message(fmt::format_string<Args...> format, Args&&... args) {
    // The template was checked at compile time by the parameter's type.
    const fmt::string_view pattern = format;
    std::string text;
    text.reserve(fmt::formatted_size(fmt::runtime(pattern), args...) + message_frame_room);
    fmt::vformat_to(std::back_inserter(text), pattern, fmt::make_format_args(args...));
    return text;
}

// Puts `prefix` in front of `text` in place (no new buffer while the room
// lasts).
void prepend(std::string& text, std::string_view prefix);

// "assertion `left == right` failed[: message]\n  left: L\n right: R"
std::string equality_message(std::string_view left, std::string_view right, std::string message = {},
                             bool has_message = false);

[[noreturn]] void raise_failure(std::string message, std::source_location location);

// Called on the failing thread just before a failure is thrown, while the
// check's frames are still on the stack (the runner takes its backtraces
// there). Null: nothing is called.
using FailureObserver = void (*)();
void set_failure_observer(FailureObserver observer) noexcept;

// Each form; `location` is where the check begins.
template <std::integral L, std::integral R>
[[noreturn]] void fail_equality(L left, R right, std::source_location location) {
    raise_failure(equality_message(std::to_string(left), std::to_string(right)), location);
}
template <std::integral L, std::integral R>
[[noreturn]] void fail_equality(L left, R right, std::string message, std::source_location location) {
    raise_failure(equality_message(std::to_string(left), std::to_string(right), std::move(message), true), location);
}
[[noreturn]] void fail_truth(std::string_view expression, std::source_location location);
[[noreturn]] void fail_setup_step(const Error& error, std::source_location location);
[[noreturn]] void fail_setup_step(std::string_view context, const Error& error, std::source_location location);
[[noreturn]] void fail_missing_value(std::source_location location);

}  // namespace harness
