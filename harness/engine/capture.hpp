#pragma once
// Per-thread output capture. std::cout, std::cerr and std::clog write through
// process-wide forwarding buffers: a write lands in the writing thread's
// capture buffer when one is installed, else it goes to the real stream and
// is flushed at once (so live output keeps its place among report lines).

#include <string>
#include <string_view>

namespace harness::engine {

// Puts the forwarding buffers in place; later calls do nothing. Call before
// any worker starts. The buffers are never removed.
void install_capture_streams();

// Installs a fresh capture buffer for the calling thread for its lifetime.
// Not nestable; one per thread at a time.
class CaptureScope {
public:
    CaptureScope();
    ~CaptureScope();
    CaptureScope(const CaptureScope&) = delete;
    CaptureScope& operator=(const CaptureScope&) = delete;

    // Removes the capture from the thread and returns the bytes written so far.
    std::string finish();

private:
    std::string buffer_;
    bool active_ = true;
};

// Text of the case itself (its failure report): into the calling thread's
// capture buffer when one is installed, else to standard error, flushed.
void write_case_error_text(std::string_view text);

// For a failure that cannot unwind: stops capturing for the whole process and
// returns what the calling thread had captured (empty when nothing).
std::string stop_capture_and_take_current();

}  // namespace harness::engine
