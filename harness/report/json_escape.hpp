#pragma once
// Byte-exact string escaping for the JSON event lines.

#include <string>
#include <string_view>

namespace harness::report {

// Appends `text` escaped byte by byte: '"' and '\' get a backslash, 0x08,
// 0x09, 0x0A, 0x0C, 0x0D become \b \t \n \f \r, every other byte below 0x20
// and 0x7F become \u00xx (lowercase hex). Bytes >= 0x80 pass through
// unchanged, so invalid UTF-8 in `text` stays invalid.
void append_json_escaped(std::string& out, std::string_view text);
std::string json_escaped(std::string_view text);

}  // namespace harness::report
