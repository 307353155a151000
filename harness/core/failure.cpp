/*
 * Puts together failure messages and throws them. Every fail_ function here words its message and
 * hands it to raise_failure, the single place that calls the observer and throws. The observer
 * pointer is the only shared state.
 */
#include "harness/core/failure.hpp"

#include <atomic>
#include <utility>

namespace harness {

// If the buffer must grow, the new one gets message_frame_room on top: a 10-byte prefix on 50
// bytes reserves 1084, so later prefixes can go in place.
void prepend(std::string& text, std::string_view prefix) {
    if (text.capacity() >= text.size() + prefix.size()) {
        text.insert(0, prefix);
        return;
    }
    std::string framed;
    framed.reserve(prefix.size() + text.size() + message_frame_room);
    framed += prefix;
    framed += text;
    text = std::move(framed);
}

// has_message separates an absent message from an empty one, which still gets the colon. Both
// labels are eight characters wide, so the values line up.
std::string equality_message(std::string_view left, std::string_view right, std::string message,
                             bool has_message) {
    std::string text = std::move(message);
    prepend(text, has_message ? "assertion `left == right` failed: " : "assertion `left == right` failed");
    text += "\n  left: ";
    text += left;
    text += "\n right: ";
    text += right;
    return text;
}

namespace {
std::atomic<FailureObserver> failure_observer{nullptr};
}  // namespace

void set_failure_observer(FailureObserver observer) noexcept {
    // Release here pairs with the acquire in raise_failure: whatever the installing thread wrote
    // before this call is visible to the observer.
    failure_observer.store(observer, std::memory_order_release);
}

void raise_failure(std::string message, std::source_location location) {
    // Loaded once into a local, so the pointer tested is the one called even if another thread
    // replaces it meanwhile.
    if (FailureObserver observer = failure_observer.load(std::memory_order_acquire)) observer();
    throw Failure{std::move(message), location};
}

void fail_truth(std::string_view expression, std::source_location location) {
    raise_failure("assertion failed: " + std::string(expression), location);
}

void fail_setup_step(const Error& error, std::source_location location) {
    raise_failure(std::string(setup_step_failed_text) + ": " + error.describe(), location);
}

void fail_setup_step(std::string_view context, const Error& error, std::source_location location) {
    raise_failure(std::string(context) + ": " + error.describe(), location);
}

void fail_missing_value(std::source_location location) {
    raise_failure(std::string(missing_value_text), location);
}

}  // namespace harness
