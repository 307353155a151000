#pragma once
// Laying out one option of the help text: the name column and the re-flowed
// description.

#include <string>
#include <string_view>
#include <vector>

#include "harness/options/option_table.hpp"

namespace harness::options {

// Width of the name column and of one description row.
inline constexpr std::size_t help_name_width = 24;
inline constexpr std::size_t help_text_width = 54;

// Each line of `text` (trimmed as a whole) filled word by word into rows of
// at most `help_text_width` characters; a longer word keeps a row to itself.
std::vector<std::string> reflow_description(std::string_view text);

// The option's complete help row, possibly spanning several lines, without
// a final line feed.
std::string format_option_row(const OptionSpec& spec);

}  // namespace harness::options
