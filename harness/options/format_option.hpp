#pragma once
// `--format`: its help row and the reading of its argument, both taken from
// the report layer's style table.

#include <expected>
#include <string>
#include <string_view>

#include "harness/core/run_options.hpp"

namespace harness::options {

// The hint of the `--format` row: every spelling, joined by "|".
std::string_view format_hint();

// The description of the `--format` row: a heading, then one line per style.
std::string_view format_description();

// The style `argument` names. The error is the message without "error: ":
// a gate message for a style that needs unstable options when `unstable` is
// off, else the list of valid spellings.
std::expected<Style, std::string> read_format(std::string_view argument, bool unstable);

}  // namespace harness::options
