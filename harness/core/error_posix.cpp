#include "harness/core/error.hpp"

#include <limits.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

namespace harness {

namespace {

// "File name too long" alone does not say which limit: the whole path's or
// one name's. Says both lengths against both limits.
std::string name_too_long_detail(std::string_view path) {
    std::size_t longest_name = 0;
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        longest_name = std::max(longest_name, end - start);
        start = end + 1;
    }
    return " (the path is " + std::to_string(path.size()) + " bytes long, at most " + std::to_string(PATH_MAX - 1) +
           " are accepted; its longest name " + std::to_string(longest_name) + ", at most " +
           std::to_string(NAME_MAX) + ")";
}

// The C library declares one of two strerror_r: GNU's (glibc) returns the
// message, which may or may not live in the buffer; POSIX's (musl, macOS,
// the BSDs) returns a status and writes the message into the buffer. Both
// are taken, so the call compiles against either.
[[maybe_unused]] const char* strerror_result(const char* gnu_message, char*, std::size_t, int) { return gnu_message; }

[[maybe_unused]] const char* strerror_result(int posix_status, char* buffer, std::size_t size, int errno_value) {
    // A number the library does not know may leave the buffer empty (glibc's
    // words then); ERANGE still leaves a truncated message in it.
    if (posix_status != 0 && buffer[0] == '\0') std::snprintf(buffer, size, "Unknown error %d", errno_value);
    return buffer;
}

}  // namespace

Error Error::from_errno(int errno_value, std::string path) {
    char buffer[256] = "";
    const char* text = strerror_result(strerror_r(errno_value, buffer, sizeof buffer), buffer, sizeof buffer, errno_value);
    Error error{Kind::os, errno_value, text, std::move(path)};
    if (errno_value == ENAMETOOLONG && !error.path.empty()) error.message += name_too_long_detail(error.path);
    return error;
}

bool Error::is_not_found() const { return kind == Kind::os && code == ENOENT; }

}  // namespace harness
