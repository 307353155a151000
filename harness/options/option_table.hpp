#pragma once
// The runner's declared options: names, kinds, hints and help descriptions,
// in the order they are checked and shown.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace harness::options {

// flag: no argument, at most once; single: one argument, at most once;
// multi: one argument, any number of times.
enum class OptionKind { flag, single, multi };

struct OptionSpec {
    char short_name = '\0';        // '\0' when the option has no short name
    std::string_view long_name;    // empty when the option has no long name
    OptionKind kind = OptionKind::flag;
    std::string_view hint;         // argument placeholder shown in the help text
    std::string_view description;  // one or more lines joined by "\n"
    bool hidden = false;           // accepted but never shown in the help text

    bool takes_argument() const { return kind != OptionKind::flag; }
    // The name errors use when they speak of the option as declared.
    std::string_view display_name() const;
};

// Positions in the table; the table is indexed by these.
enum class Opt : std::size_t {
    include_ignored,
    ignored,
    force_run_in_process,
    exclude_should_panic,
    test,
    bench,
    list,
    fail_fast,
    help,
    logfile,
    no_capture,
    nocapture,
    test_threads,
    skip,
    quiet,
    exact,
    color,
    format,
    show_output,
    unstable,
    report_time,
    ensure_time,
    shuffle,
    shuffle_seed,
    count_,
};

inline constexpr std::size_t option_count = static_cast<std::size_t>(Opt::count_);

// The whole table in declaration order.
const std::array<OptionSpec, option_count>& option_table();

const OptionSpec& spec_of(Opt opt);

// Looks an option up by its name as written without dashes: a name of one
// character is a short name, anything longer a long name.
std::optional<Opt> find_option(std::string_view name);

}  // namespace harness::options
