/*
 * Builds errors through factories that tag each with its source, then renders them as one line
 * whose numeric suffix depends on that tag.
 */
#include "tool/error.hpp"

#include <cstring>
#include <utility>

namespace vesk {

Error Error::from_errno(int errno_value, std::string what, const std::filesystem::path& path) {
    // The text is copied at once, because a later strerror call may overwrite its buffer.
    return Error{std::move(what), path.string(), Source::os, errno_value, std::strerror(errno_value)};
}

Error Error::from_sqlite(int result_code, std::string sqlite_message, std::string what,
                         const std::filesystem::path& path) {
    return Error{std::move(what), path.string(), Source::sqlite, result_code, std::move(sqlite_message)};
}

Error Error::plain(std::string what, const std::filesystem::path& path) {
    return Error{std::move(what), path.string(), Source::none, 0, {}};
}

std::string Error::describe() const {
    std::string text = what;
    if (!path.empty()) {
        text += ": ";
        text += path;
    }
    // A plain error has no cause, so without a path `what` is the whole line.
    if (!cause.empty()) {
        text += ": ";
        text += cause;
    }
    switch (source) {
    case Source::os:
        text += " (errno " + std::to_string(code) + ")";
        break;
    case Source::windows:
        // Unsigned, so a code with the top bit set prints without a minus: -1 becomes 4294967295.
        text += " (Windows error " + std::to_string(static_cast<unsigned>(code)) + ")";
        break;
    case Source::sqlite:
        text += " (SQLite code " + std::to_string(code) + ")";
        break;
    case Source::none:
        break;
    }
    return text;
}

}  // namespace vesk
