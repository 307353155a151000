#include "harness/engine/capture.hpp"

#include <atomic>
#include <iostream>
#include <mutex>
#include <streambuf>

namespace harness::engine {

namespace {

thread_local std::string* current_buffer = nullptr;
std::atomic<bool> capture_stopped{false};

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

}  // namespace

void install_capture_streams() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Leaked deliberately: the standard streams outlive every static
        // destructor, and so must the buffers they write through.
        std::cout.rdbuf(new ForwardingBuffer(std::cout.rdbuf()));
        std::cerr.rdbuf(new ForwardingBuffer(std::cerr.rdbuf()));
        std::clog.rdbuf(new ForwardingBuffer(std::clog.rdbuf()));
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

void write_case_error_text(std::string_view text) {
    if (std::string* buffer = active_buffer()) {
        buffer->append(text);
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

}  // namespace harness::engine
