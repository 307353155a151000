#pragma once
// The runner's command line: option table, parsing, validation and help text.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "harness/core/run_options.hpp"

namespace harness::options {

// The process environment.
EnvLookup process_env();

// The one error shape of this layer: every step that can fail returns
// std::expected with the message as its error (without "error: "); the
// parse as a whole says which of the two ways out the message takes.
struct OptionsError {
    enum class Kind {
        usage,    // written as "error: " message "\n"; exit status 101
        setting,  // a malformed runner setting: ends the process through the
                  // failure reporter on the main thread, exit status 101
    };
    Kind kind = Kind::usage;
    std::string message;
};

struct HelpRequested {
    std::string text;  // the whole help text, to be written to standard output
};

// What the command line asks for: a run or listing, or the help text.
using Command = std::variant<RunOptions, HelpRequested>;
using ParseOutcome = std::expected<Command, OptionsError>;

// `args` is the whole argument list, the program name first (may be empty).
// The one side effect: a successful parse with `--logfile` writes the
// deprecation warning (no line feed) to standard error.
ParseOutcome parse_options(std::span<const std::string> args, const EnvLookup& env);

// The help text for `program` ("..." when the argument list was empty).
std::string help_text(std::string_view program);

// Parses an unsigned decimal with an optional leading "+"; on failure yields
// the platform reason ("cannot parse integer from empty string", "invalid
// digit found in string", "number too large to fit in target type").
std::expected<std::uint64_t, std::string> parse_unsigned(std::string_view text, std::uint64_t max);

}  // namespace harness::options
