// The help text: exact rows, the re-flow of descriptions, and the layout
// around the option rows.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "harness/options/options.hpp"
#include "harness/options/help_rows.hpp"
#include "harness/options/option_table.hpp"

namespace {

using harness::options::Opt;

// Width of the name column: descriptions begin right after these 24 spaces.
const std::string pad(24, ' ');

// Empty lines inside the text are kept, but a final newline adds no empty last line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(HelpText, ShowsTheDocumentedRowsExactly) {
    const std::string help = harness::options::help_text("prog");
    // The newlines around a row pin it to whole lines. A name part that fits in 24 columns shares
    // its line with the description: "-X unstable-options" takes 4 + 19 = 23, plus one space.
    // "--include-ignored" takes 8 + 17 = 25, so its description starts on the next line.
    const std::string rows[] = {
        "\n    -h, --help          Display this message\n",
        "\n        --logfile PATH  Write logs to the specified file (deprecated)\n",
        "\n        --test-threads n_threads\n" + pad +
            "Number of threads used for running tests in parallel\n",
        "\n        --color auto|always|never\n" + pad + "Configure coloring of output:\n" + pad +
            "auto = colorize if stdout is a tty and tests are run\n" + pad +
            "on serially (default);\n" + pad + "always = always colorize output;\n" + pad +
            "never = never colorize output;\n",
        "\n        --format pretty|terse|json|junit\n" + pad + "Configure formatting of output:\n" +
            pad + "pretty = Print verbose output;\n" + pad +
            "terse = Display one character per test;\n" + pad + "json = Output a json document;\n" +
            pad + "junit = Output a JUnit document\n",
        // a flag row keeps the space after its name before breaking the line
        "\n        --include-ignored \n" + pad + "Run ignored and not ignored tests\n",
        "\n    -q, --quiet         Display one character per test instead of one line.\n" + pad +
            "Alias to --format=terse\n",
        "\n        --skip FILTER   Skip tests whose names contain FILTER (this flag can\n" + pad +
            "be used multiple times)\n",
        // a short name without a long one is followed by a single space
        "\n    -X unstable-options Enable unstable flags of the runner:\n" + pad +
            "unstable-options = allow use of experimental features\n",
    };
    for (const auto& row : rows) EXPECT_NE(help.find(row), std::string::npos) << row;
}

TEST(HelpText, FramesTheRowsWithUsageAndClosingText) {
    const std::string help = harness::options::help_text("prog");
    EXPECT_TRUE(help.starts_with("Usage: prog [OPTIONS] [FILTERS...]\n\nOptions:\n        --include-ignored \n"));
    // The search is case-sensitive, so neither "--no-capture" nor "HARNESS_NOCAPTURE", both
    // expected below, trips it.
    EXPECT_EQ(help.find("nocapture"), std::string::npos);

    // The last option row, then two empty lines, then the closing text.
    const std::string last_row = "\n        --shuffle-seed SEED\n" + pad +
                                 "Run tests in random order; seed the random number\n" + pad +
                                 "generator with SEED\n\n\nThe FILTER string";
    const std::size_t at = help.find(last_row);
    // Fatal, because the position is used below to cut out the closing text.
    ASSERT_NE(at, std::string::npos);
    ASSERT_TRUE(help.ends_with("\n"));

    const std::vector<std::string> closing = lines_of(help.substr(help.find("The FILTER string", at)));
    const std::vector<std::string> fixed = {
        "The FILTER string is tested against the name of all tests, and only those",
        "tests whose names contain the filter are run. Multiple filter strings may",
        "be passed, which will run all tests matching any of the filters.",
        "",
        "By default, all tests are run in parallel. This can be altered with the",
        "--test-threads flag when running tests (set it to 1).",
        "",
        "By default, the tests are run in alphabetical order. Use --shuffle to run",
        "the tests in random order. Pass the generated \"shuffle seed\" to",
        "--shuffle-seed to run the tests in the same order again. Note that",
        "--shuffle and --shuffle-seed do not affect whether the tests are run in",
        "parallel.",
        "",
        "All tests have their standard output and standard error captured by default.",
    };
    // There are 14 fixed lines, so this demands at least 20: indexes 14 to 18 are read directly
    // below, and one more line must exist for the entries.
    ASSERT_GT(closing.size(), fixed.size() + 5);
    for (std::size_t i = 0; i < fixed.size(); ++i) EXPECT_EQ(closing[i], fixed[i]) << "line " << i;

    // The capture line is checked by its parts only, so its exact wording may change as long as it
    // names the flag, the variable and the "0" value.
    const std::string& capture = closing[14];
    EXPECT_NE(capture.find("--no-capture"), std::string::npos) << capture;
    EXPECT_NE(capture.find("HARNESS_NOCAPTURE"), std::string::npos) << capture;
    EXPECT_NE(capture.find("\"0\""), std::string::npos) << capture;
    EXPECT_EQ(closing[15], "Logging is not captured by default.");
    EXPECT_EQ(closing[16], "");
    EXPECT_EQ(closing[17], "Test Attributes:");
    EXPECT_EQ(closing[18], "");

    // Four marker entries, each starting at column 5 and followed only by
    // its own indented continuation lines.
    std::vector<std::string> entries;
    for (std::size_t i = 19; i < closing.size(); ++i) {
        const std::string& line = closing[i];
        // An empty line fails here, before its fifth character is looked at.
        ASSERT_TRUE(line.starts_with("    ")) << line;
        // A non-space in column 5 starts a new entry; a deeper indent continues the one before.
        if (line[4] != ' ') entries.push_back(line);
    }
    // Fatal, since entries[3] is read next.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_NE(entries[3].find("ignore"), std::string::npos);
    EXPECT_NE(help.find("--ignored or --include-ignored"), std::string::npos);
}

TEST(HelpText, ListsVisibleOptionsInDeclarationOrderWithinTheColumns) {
    const std::string help = harness::options::help_text("prog");
    // Zero works as the start because the usage text comes before the first row, so any row is
    // found at a later position.
    std::size_t previous = 0;
    for (const auto& spec : harness::options::option_table()) {
        if (spec.hidden) continue;
        const std::string row = harness::options::format_option_row(spec);
        // The formatted row has no newline at either end, so adding both demands whole lines and
        // rules out a match inside a longer row.
        const std::size_t at = help.find("\n" + row + "\n");
        ASSERT_NE(at, std::string::npos) << spec.display_name();
        EXPECT_GT(at, previous) << spec.display_name();
        previous = at;
        // Every description row starts at column 25 and fits in 54 columns.
        const std::vector<std::string> lines = lines_of(row);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // A first line shorter than 24 columns had room for the start of the description, so
            // breaking there is wrong. "        --include-ignored " is 26 long and may break.
            if (i == 0 && lines.size() > 1 && lines[0].size() < 24) {
                ADD_FAILURE() << "short name column broken early: " << lines[0];
            }
            // Lines this short have no description part to check, and the guard also keeps the
            // subtraction below from wrapping around.
            if (lines[i].size() <= 24) continue;
            // The name column must be blank on continuation lines and not blank on the first: for
            // i = 0 both sides are false, for later lines both are true.
            EXPECT_EQ(lines[i].substr(0, 24).find_first_not_of(' ') == std::string::npos, i > 0)
                << lines[i];
            EXPECT_LE(lines[i].size() - 24, harness::options::help_text_width) << lines[i];
        }
    }
}

// Checks each row alone rather than the whole help text, so a name mentioned under one option
// can't hide its absence from the other.
TEST(HelpText, TimeOptionsNameTheirSettingsAndFormat) {
    for (const Opt opt : {Opt::report_time, Opt::ensure_time}) {
        const std::string row = harness::options::format_option_row(harness::options::spec_of(opt));
        for (const char* name : {"HARNESS_TIME_UNIT", "HARNESS_TIME_INTEGRATION", "HARNESS_TIME_DOCTEST"}) {
            EXPECT_NE(row.find(name), std::string::npos) << name << " in " << row;
        }
    }
    const std::string report =
        harness::options::format_option_row(harness::options::spec_of(Opt::report_time));
    // The sample value shows users the format of the settings, two numbers joined by a comma.
    EXPECT_NE(report.find("500,2000"), std::string::npos) << report;
    EXPECT_NE(report.find("--format=terse"), std::string::npos) << report;
}

TEST(HelpText, ReflowFillsWordsLineByLine) {
    using harness::options::reflow_description;
    const std::string long_word(60, 'w');
    // 26 + 1 + 27 = 54 characters, exactly a full row; adding " c" would make 56, so "c" must move
    // to the next row.
    const std::string fifty_four = std::string(26, 'a') + " " + std::string(27, 'b');
    struct Case {
        std::string text;
        std::vector<std::string> rows;
    };
    // Runs of blanks shrink to one space, while line breaks in the source are kept as row breaks.
    // Blank lines give no row, and "\r" counts as a blank. The 60-letter word is wider than a row:
    // it is neither cut nor dropped but gets a row to itself, with "x" and "y" on their own rows
    // around it.
    const Case cases[] = {
        {"  one \t two  ", {"one two"}},
        {"", {}},
        {"first\n\n   \nsecond", {"first", "second"}},
        {fifty_four + " c", {fifty_four, "c"}},
        {"x " + long_word + " y", {"x", long_word, "y"}},
        {"a\r\nb", {"a", "b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(reflow_description(c.text), c.rows) << c.text;
}

}  // namespace
