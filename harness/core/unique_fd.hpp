#pragma once
// An owned POSIX file descriptor, closed on every way out. Included only by
// POSIX and Linux platform files.

#include <unistd.h>

#include <utility>

namespace harness {

class UniqueFd {
public:
    // Takes ownership of `fd`; a negative value owns nothing.
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    // Closes now, ignoring the result (for descriptors only read from).
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Closes now and returns close's result, so that a failed final flush of
    // a written file is not lost.
    int close_now() { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

}  // namespace harness
