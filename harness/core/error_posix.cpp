#include "harness/core/error.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

namespace harness {

Error Error::from_errno(int errno_value, std::string path) {
    char buffer[256];
    // GNU strerror_r returns the message, which may or may not live in buffer.
    const char* text = strerror_r(errno_value, buffer, sizeof buffer);
    return Error{Kind::os, errno_value, text, std::move(path)};
}

bool Error::is_not_found() const { return kind == Kind::os && code == ENOENT; }

}  // namespace harness
