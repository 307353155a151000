#pragma once
// Trimming by the Unicode White_Space property, as output checks compare text.

#include <string_view>

namespace harness {

// The text without leading and trailing White_Space code points. `text` is
// expected to be well-formed UTF-8 (for example a lossy decoding); a
// malformed byte counts as a code point of its own and is never trimmed.
std::string_view trim_white_space(std::string_view text);

}  // namespace harness
