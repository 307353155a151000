/*
 * Holds the single description of each option that argument splitting and the help text both work
 * from. A row's position is the option's identity: spec_of indexes the table with an Opt, and
 * find_option casts the index it found back to one. The rows must therefore stand in the order of
 * the Opt enumerators, and moving one without the other would silently attach options to the wrong
 * rows.
 */
#include "harness/options/option_table.hpp"

#include "harness/options/format_option.hpp"
#include "harness/options/options.hpp"

namespace harness::options {

namespace {

// A line feed in these texts starts a new row in the help, while other breaks come from the
// re-flow. The way a literal is divided over source lines has no effect on the output.
constexpr std::string_view report_time_text =
    "Show the execution time of each test.\n"
    "Thresholds that decide how a time is coloured are read from the environment "
    "settings HARNESS_TIME_UNIT, HARNESS_TIME_INTEGRATION and HARNESS_TIME_DOCTEST.\n"
    "Each holds a warning time and a critical time in milliseconds, separated by a "
    "comma: `500,2000` means a warning time of 0.5 seconds and a critical time of "
    "2 seconds.\n"
    "Not available for --format=terse.";

constexpr std::string_view ensure_time_text =
    "Treat a test that runs longer than its time limit as an error.\n"
    "The limits are read from the environment settings HARNESS_TIME_UNIT, "
    "HARNESS_TIME_INTEGRATION and HARNESS_TIME_DOCTEST, each a warning time and a "
    "critical time in milliseconds separated by a comma.\n"
    "The critical time is the limit a test must not exceed.";

constexpr OptionSpec flag(std::string_view long_name, std::string_view description) {
    // A short name of '\0' means there is none; both the lookup and the help layout test for it.
    return OptionSpec{'\0', long_name, OptionKind::flag, {}, description, false};
}

constexpr OptionSpec with_argument(std::string_view long_name, std::string_view hint,
                                   std::string_view description) {
    // The kind `single` makes split_arguments refuse a second occurrence; an option that may be
    // repeated needs `multi` and is therefore written out in full in the table.
    return OptionSpec{'\0', long_name, OptionKind::single, hint, description, false};
}

// Built once, on first use (the `--format` row is put together from the
// style table); its order is the order of the help rows and of the
// repeated-option check.
std::array<OptionSpec, option_count> build_table() {
    // A row too many does not compile, but one too few does: the array fills the remaining places
    // with empty specs. A new option needs its enumerator and its row at the same position.
    return {{
        flag("include-ignored", "Run ignored and not ignored tests"),
        flag("ignored", "Run only ignored tests"),
        flag("force-run-in-process",
             "Run tests inside the runner's process even when the build ends the process "
             "on a failure"),
        flag("exclude-should-panic", "Exclude tests that are expected to fail"),
        flag("test", "Run tests and not benchmarks"),
        flag("bench", "Run benchmarks instead of tests"),
        flag("list", "List all tests and benchmarks"),
        flag("fail-fast", "Don't start new tests after the first failure"),
        OptionSpec{'h', "help", OptionKind::flag, {}, "Display this message", false},
        with_argument("logfile", "PATH", "Write logs to the specified file (deprecated)"),
        flag("no-capture", "don't capture stdout/stderr of each task, allow printing directly"),
        // The older spelling of `no-capture`, kept so existing scripts still work.
        OptionSpec{'\0', "nocapture", OptionKind::flag, {}, {}, true},
        with_argument("test-threads", "n_threads",
                      "Number of threads used for running tests in parallel"),
        OptionSpec{'\0', "skip", OptionKind::multi, "FILTER",
                   "Skip tests whose names contain FILTER (this flag can be used multiple times)",
                   false},
        OptionSpec{'q', "quiet", OptionKind::flag, {},
                   "Display one character per test instead of one line. Alias to --format=terse",
                   false},
        flag("exact", "Exactly match filters rather than by substring"),
        with_argument("color", "auto|always|never",
                      "Configure coloring of output:\n"
                      "auto   = colorize if stdout is a tty and tests are run on serially (default);\n"
                      "always = always colorize output;\n"
                      "never  = never colorize output;"),
        // The styles' own table writes this row, so a new style shows up here.
        with_argument("format", format_hint(), format_description()),
        flag("show-output", "Show captured stdout of successful tests"),
        OptionSpec{unstable_switch, {}, OptionKind::single, unstable_keyword,
                   "Enable unstable flags of the runner:\n"
                   "unstable-options = allow use of experimental features",
                   false},
        flag("report-time", report_time_text),
        flag("ensure-time", ensure_time_text),
        flag("shuffle", "Run tests in random order"),
        with_argument("shuffle-seed", "SEED",
                      "Run tests in random order; seed the random number generator with SEED"),
    }};
}

}  // namespace

std::string_view OptionSpec::display_name() const {
    if (!long_name.empty()) return long_name;
    // The view points at this object's own member, so the spec has to outlive it. That holds for
    // the rows of option_table(), but not for a temporary copy.
    return std::string_view(&short_name, 1);
}

const std::array<OptionSpec, option_count>& option_table() {
    // Initialisation of a local static runs once even when several threads arrive together, and
    // the returned reference stays valid until static objects are destroyed at exit.
    static const std::array<OptionSpec, option_count> table = build_table();
    return table;
}

// The index is not checked, so `opt` must be an enumerator that has a row in the table.
const OptionSpec& spec_of(Opt opt) { return option_table()[static_cast<std::size_t>(opt)]; }

std::optional<Opt> find_option(std::string_view name) {
    const auto& table = option_table();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const OptionSpec& spec = table[i];
        // The length of the name picks the column to search: one byte is compared with short names
        // only, so a long name of a single letter would never be found. The two guards keep an
        // absent name from matching: without them a NUL byte would hit the first row that has no
        // short name, and an empty name, as in `--=x`, the first row that has no long one.
        const bool hit = name.size() == 1 ? spec.short_name != '\0' && name[0] == spec.short_name
                                          : !spec.long_name.empty() && name == spec.long_name;
        if (hit) return static_cast<Opt>(i);
    }
    // Nothing is reported here; the caller words the error, since it knows how the name was
    // written.
    return std::nullopt;
}

}  // namespace harness::options
