#pragma once
// Errors the tool's steps return as values. Each keeps its cause: the errno
// value and the path, or SQLite's result code and message.

#include <expected>
#include <filesystem>
#include <string>

namespace vesk {

struct Error {
    enum class Source { none, os, windows, sqlite };

    std::string what;            // the step that failed, e.g. "cannot open the spool"
    std::string path;            // the path concerned; empty when there is none
    Source source = Source::none;
    int code = 0;                // errno value, Windows system error code or SQLite extended result code
    std::string cause;           // the system's or SQLite's message

    // From an errno value; `cause` becomes the system's text for it.
    static Error from_errno(int errno_value, std::string what, const std::filesystem::path& path = {});
    // From a SQLite result code and the connection's (or library's) message.
    static Error from_sqlite(int result_code, std::string sqlite_message, std::string what,
                             const std::filesystem::path& path = {});
    // Our own error without an OS or SQLite cause.
    static Error plain(std::string what, const std::filesystem::path& path = {});

    bool is_os(int errno_value) const { return source == Source::os && code == errno_value; }

    // One line: "what: path: cause (errno N)" / "(SQLite code N)"; empty parts left out.
    std::string describe() const;
};

template <typename T>
using Result = std::expected<T, Error>;

}  // namespace vesk
