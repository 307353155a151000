#pragma once
// Parsing the JSON texts the tool reads: the hook payload, info.json and the session cache.

#include <string_view>

#include <nlohmann/json.hpp>

namespace vesk {

// `text` parsed as one JSON text, or a discarded value when it is not one. The whole of `text`
// is the JSON text: nlohmann's reader stops at a NUL byte as at the end of the input, so a
// valid text followed by a NUL and anything at all would pass; a NUL anywhere makes it invalid.
nlohmann::json parse_json_text(std::string_view text);

}  // namespace vesk
