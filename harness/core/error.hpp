#pragma once
// Errors that setup steps return: they keep their cause (OS error code and
// kind, system message, path, or the SQLite code and message).

#include <expected>
#include <string>

namespace harness {

struct Error {
    enum class Kind {
        os,                  // an operating-system call failed; `code` is the errno value
        windows,             // a Windows API call failed; `code` is its system error code
        sqlite,              // SQLite reported an error; `code` is its extended result code
        too_many_temp_files, // every random sandbox name tried was taken
        invalid_input,       // a value could not be handed over (NUL byte, bad UTF-8, ...)
        invalid_data,        // data read back was malformed (not UTF-8, wrong type, no row)
        parameter_count,     // a statement's parameter count did not match the values given
        other,
    };

    Kind kind = Kind::other;
    int code = 0;          // errno or SQLite result code; 0 when there is none
    std::string message;   // the system's or SQLite's message, or our own detail text
    std::string path;      // the path concerned, when there is one

    // From an errno value; the message is the system's text for it.
    static Error from_errno(int errno_value, std::string path = {});
    // From a Windows system error code (GetLastError); the message is the
    // system's text for it. Windows builds only.
    static Error from_windows(unsigned long error_code, std::string path = {});
    // Our own error of a non-OS kind with a detail text.
    static Error make(Kind kind, std::string detail, std::string path = {});
    static Error from_sqlite(int result_code, std::string sqlite_message, std::string path = {});

    // Whether the error says the path (or a directory on it) does not exist,
    // in the platform's own terms (ENOENT; ERROR_FILE_NOT_FOUND or
    // ERROR_PATH_NOT_FOUND on Windows).
    bool is_not_found() const;

    // The text a setup-step failure shows, e.g.
    // "os error 2 (not found): No such file or directory: /tmp/.tmpAb12Cd/.claude".
    std::string describe() const;
};

// A short lower-case word for an errno value ("not found", "permission denied", ...).
std::string errno_kind_name(int errno_value);
// The same words for a Windows system error code.
std::string windows_error_kind_name(unsigned long error_code);

template <typename T>
using Result = std::expected<T, Error>;

}  // namespace harness
