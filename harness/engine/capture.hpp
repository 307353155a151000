#pragma once
// Per-thread output capture. The standard output and error facilities write
// through process-wide forwarding: std::cout, std::cerr and std::clog, their
// wide twins (as UTF-8) and the C streams stdout and stderr (printf, puts,
// fputs, ...). A write lands in the writing thread's capture buffer when one
// is installed, else it goes to the real stream and is flushed at once (so
// live output keeps its place among report lines). Raw writes to the
// process's descriptors, and child processes, are not captured.

#include <string>
#include <string_view>

namespace harness::engine {

// Puts the forwarding buffers in place; later calls do nothing. Call before
// any worker starts. The buffers are never removed.
void install_capture_streams();

// Appends `bytes` to the calling thread's capture buffer and returns true, or
// returns false when the thread captures nothing (the caller then writes to
// the real stream). For the forwarding layers.
bool append_to_current_capture(std::string_view bytes);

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
// capture buffer when one is installed (taken over whole when the buffer is
// still empty), else to standard error, flushed.
void write_case_error_text(std::string text);

// For a failure that cannot unwind: stops capturing for the whole process and
// returns what the calling thread had captured (empty when nothing).
std::string stop_capture_and_take_current();

// The same for a signal handler on the dying thread: allocates nothing, takes
// no lock, and leaves the bytes where they are (the view stays valid, as the
// process is about to end). Empty when the thread was interrupted while
// changing its buffer, whose pointer and length cannot be trusted then.
std::string_view stop_capture_in_signal_handler();
// For such a handler, before stopping: whether the thread was interrupted
// while changing its capture buffer.
bool capture_torn_in_signal_handler();

}  // namespace harness::engine
