#include "harness/report/json_escape.hpp"

#include "harness/core/json_writer.hpp"

namespace harness::report {

void append_json_escaped(std::string& out, std::string_view text) {
    // The event lines escape DEL as well, and leave ill-formed UTF-8 as it is.
    append_json_escaped_bytes(out, text, true);
}

std::string json_escaped(std::string_view text) {
    std::string out;
    append_json_escaped(out, text);
    return out;
}

}  // namespace harness::report
