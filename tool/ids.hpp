#pragma once
// Agent and sender ids. An agent id names a perch directory and a sender id is
// printed inside the host's hook output, so both are held to the same shape.

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk {

inline constexpr std::size_t max_id_bytes = 255;

// True when `id` is one plain path component: 1 to 255 bytes of valid UTF-8, not "." or "..",
// without '/', '\\' or control characters (C0 U+0000 to U+001F, DEL U+007F, C1 U+0080 to
// U+009F). Anything else could step outside the veskery directory or break the hook output.
bool is_plain_id(std::string_view id);

// `id` made printable for a diagnostic line: control characters and bytes of broken UTF-8
// become \xNN, so a refused id cannot garble the terminal.
std::string printable_id(std::string_view id);

// Length of the valid UTF-8 sequence starting at `text[at]` (1 to 4), or 0 when it is not one
// (stray continuation byte, overlong form, surrogate, beyond U+10FFFF, cut short).
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

}  // namespace vesk
