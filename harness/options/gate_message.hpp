#pragma once
// The refusal of a gated flag, option or format while unstable options are
// off; every gate on the command line words it the same way.

#include <string>
#include <string_view>

namespace harness::options {

// "\"" name "\" " what " is only accepted with unstable options enabled (...)".
inline std::string gate_message(std::string_view name, std::string_view what) {
    return "\"" + std::string(name) + "\" " + std::string(what) +
           " is only accepted with unstable options enabled (-X unstable-options)";
}

}  // namespace harness::options
