/*
 * Builds the text that describes an error and two of the ways to create one. The static makers
 * only fill in an Error, with no lookup of their own. describe() branches on the kind: errno and
 * Windows codes get a word from their own table, SQLite errors show the bare code, and the
 * remaining kinds start with a fixed phrase. The path, if there is one, is added last for every
 * kind. Nothing here keeps state between calls.
 */
#include "harness/core/error.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

namespace harness {

// Codes without a case of their own come out as "other", so the result is never empty and
// describe() can put it between parentheses unchecked.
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

// The codes are the documented values of winerror.h, spelled out so that the
// words can be tested on every platform.
std::string windows_error_kind_name(unsigned long error_code) {
    switch (error_code) {
        case 2:    // ERROR_FILE_NOT_FOUND
        case 3:    // ERROR_PATH_NOT_FOUND
        case 161:  // ERROR_BAD_PATHNAME
            return "not found";
        // A file that another process holds open without sharing gets the same words as a refused
        // access; the number printed by describe() still tells 5 from 32.
        case 5:    // ERROR_ACCESS_DENIED
        case 32:   // ERROR_SHARING_VIOLATION
            return "permission denied";
        case 80:   // ERROR_FILE_EXISTS
        case 183:  // ERROR_ALREADY_EXISTS
            return "already exists";
        case 267: return "not a directory";      // ERROR_DIRECTORY
        case 145: return "directory not empty";  // ERROR_DIR_NOT_EMPTY
        case 109:  // ERROR_BROKEN_PIPE
        case 232:  // ERROR_NO_DATA (the reading end is closed)
            return "broken pipe";
        case 87: return "invalid input";  // ERROR_INVALID_PARAMETER
        case 112: return "storage full";  // ERROR_DISK_FULL
        case 19: return "read-only file system";  // ERROR_WRITE_PROTECT
        case 8:    // ERROR_NOT_ENOUGH_MEMORY
        case 14:   // ERROR_OUTOFMEMORY
            return "out of memory";
        case 4: return "too many open files";  // ERROR_TOO_MANY_OPEN_FILES
        case 206: return "file name too long";  // ERROR_FILENAME_EXCED_RANGE
        case 1921: return "too many symbolic links";  // ERROR_CANT_RESOLVE_FILENAME
        case 193: return "not executable";  // ERROR_BAD_EXE_FORMAT
        default: return "other";
    }
}

// The braces fill the fields in the order they are declared in Error. Detail and path are both
// strings, so swapping those two fields in the struct would still compile and would silently
// exchange them. The code is 0 because these kinds have no system number.
Error Error::make(Kind kind, std::string detail, std::string path) {
    return Error{kind, 0, std::move(detail), std::move(path)};
}

// The message has to come from the caller, since only the number is kept besides it and no text is
// looked up from it later.
Error Error::from_sqlite(int result_code, std::string sqlite_message, std::string path) {
    return Error{Kind::sqlite, result_code, std::move(sqlite_message), std::move(path)};
}

namespace {

// The switch has no default label, so a compiler with switch warnings enabled can report a Kind
// that was added without a phrase. Kind::other breaks out to the final return.
std::string kind_word(Error::Kind kind) {
    switch (kind) {
        case Error::Kind::os:
        case Error::Kind::windows: return "os error";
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

// With kind invalid_input, message "bad name" and path "/x" the result is "invalid input: bad
// name: /x"; with message and path both empty it is just "invalid input".
std::string Error::describe() const {
    std::string text;
    switch (kind) {
        case Kind::os:
            text = "os error " + std::to_string(code) + " (" + errno_kind_name(code) + "): " + message;
            break;
        case Kind::windows:
            // The code is stored as an int, so a value above INT_MAX is held as a negative number.
            // Going through unsigned first restores the 32-bit value: -2147467259 prints as
            // 2147500037. A direct cast to a 64-bit unsigned long would extend the sign and print
            // a far larger number.
            text = "os error " + std::to_string(static_cast<unsigned long>(static_cast<unsigned>(code))) + " (" +
                   windows_error_kind_name(static_cast<unsigned>(code)) + "): " + message;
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
