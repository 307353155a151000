#include "harness/core/error.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

namespace harness {

std::string errno_kind_name(int errno_value) {
    switch (errno_value) {
        case ENOENT: return "not found";
        case EACCES:
        case EPERM: return "permission denied";
        case EEXIST: return "already exists";
        case ENOTDIR: return "not a directory";
        case EISDIR: return "is a directory";
        case ENOTEMPTY: return "directory not empty";
        case EPIPE: return "broken pipe";
        case EINTR: return "interrupted";
        case EAGAIN: return "would block";
        case EINVAL: return "invalid input";
        case ENOSPC: return "storage full";
        case EROFS: return "read-only file system";
        case ENOMEM: return "out of memory";
        case EMFILE:
        case ENFILE: return "too many open files";
        case ENAMETOOLONG: return "file name too long";
        case ELOOP: return "too many symbolic links";
        case ECHILD: return "no child process";
        case ENOEXEC: return "not executable";
        default: return "other";
    }
}

Error Error::from_errno(int errno_value, std::string path) {
    char buffer[256];
    // GNU strerror_r returns the message, which may or may not live in buffer.
    const char* text = strerror_r(errno_value, buffer, sizeof buffer);
    return Error{Kind::os, errno_value, text, std::move(path)};
}

Error Error::make(Kind kind, std::string detail, std::string path) {
    return Error{kind, 0, std::move(detail), std::move(path)};
}

Error Error::from_sqlite(int result_code, std::string sqlite_message, std::string path) {
    return Error{Kind::sqlite, result_code, std::move(sqlite_message), std::move(path)};
}

namespace {

std::string kind_word(Error::Kind kind) {
    switch (kind) {
        case Error::Kind::os: return "os error";
        case Error::Kind::sqlite: return "sqlite error";
        case Error::Kind::too_many_temp_files: return "too many temporary files";
        case Error::Kind::invalid_input: return "invalid input";
        case Error::Kind::invalid_data: return "invalid data";
        case Error::Kind::parameter_count: return "parameter count";
        case Error::Kind::other: break;
    }
    return "other error";
}

}  // namespace

std::string Error::describe() const {
    std::string text;
    switch (kind) {
        case Kind::os:
            text = "os error " + std::to_string(code) + " (" + errno_kind_name(code) + "): " + message;
            break;
        case Kind::sqlite:
            text = "sqlite error " + std::to_string(code) + ": " + message;
            break;
        default:
            text = kind_word(kind);
            if (!message.empty()) text += ": " + message;
            break;
    }
    if (!path.empty()) text += ": " + path;
    return text;
}

}  // namespace harness
