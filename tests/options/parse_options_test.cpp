// Command-line parsing and validation: every error message exactly, the
// order in which checks run, and the environment settings read on the way.

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "harness/options/options.hpp"
#include "harness/report/style_table.hpp"
#include "tests/options/env_fixture.hpp"

namespace {

using harness::options::OptionsError;
using harness::options::ParseOutcome;
using harness::RunOptions;
using options_test::FakeEnv;
using options_test::lookup_in;

// Stands for a run with no settings at all, so a case that uses it cannot pick up variables from
// the machine running the tests. Both environments live at namespace scope because ErrorCase rows
// keep pointers to them.
const FakeEnv no_env;
// The marker alone does not enable gated options: `--force-run-in-process` is still refused under
// this environment until `-X unstable-options` is given too.
const FakeEnv unstable_env{{"HARNESS_UNSTABLE", "1"}};

// Takes the arguments by value so the program name can be put in front; the parser reads element 0
// as that name. Cases therefore list just what a user types after it. Tests that care about
// element 0 call parse_options directly.
ParseOutcome parse(std::vector<std::string> args, const FakeEnv& env) {
    args.insert(args.begin(), "prog");
    return harness::options::parse_options(args, lookup_in(env));
}

// The error of `outcome` when it is of `kind`; nullptr otherwise.
const OptionsError* error_of(const ParseOutcome& outcome, OptionsError::Kind kind) {
    // The check on `outcome` must come first, since error() may be called only when no value is
    // held. The result points into `outcome`, so callers keep the outcome in a named variable;
    // passing a temporary would leave the pointer dangling.
    return !outcome && outcome.error().kind == kind ? &outcome.error() : nullptr;
}
const OptionsError* usage_error(const ParseOutcome& outcome) { return error_of(outcome, OptionsError::Kind::usage); }
// Setting failures are a separate kind from usage errors, so a right message under the wrong kind
// still gives nullptr and fails the test that asked.
const OptionsError* setting_failure(const ParseOutcome& outcome) {
    return error_of(outcome, OptionsError::Kind::setting);
}
// A successful outcome holds a variant of commands. This gives nullptr both for a failed parse and
// for a success holding another command, and otherwise a pointer into `outcome` with the same
// lifetime rule as error_of.
template <class T>
const T* command_of(const ParseOutcome& outcome) {
    return outcome ? std::get_if<T>(&*outcome) : nullptr;
}

// Used for failure messages when a parse ended in an unexpected way. The last return is reached by
// elimination, so a new error kind or command would be described as RunOptions until it gets its
// own line above.
std::string describe(const ParseOutcome& outcome) {
    if (const auto* e = usage_error(outcome)) return "usage error: " + e->message;
    if (const auto* s = setting_failure(outcome)) return "setting failure: " + s->message;
    if (command_of<harness::options::HelpRequested>(outcome)) return "HelpRequested";
    return "RunOptions";
}

// Brackets keep argument borders visible: {"a b", ""} becomes "[a b][]", where plain spaces would
// hide the empty argument.
std::string join(const std::vector<std::string>& args) {
    std::string out;
    for (const auto& a : args) out += "[" + a + "]";
    return out;
}

// ---------------------------------------------------------------- numbers

struct NumberCase {
    std::string text;
    // Inclusive upper limit: with 255, the text "255" is accepted and "256" is too large.
    std::uint64_t max;
    // Holds either the value or the exact failure text, so a single comparison covers both
    // outcomes of parse_unsigned.
    std::expected<std::uint64_t, std::string> expected;
};

TEST(ParseUnsigned, AcceptsPlusAndDigitsAndNamesEveryFailure) {
    constexpr auto u64 = std::numeric_limits<std::uint64_t>::max();
    // Command-line errors quote these three texts after "(error: ", so a change of wording here
    // also shows up in the expected messages for --test-threads and --shuffle-seed.
    const std::unexpected<std::string> empty("cannot parse integer from empty string");
    const std::unexpected<std::string> invalid("invalid digit found in string");
    const std::unexpected<std::string> large("number too large to fit in target type");
    // Text is judged from left to right and the first problem decides. Twenty nines exceed
    // 18446744073709551615, yet with an "x" in front the bad character is met first and the result
    // is `invalid`. One leading plus is allowed, a sign without digits is an invalid digit rather
    // than an empty string, and leading zeros do not matter.
    const NumberCase cases[] = {
        {"", u64, empty},
        {"+", u64, invalid},
        {"-", u64, invalid},
        {"-1", u64, invalid},
        {"++1", u64, invalid},
        {" 1", u64, invalid},
        {"12a", u64, invalid},
        {"+4", u64, std::uint64_t{4}},
        {"007", u64, std::uint64_t{7}},
        {"0", u64, std::uint64_t{0}},
        {"18446744073709551615", u64, u64},
        {"18446744073709551616", u64, large},
        {"99999999999999999999x", u64, large},  // the overflow is met before the bad digit
        {"x99999999999999999999", u64, invalid},
        {"255", 255, std::uint64_t{255}},
        {"256", 255, large},
    };
    for (const auto& c : cases) {
        // The quotes in the message make a leading space or an empty text visible. EXPECT rather
        // than ASSERT lets the remaining rows run after a mismatch.
        EXPECT_EQ(harness::options::parse_unsigned(c.text, c.max), c.expected) << "text: '" << c.text << "'";
    }
}

// ----------------------------------------------------------------- errors

struct ErrorCase {
    std::vector<std::string> args;
    // Borrowed, not owned: the environment must outlive the table. That is why `bad_marker` is
    // declared before `cases` in the test below.
    const FakeEnv* env;
    std::string message;
};

// A std::string rather than a literal, so that rows can append it to a quoted option name with +.
// The style table test builds its expected message from it as well.
const std::string gate_tail = " is only accepted with unstable options enabled (-X unstable-options)";

TEST(ParseOptions, RejectsBadCommandLinesWithExactMessages) {
    // The marker's name is present but its value is std::nullopt, and the parser must answer as if
    // it were not set. An empty string is different: the success table shows that it does enable
    // the switch.
    const FakeEnv bad_marker{{"HARNESS_UNSTABLE", std::nullopt}};
    // Splitting errors win over everything, even over --help. After that the rows with two faults
    // pin the order of the checks: gated options, then the --include-ignored and --ignored
    // conflict, then --test-threads, --color and --format. For example, `--color=x
    // --test-threads=0` reports the thread count although the colour comes first on the line.
    // Gates have an order of their own too: `--shuffle --fail-fast` names fail-fast. Short and
    // long spellings count as one option, so `-q --quiet` is a repeat.
    const ErrorCase cases[] = {
        // splitting
        {{"--bogus"}, &no_env, "Unrecognized option: 'bogus'"},
        {{"--bogus=1"}, &no_env, "Unrecognized option: 'bogus'"},
        {{"--help", "--bogus"}, &no_env, "Unrecognized option: 'bogus'"},
        {{"-qz"}, &no_env, "Unrecognized option: 'z'"},
        {{"--z"}, &no_env, "Unrecognized option: 'z'"},
        {{"--=x"}, &no_env, "Unrecognized option: ''"},
        {{"--test-threads"}, &no_env, "Argument to option 'test-threads' missing"},
        {{"-X"}, &unstable_env, "Argument to option 'X' missing"},
        {{"--list=yes"}, &no_env, "Option 'list' does not take an argument"},
        {{"--list="}, &no_env, "Option 'list' does not take an argument"},
        {{"--h=1"}, &no_env, "Option 'h' does not take an argument"},
        {{"--exact", "--exact"}, &no_env, "Option 'exact' given more than once"},
        {{"-q", "--quiet"}, &no_env, "Option 'quiet' given more than once"},
        {{"--help", "-h"}, &no_env, "Option 'help' given more than once"},
        {{"--nocapture", "--nocapture"}, &no_env, "Option 'nocapture' given more than once"},
        {{"--color=auto", "--color=never"}, &no_env, "Option 'color' given more than once"},
        {{"-Xunstable-options", "-X", "unstable-options"}, &unstable_env,
         "Option 'X' given more than once"},
        // repeats are checked in declaration order, not command-line order
        {{"--exact", "--exact", "--include-ignored", "--include-ignored"}, &no_env,
         "Option 'include-ignored' given more than once"},
        // the next argument is taken whatever it looks like
        {{"--test-threads", "--list"}, &no_env,
         "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},

        // the unstable switch
        {{"-X", "unstable-options"}, &no_env,
         "the option `X` is only accepted on a development toolchain; set HARNESS_UNSTABLE to allow it"},
        {{"-Xunstable-options"}, &bad_marker,
         "the option `X` is only accepted on a development toolchain; set HARNESS_UNSTABLE to allow it"},
        {{"-Xunstable"}, &unstable_env,
         "the argument `unstable` of option `X` is not recognised (expected `unstable-options`)"},

        // gated options without the switch, even when the marker is set
        {{"--force-run-in-process"}, &unstable_env, "\"force-run-in-process\" flag" + gate_tail},
        {{"--exclude-should-panic"}, &no_env, "\"exclude-should-panic\" flag" + gate_tail},
        {{"--fail-fast"}, &no_env, "\"fail-fast\" flag" + gate_tail},
        {{"--report-time"}, &no_env, "\"report-time\" flag" + gate_tail},
        {{"--ensure-time"}, &no_env, "\"ensure-time\" flag" + gate_tail},
        {{"--shuffle"}, &no_env, "\"shuffle\" flag" + gate_tail},
        {{"--shuffle", "--fail-fast"}, &no_env, "\"fail-fast\" flag" + gate_tail},
        {{"--shuffle-seed=5"}, &no_env, "\"shuffle-seed\" option" + gate_tail},
        {{"--format=json"}, &no_env, "\"json\" format" + gate_tail},
        {{"--format", "junit"}, &no_env, "\"junit\" format" + gate_tail},

        // values
        {{"-Xunstable-options", "--shuffle-seed=x1"}, &unstable_env,
         "argument for --shuffle-seed must be a number (error: invalid digit found in string)"},
        {{"-Xunstable-options", "--shuffle-seed="}, &unstable_env,
         "argument for --shuffle-seed must be a number (error: cannot parse integer from empty string)"},
        {{"--test-threads", "0"}, &no_env, "argument for --test-threads must not be 0"},
        {{"--test-threads=+0"}, &no_env, "argument for --test-threads must not be 0"},
        {{"--test-threads=abc"}, &no_env,
         "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
        {{"--test-threads="}, &no_env,
         "argument for --test-threads must be a number > 0 (error: cannot parse integer from empty string)"},
        {{"--test-threads=-2"}, &no_env,
         "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
        {{"--test-threads=99999999999999999999999"}, &no_env,
         "argument for --test-threads must be a number > 0 (error: number too large to fit in target type)"},
        {{"--color=sometimes"}, &no_env,
         "argument for --color must be auto, always, or never (was sometimes)"},
        {{"--format=xml"}, &no_env,
         "argument for --format must be pretty, terse, json or junit (was xml)"},
        {{"--include-ignored", "--ignored"}, &no_env,
         "the options --include-ignored and --ignored are mutually exclusive"},

        // validation order: the first failing step decides
        {{"--format=xml", "--shuffle"}, &no_env, "\"shuffle\" flag" + gate_tail},
        {{"--shuffle-seed=x", "--include-ignored", "--ignored"}, &no_env,
         "\"shuffle-seed\" option" + gate_tail},
        {{"--test-threads=0", "--include-ignored", "--ignored"}, &no_env,
         "the options --include-ignored and --ignored are mutually exclusive"},
        {{"--color=x", "--test-threads=0"}, &no_env, "argument for --test-threads must not be 0"},
        {{"--format=xml", "--color=x"}, &no_env,
         "argument for --color must be auto, always, or never (was x)"},
    };
    for (const auto& c : cases) {
        // Kept in a variable because `error` points into it.
        const ParseOutcome outcome = parse(c.args, *c.env);
        const auto* error = usage_error(outcome);
        // Must be an ASSERT, as the next check dereferences the pointer. It ends the test at the
        // first row of the wrong kind, while a wrong message lets the loop go on.
        ASSERT_NE(error, nullptr) << join(c.args) << " gave " << describe(outcome);
        EXPECT_EQ(error->message, c.message) << join(c.args);
    }
}

// ------------------------------------------------------- setting failures

struct SettingCase {
    std::vector<std::string> args;
    // Held by value, unlike in ErrorCase, because the rows differ mainly in their settings and few
    // could share an environment.
    FakeEnv env;
    std::string message;
};

TEST(ParseOptions, MalformedSettingsEndTheRunThroughTheFailureReporter) {
    // Rows about time thresholds ask for a time option, while rows about the shuffle seed need
    // just the unstable switch. Both lists carry the switch because --report-time is refused
    // without it.
    const std::vector<std::string> report = {"-Xunstable-options", "--report-time"};
    const std::vector<std::string> plain = {"-Xunstable-options"};
    // A threshold setting is "warn,critical". "5,3" splits into warn 5 and critical 3 and fails
    // because 5 exceeds 3; equal values pass, as "+7,7" does in the success table. "1,2,3" splits
    // into "1" and "2,3", and the second part is no number. With "a,b" the first value is the one
    // reported. An empty seed is an error, not the same as an unset one.
    const SettingCase cases[] = {
        {report, {{"HARNESS_UNSTABLE", "1"}, {"HARNESS_TIME_UNIT", "100"}},
         "Duration variable HARNESS_TIME_UNIT expected to have 2 numbers separated by comma, but got 100"},
        {report, {{"HARNESS_UNSTABLE", "1"}, {"HARNESS_TIME_INTEGRATION", "1,x"}},
         "Duration value in variable HARNESS_TIME_INTEGRATION is expected to be a number, but got x"},
        {report, {{"HARNESS_UNSTABLE", "1"}, {"HARNESS_TIME_DOCTEST", "a,b"}},
         "Duration value in variable HARNESS_TIME_DOCTEST is expected to be a number, but got a"},
        // split at the first comma only
        {report, {{"HARNESS_UNSTABLE", "1"}, {"HARNESS_TIME_UNIT", "1,2,3"}},
         "Duration value in variable HARNESS_TIME_UNIT is expected to be a number, but got 2,3"},
        {report, {{"HARNESS_UNSTABLE", "1"}, {"HARNESS_TIME_UNIT", "5,3"}},
         "Test execution warn time should be less or equal to the critical time"},
        // kinds are read unit, integration, doc example
        {{"-Xunstable-options", "--ensure-time"},
         {{"HARNESS_UNSTABLE", "1"}, {"HARNESS_TIME_UNIT", "9,1"}, {"HARNESS_TIME_DOCTEST", "x"}},
         "Test execution warn time should be less or equal to the critical time"},
        {plain, {{"HARNESS_UNSTABLE", "1"}, {"HARNESS_SHUFFLE_SEED", "abc"}},
         "HARNESS_SHUFFLE_SEED is `abc`, should be a number."},
        {plain, {{"HARNESS_UNSTABLE", "1"}, {"HARNESS_SHUFFLE_SEED", ""}},
         "HARNESS_SHUFFLE_SEED is ``, should be a number."},
        {plain, {{"HARNESS_UNSTABLE", "1"}, {"HARNESS_SHUFFLE_SEED", "18446744073709551616"}},
         "HARNESS_SHUFFLE_SEED is `18446744073709551616`, should be a number."},
        // a bad threshold is found before a bad command-line value further on
        {{"-Xunstable-options", "--report-time", "--test-threads=0"},
         {{"HARNESS_UNSTABLE", "1"}, {"HARNESS_TIME_UNIT", "1"}},
         "Duration variable HARNESS_TIME_UNIT expected to have 2 numbers separated by comma, but got 1"},
    };
    for (const auto& c : cases) {
        const ParseOutcome outcome = parse(c.args, c.env);
        const auto* failure = setting_failure(outcome);
        ASSERT_NE(failure, nullptr) << join(c.args) << " gave " << describe(outcome);
        EXPECT_EQ(failure->message, c.message) << join(c.args);
    }
}

// -------------------------------------------------------------- successes

void expect_same(const RunOptions& got, const RunOptions& want) {
    // Comparing member by member makes a failure name the option that differs. A member added to
    // RunOptions needs a line here, or the success tests will not notice a wrong value in it.
    EXPECT_EQ(got.list, want.list);
    EXPECT_EQ(got.filters, want.filters);
    EXPECT_EQ(got.exact, want.exact);
    EXPECT_EQ(got.force_run_in_process, want.force_run_in_process);
    EXPECT_EQ(got.exclude_should_panic, want.exclude_should_panic);
    EXPECT_EQ(got.ignored_mode, want.ignored_mode);
    EXPECT_EQ(got.run_tests, want.run_tests);
    EXPECT_EQ(got.run_benchmarks, want.run_benchmarks);
    EXPECT_EQ(got.logfile, want.logfile);
    EXPECT_EQ(got.nocapture, want.nocapture);
    EXPECT_EQ(got.color, want.color);
    EXPECT_EQ(got.style, want.style);
    EXPECT_EQ(got.shuffle, want.shuffle);
    EXPECT_EQ(got.shuffle_seed, want.shuffle_seed);
    EXPECT_EQ(got.test_threads, want.test_threads);
    EXPECT_EQ(got.skip, want.skip);
    EXPECT_EQ(got.show_output, want.show_output);
    EXPECT_EQ(got.fail_fast, want.fail_fast);
    // Stops this helper when just one side has time options; otherwise the code below would
    // dereference an empty optional. The ASSERT returns from the helper alone, so the calling test
    // continues with its next row.
    ASSERT_EQ(got.time_options.has_value(), want.time_options.has_value());
    if (got.time_options) {
        const auto& g = *got.time_options;
        const auto& w = *want.time_options;
        EXPECT_EQ(g.error_on_excess, w.error_on_excess);
        // Pairs each threshold with its counterpart by pointer, so one loop can check the four
        // kinds without copying them.
        const std::pair<const harness::TimeThreshold*, const harness::TimeThreshold*> kinds[] = {
            {&g.unit, &w.unit}, {&g.integration, &w.integration},
            {&g.doctest, &w.doctest}, {&g.unknown, &w.unknown}};
        for (const auto& [a, b] : kinds) {
            // Compares plain counts, so a failure prints two numbers.
            EXPECT_EQ(a->warn.count(), b->warn.count());
            EXPECT_EQ(a->critical.count(), b->critical.count());
        }
    }
}

// A row states just how its result differs from a default RunOptions; an empty `expect` body means
// the arguments and settings must change nothing.
struct SuccessCase {
    std::vector<std::string> args;
    FakeEnv env;
    std::function<void(RunOptions&)> expect;  // turns the defaults into the expected options
};

using ms = std::chrono::milliseconds;

TEST(ParseOptions, BuildsRunOptionsFromArgumentsAndSettings) {
    const std::string u = "-Xunstable-options";
    // Several rows settle which source wins. An explicit --format beats -q, so `-q
    // --format=pretty` gives the default style. --no-capture beats HARNESS_NOCAPTURE=0, where "0"
    // means off and an empty value means on. --shuffle-seed=+42 beats a seed setting of "bad",
    // which would otherwise be a setting failure. Without the switch, malformed seed and time
    // settings do no harm, even with the marker set.
    const SuccessCase cases[] = {
        {{}, {}, [](RunOptions&) {}},
        {{"-q"}, {}, [](RunOptions& o) { o.style = harness::Style::terse; }},
        {{"-q", "--format=pretty"}, {}, [](RunOptions&) {}},
        {{"--format", "terse"}, {}, [](RunOptions& o) { o.style = harness::Style::terse; }},
        {{"--test-threads=+4"}, {}, [](RunOptions& o) { o.test_threads = 4; }},
        {{"--test-threads", "3"}, {}, [](RunOptions& o) { o.test_threads = 3; }},
        {{"--skip", "a", "--skip=b"}, {}, [](RunOptions& o) { o.skip = {"a", "b"}; }},
        {{"hook_check", "--", "--exact"}, {},
         [](RunOptions& o) { o.filters = {"hook_check", "--exact"}; }},
        {{"a", "--exact", "b", "-", ""}, {},
         [](RunOptions& o) {
             // Options may stand between filters and are taken out of the list, while a lone "-"
             // and an empty argument count as filters. The row above shows that "--" itself is
             // dropped and that "--exact" after it is a filter.
             o.filters = {"a", "b", "-", ""};
             o.exact = true;
         }},
        {{"--nocapture"}, {}, [](RunOptions& o) { o.nocapture = true; }},
        {{"--no-capture"}, {{"HARNESS_NOCAPTURE", "0"}}, [](RunOptions& o) { o.nocapture = true; }},
        {{}, {{"HARNESS_NOCAPTURE", "0"}}, [](RunOptions&) {}},
        {{}, {{"HARNESS_NOCAPTURE", "1"}}, [](RunOptions& o) { o.nocapture = true; }},
        {{}, {{"HARNESS_NOCAPTURE", ""}}, [](RunOptions& o) { o.nocapture = true; }},
        {{}, {{"HARNESS_NOCAPTURE", std::nullopt}}, [](RunOptions&) {}},
        {{"--color=always"}, {}, [](RunOptions& o) { o.color = harness::ColorChoice::always; }},
        {{"--color", "never"}, {}, [](RunOptions& o) { o.color = harness::ColorChoice::never; }},
        {{"--color=auto"}, {}, [](RunOptions&) {}},
        {{"--ignored"}, {}, [](RunOptions& o) { o.ignored_mode = harness::IgnoredMode::only; }},
        {{"--include-ignored"}, {},
         [](RunOptions& o) { o.ignored_mode = harness::IgnoredMode::include; }},
        {{"--bench"}, {},
         [](RunOptions& o) {
             // Given alone, --bench replaces the default choice of running tests. With --test
             // added, as in the next row, tests stay on and just run_benchmarks differs from the
             // defaults.
             o.run_tests = false;
             o.run_benchmarks = true;
         }},
        {{"--bench", "--test"}, {}, [](RunOptions& o) { o.run_benchmarks = true; }},
        {{"--test", "--list", "--show-output"}, {},
         [](RunOptions& o) {
             // --test leaves no trace in the expected options because run_tests is already on by
             // default.
             o.list = true;
             o.show_output = true;
         }},
        // settings read only with unstable options
        {{}, {{"HARNESS_UNSTABLE", "1"}, {"HARNESS_SHUFFLE", "1"}, {"HARNESS_SHUFFLE_SEED", "x"},
              {"HARNESS_TIME_UNIT", "x"}},
         [](RunOptions&) {}},
        {{u}, {{"HARNESS_UNSTABLE", ""}}, [](RunOptions&) {}},
        {{u, "--shuffle"}, {{"HARNESS_UNSTABLE", "1"}}, [](RunOptions& o) { o.shuffle = true; }},
        {{u}, {{"HARNESS_UNSTABLE", "1"}, {"HARNESS_SHUFFLE", "yes"}},
         [](RunOptions& o) { o.shuffle = true; }},
        {{u}, {{"HARNESS_UNSTABLE", "1"}, {"HARNESS_SHUFFLE", "0"}}, [](RunOptions&) {}},
        {{u, "--shuffle-seed=+42"}, {{"HARNESS_UNSTABLE", "1"}, {"HARNESS_SHUFFLE_SEED", "bad"}},
         [](RunOptions& o) { o.shuffle_seed = 42; }},
        {{"-X", "unstable-options"},
         {{"HARNESS_UNSTABLE", "1"}, {"HARNESS_SHUFFLE_SEED", "18446744073709551615"}},
         [](RunOptions& o) { o.shuffle_seed = std::numeric_limits<std::uint64_t>::max(); }},
        {{u}, {{"HARNESS_UNSTABLE", "1"}, {"HARNESS_SHUFFLE_SEED", std::nullopt}},
         [](RunOptions&) {}},
        {{"-qXunstable-options", "--shuffle"}, {{"HARNESS_UNSTABLE", "1"}},
         [](RunOptions& o) {
             // "-qXunstable-options" is read letter by letter: q takes no value, then X takes the
             // rest, "unstable-options". If X were not recognised there, --shuffle would be
             // refused at its gate.
             o.style = harness::Style::terse;
             o.shuffle = true;
         }},
        {{u, "--format=json"}, {{"HARNESS_UNSTABLE", "1"}},
         [](RunOptions& o) { o.style = harness::Style::json; }},
        {{u, "-q", "--format=junit"}, {{"HARNESS_UNSTABLE", "1"}},
         [](RunOptions& o) { o.style = harness::Style::junit; }},
        {{u, "--fail-fast", "--force-run-in-process", "--exclude-should-panic"},
         {{"HARNESS_UNSTABLE", "1"}},
         [](RunOptions& o) {
             o.fail_fast = true;
             o.force_run_in_process = true;
             o.exclude_should_panic = true;
         }},
        {{u, "--report-time"}, {{"HARNESS_UNSTABLE", "1"}},
         [](RunOptions& o) { o.time_options = harness::TimeOptions{}; }},
        {{u, "--ensure-time"},
         {{"HARNESS_UNSTABLE", "1"}, {"HARNESS_TIME_UNIT", "10,20"}, {"HARNESS_TIME_DOCTEST", "+7,7"},
          {"HARNESS_TIME_INTEGRATION", std::nullopt}},
         [](RunOptions& o) {
             // Starts from the default thresholds and replaces just the two kinds whose settings
             // have a value. HARNESS_TIME_INTEGRATION is std::nullopt, so integration keeps its
             // default. Unlike --report-time, whose row expects plain defaults, --ensure-time also
             // turns on error_on_excess.
             harness::TimeOptions t;
             t.error_on_excess = true;
             t.unit = {ms(10), ms(20)};
             t.doctest = {ms(7), ms(7)};
             o.time_options = t;
         }},
    };
    for (const auto& c : cases) {
        // Mismatches are raised inside expect_same, at the same source lines whichever row is
        // being checked; the trace adds the arguments to the message.
        SCOPED_TRACE(join(c.args));
        const ParseOutcome outcome = parse(c.args, c.env);
        const auto* got = command_of<RunOptions>(outcome);
        ASSERT_NE(got, nullptr) << describe(outcome);
        // Created afresh in each round, so one row's changes cannot leak into the next.
        RunOptions want;
        c.expect(want);
        expect_same(*got, want);
    }
}

TEST(ParseOptions, EmptyArgumentListGivesDefaults) {
    // Bypasses parse(), which would insert a program name. The list is completely empty, so the
    // parser must cope without element 0.
    const ParseOutcome outcome = harness::options::parse_options({}, lookup_in(no_env));
    const auto* got = command_of<RunOptions>(outcome);
    ASSERT_NE(got, nullptr) << describe(outcome);
    expect_same(*got, RunOptions{});
}

// Every row of the style table, so a new style is parsed, gated and named in
// the help by its row alone.
TEST(ParseOptions, ReadsEveryStyleOfTheStyleTable) {
    // The help text becomes a string of its own because the parsed outcome is a temporary that is
    // gone after this statement.
    const std::string help = std::get<harness::options::HelpRequested>(*parse({"--help"}, no_env)).text;
    for (const harness::report::StyleRow& row : harness::report::style_table()) {
        const std::string spelling(row.spelling);
        SCOPED_TRACE(spelling);
        // The style is passed as a separate argument here and in the `--format=` form further
        // down, so both ways of giving a value are tried for each row.
        const ParseOutcome plain = parse({"--format", spelling}, no_env);
        // The row's own flag decides what is expected without the switch: an unstable style must
        // be refused with the gate message that quotes its spelling, and a stable one must parse.
        if (row.unstable) {
            const OptionsError* error = usage_error(plain);
            ASSERT_NE(error, nullptr) << describe(plain);
            EXPECT_EQ(error->message, "\"" + spelling + "\" format" + gate_tail);
        } else {
            const auto* got = command_of<RunOptions>(plain);
            ASSERT_NE(got, nullptr) << describe(plain);
            EXPECT_EQ(got->style, row.style);
        }
        // With marker and switch both present, stable and unstable rows alike must yield their
        // style, so this part stands outside the branch.
        const ParseOutcome gated = parse({"-X", "unstable-options", "--format=" + spelling}, unstable_env);
        const auto* got = command_of<RunOptions>(gated);
        ASSERT_NE(got, nullptr) << describe(gated);
        EXPECT_EQ(got->style, row.style);
        // Looks for spelling and description as one piece of text, so a description printed beside
        // the wrong style does not pass.
        EXPECT_NE(help.find(spelling + " = " + std::string(row.help)), std::string::npos);
    }
}

// ------------------------------------------------------------------- help

TEST(ParseOptions, HelpShortCircuitsEverythingAfterSplitting) {
    const std::vector<std::vector<std::string>> lines = {
        {"--help"},
        {"-h"},
        {"--h"},
        {"-qh"},
        {"--help", "--format=bogus"},
        {"--test-threads=0", "-h", "--include-ignored", "--ignored"},
        {"--shuffle", "-h"},
        {"-Xwrong", "--help"},
    };
    // The marker is set so that `-Xwrong` would fail for its argument rather than for the
    // toolchain check; help must win over that as well.
    const FakeEnv env{{"HARNESS_UNSTABLE", "1"}, {"HARNESS_SHUFFLE_SEED", "bad"}};
    for (const auto& args : lines) {
        const ParseOutcome outcome = parse(args, env);
        const auto* help = command_of<harness::options::HelpRequested>(outcome);
        ASSERT_NE(help, nullptr) << join(args) << " gave " << describe(outcome);
        // "prog" is the name that parse() inserts. Comparing the whole text also shows that other
        // options on the line, such as -q, do not alter it.
        EXPECT_EQ(help->text, harness::options::help_text("prog")) << join(args);
    }
}

TEST(ParseOptions, HelpNamesTheProgramAsReceived) {
    // Element 0 contains a directory and a space, and the usage line must show it whole, neither
    // shortened to a base name nor quoted.
    const std::vector<std::string> args = {"./build/hook chain", "--help"};
    const ParseOutcome outcome = harness::options::parse_options(args, lookup_in(no_env));
    const auto* help = command_of<harness::options::HelpRequested>(outcome);
    ASSERT_NE(help, nullptr) << describe(outcome);
    EXPECT_TRUE(help->text.starts_with("Usage: ./build/hook chain [OPTIONS] [FILTERS...]\n\nOptions:\n"));
}

// ---------------------------------------------------------------- logfile

TEST(ParseOptions, LogfileWarnsOnStandardErrorWithoutLineFeed) {
    // Capturing has to begin before the parse, since the warning is written while parsing.
    testing::internal::CaptureStderr();
    const ParseOutcome outcome = parse({"--logfile", "out.txt"}, no_env);
    // Reading the captured text also ends the capture. It comes before the ASSERT below so that an
    // early return cannot leave the capture open; googletest allows one standard error capture at
    // a time. Exact equality is what rules out a trailing line feed.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "warning: `--logfile` is deprecated");
    const auto* got = command_of<RunOptions>(outcome);
    ASSERT_NE(got, nullptr) << describe(outcome);
    EXPECT_EQ(got->logfile, std::optional<std::string>("out.txt"));

    // No warning without the option, nor when a later step fails.
    testing::internal::CaptureStderr();
    const ParseOutcome plain = parse({}, no_env);
    // The bad colour makes this parse fail although --logfile itself is valid, so the warning must
    // wait until the colour check has passed. One capture spans both parses, and a warning from
    // either would break the comparison.
    const ParseOutcome failed = parse({"--logfile=out.txt", "--color=x"}, no_env);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Confirms that the silence came from one success and one usage error, and not from two parses
    // that ended in some other way.
    EXPECT_NE(command_of<RunOptions>(plain), nullptr);
    EXPECT_NE(usage_error(failed), nullptr);
}

}  // namespace
