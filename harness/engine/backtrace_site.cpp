#include "harness/engine/backtrace.hpp"

namespace harness::engine {

namespace {

thread_local std::optional<Frames> failure_site;

}  // namespace

void note_failure_site() {
    if (!backtraces_enabled()) return;
    // Starts in raise_failure, right above the check that failed.
    failure_site = capture_frames_from(__builtin_return_address(0));
}

std::optional<Frames> take_failure_site() {
    std::optional<Frames> frames = std::move(failure_site);
    failure_site.reset();
    return frames;
}

}  // namespace harness::engine
