#pragma once
// Where a report goes. Formatters write whole pieces; the real sink writes
// through to a file descriptor and flushes, tests collect the bytes.

#include <string>
#include <string_view>

#include "harness/core/error.hpp"

namespace harness::terminal {

// Thrown by a sink when a write or flush fails; the runner reports it as
// "error: io error when listing tests: " + error.describe(), status 101.
struct OutputError {
    Error error;
};

class OutputSink {
public:
    virtual ~OutputSink() = default;
    // Writes all of `bytes` with one write call where the platform allows;
    // throws OutputError on failure. Never retries after an error.
    virtual void write(std::string_view bytes) = 0;
    virtual void flush() = 0;
};

// Writes to a file descriptor (standard output by default), retrying on EINTR
// and short writes.
class FdSink final : public OutputSink {
public:
    explicit FdSink(int fd = 1) : fd_(fd) {}
    void write(std::string_view bytes) override;
    void flush() override {}

private:
    int fd_;
};

// Creates or truncates the file at `path` (UTF-8) for an FdSink; child
// processes do not inherit the descriptor. close_output_file releases it.
Result<int> create_output_file(const std::string& path);
void close_output_file(int fd);

// Collects bytes in memory; for tests.
class StringSink final : public OutputSink {
public:
    void write(std::string_view bytes) override { text_ += bytes; }
    void flush() override {}
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

}  // namespace harness::terminal
