#pragma once
// Splits the command line into option occurrences and free arguments,
// without interpreting any option's value.

#include <array>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "harness/options/option_table.hpp"

namespace harness::options {

struct SplitArgs {
    // Per option of the table, one entry per occurrence: the argument, or an
    // empty text for a flag.
    std::array<std::vector<std::string>, option_count> occurrences;
    std::vector<std::string> free;  // filters, in command-line order

    bool given(Opt opt) const { return !occurrences[static_cast<std::size_t>(opt)].empty(); }
    // The argument of a single-valued option; nullptr when it was not given.
    const std::string* value(Opt opt) const;
    const std::vector<std::string>& values(Opt opt) const {
        return occurrences[static_cast<std::size_t>(opt)];
    }
};

// `args` excludes the program name. The error is the message without "error: ".
std::expected<SplitArgs, std::string> split_arguments(std::span<const std::string> args);

}  // namespace harness::options
