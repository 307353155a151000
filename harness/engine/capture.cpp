#include "harness/engine/capture.hpp"

#include <atomic>
#include <iostream>
#include <mutex>
#include <streambuf>

#include "harness/core/wide.hpp"
#include "harness/engine/stdio_capture.hpp"

namespace harness::engine {

namespace {

thread_local std::string* current_buffer = nullptr;
// Set while the thread changes its capture buffer: a signal handler that
// interrupts it then (a crash inside an append) cannot trust the string's
// pointer and length, which a growing string updates one after the other
// around freeing its old storage.
thread_local bool storing = false;

// Marks the calling thread's buffer as being changed for its lifetime.
class Storing {
public:
    Storing() { storing = true; }
    ~Storing() { storing = false; }
    Storing(const Storing&) = delete;
    Storing& operator=(const Storing&) = delete;
};
std::atomic<bool> capture_stopped{false};
// Read by a signal handler (stop_capture_in_signal_handler).
static_assert(std::atomic<bool>::is_always_lock_free);

std::string* active_buffer() {
    if (current_buffer == nullptr || capture_stopped.load(std::memory_order_acquire)) return nullptr;
    return current_buffer;
}

// Unbuffered on purpose: every write reaches xsputn/overflow at once, so the
// choice between capture buffer and real stream is made per write and per
// thread, and no bytes of one thread can sit in a put area shared by all.
class ForwardingBuffer final : public std::streambuf {
public:
    explicit ForwardingBuffer(std::streambuf* real) : real_(real) {}

protected:
    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        if (std::string* buffer = active_buffer()) {
            const Storing marked;
            buffer->append(bytes, static_cast<std::size_t>(count));
            return count;
        }
        const std::streamsize written = real_->sputn(bytes, count);
        if (real_->pubsync() != 0) return 0;
        return written;
    }

    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        const char byte = traits_type::to_char_type(ch);
        return xsputn(&byte, 1) == 1 ? ch : traits_type::eof();
    }

    int sync() override { return active_buffer() != nullptr ? 0 : real_->pubsync(); }

private:
    std::streambuf* real_;
};

// The wide streams write UTF-8 bytes through the same route as the narrow
// ones, so captured text is one encoding and the real stream never has to
// switch between byte and wide orientation.
class WideForwardingBuffer final : public std::wstreambuf {
public:
    explicit WideForwardingBuffer(std::streambuf* real_narrow) : real_(real_narrow) {}

protected:
    std::streamsize xsputn(const wchar_t* text, std::streamsize count) override {
        const std::string bytes = harness::narrow(std::wstring_view(text, static_cast<std::size_t>(count)));
        if (append_to_current_capture(bytes)) return count;
        const auto size = static_cast<std::streamsize>(bytes.size());
        if (real_->sputn(bytes.data(), size) != size || real_->pubsync() != 0) return 0;
        return count;
    }

    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        const wchar_t unit = traits_type::to_char_type(ch);
        return xsputn(&unit, 1) == 1 ? ch : traits_type::eof();
    }

    int sync() override { return active_buffer() != nullptr ? 0 : real_->pubsync(); }

private:
    std::streambuf* real_;
};

}  // namespace

bool append_to_current_capture(std::string_view bytes) {
    std::string* buffer = active_buffer();
    if (buffer == nullptr) return false;
    const Storing marked;
    buffer->append(bytes);
    return true;
}

void install_capture_streams() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Leaked deliberately: the standard streams outlive every static
        // destructor, and so must the buffers they write through.
        std::streambuf* const real_out = std::cout.rdbuf();
        std::streambuf* const real_err = std::cerr.rdbuf();
        std::cout.rdbuf(new ForwardingBuffer(real_out));
        std::cerr.rdbuf(new ForwardingBuffer(real_err));
        std::clog.rdbuf(new ForwardingBuffer(std::clog.rdbuf()));
        std::wcout.rdbuf(new WideForwardingBuffer(real_out));
        std::wcerr.rdbuf(new WideForwardingBuffer(real_err));
        std::wclog.rdbuf(new WideForwardingBuffer(real_err));
        route_stdio_through_capture();
    });
}

CaptureScope::CaptureScope() { current_buffer = &buffer_; }

CaptureScope::~CaptureScope() {
    if (active_) current_buffer = nullptr;
}

std::string CaptureScope::finish() {
    if (active_) {
        current_buffer = nullptr;
        active_ = false;
    }
    return std::move(buffer_);
}

void write_case_error_text(std::string text) {
    if (std::string* buffer = active_buffer()) {
        const Storing marked;
        if (buffer->empty()) *buffer = std::move(text);
        else buffer->append(text);
        return;
    }
    // Through std::cerr, so that the report keeps its order among the case's
    // own uncaptured writes to it.
    std::cerr.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cerr.flush();
}

std::string stop_capture_and_take_current() {
    capture_stopped.store(true, std::memory_order_release);
    if (current_buffer == nullptr) return {};
    std::string taken = std::move(*current_buffer);
    current_buffer = nullptr;
    return taken;
}

bool capture_torn_in_signal_handler() { return current_buffer != nullptr && storing; }

std::string_view stop_capture_in_signal_handler() {
    // A lock-free flag and two values of the thread's own: all safe to touch
    // from a handler that interrupted this thread anywhere.
    capture_stopped.store(true, std::memory_order_release);
    const std::string* const buffer = current_buffer;
    if (buffer == nullptr || storing) return {};
    current_buffer = nullptr;
    return std::string_view(buffer->data(), buffer->size());
}

}  // namespace harness::engine
