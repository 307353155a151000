#include "harness/engine/backtrace.hpp"

#include <memory>
#include <utility>

namespace harness::engine {

namespace {

// A plain pointer, not a thread_local object with a destructor: MinGW's
// emulated thread-local storage can free a thread's storage before such
// destructors run, and the heap is then corrupted at thread exit. The frames
// are always taken (and freed) by the case that noted them.
thread_local Frames* failure_site = nullptr;

}  // namespace

void note_failure_site() {
    if (!backtraces_enabled()) return;
    // Starts in raise_failure, right above the check that failed.
    std::unique_ptr<Frames> previous(std::exchange(failure_site, nullptr));
    failure_site = new Frames(capture_frames_from(__builtin_return_address(0)));
}

std::optional<Frames> take_failure_site() {
    const std::unique_ptr<Frames> frames(std::exchange(failure_site, nullptr));
    if (!frames) return std::nullopt;
    return std::move(*frames);
}

}  // namespace harness::engine
