#pragma once
// The refusal of a gated flag, option or format while unstable options are
// off; every gate on the command line words it the same way.

#include <string>
#include <string_view>

namespace harness::options {

// "\"" name "\" " what " is only accepted with unstable options enabled (...)".
// Built by appending: prepending a literal to a temporary string makes GCC 12
// at -O3 warn (-Wrestrict) about an overlap that cannot happen.
inline std::string gate_message(std::string_view name, std::string_view what) {
    std::string message = "\"";
    message.append(name).append("\" ").append(what);
    message += " is only accepted with unstable options enabled (-X unstable-options)";
    return message;
}

}  // namespace harness::options
