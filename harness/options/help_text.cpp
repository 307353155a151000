/*
 * Builds the help text as one string: the usage line, a row for each option that is not hidden,
 * then the fixed closing text. format_option_row lays out the name column and appends the
 * description, which reflow_description has broken into rows. Both measure width with columns, so
 * text with multi-byte characters keeps its alignment. Nothing is printed here; the caller
 * receives the finished string.
 */
#include <string>
#include <string_view>
#include <vector>

#include "harness/options/options.hpp"
#include "harness/options/help_rows.hpp"
#include "harness/options/option_table.hpp"

namespace harness::options {

namespace {

// Unlike std::isspace, this does not depend on the locale and is well defined for negative char
// values, which the bytes of multi-byte characters can be.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// Characters, not bytes: a multi-byte character takes one column.
std::size_t columns(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: the two bytes 0xC3 0xA9
        // count as one column.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

// The words are views into `line`, so they are valid only while its text is.
std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && is_space(line[pos])) ++pos;
        const std::size_t start = pos;
        while (pos < line.size() && !is_space(line[pos])) ++pos;
        // Trailing spaces leave `start` at the end of the line; the test keeps that from adding an
        // empty word.
        if (pos > start) words.push_back(line.substr(start, pos - start));
    }
    return words;
}

// The text after the option rows; the capture sentence and the attribute
// entries describe this runner's own settings and case markers.
constexpr std::string_view closing_text =
    "\n\n"
    "The FILTER string is tested against the name of all tests, and only those\n"
    "tests whose names contain the filter are run. Multiple filter strings may\n"
    "be passed, which will run all tests matching any of the filters.\n"
    "\n"
    "By default, all tests are run in parallel. This can be altered with the\n"
    "--test-threads flag when running tests (set it to 1).\n"
    "\n"
    "By default, the tests are run in alphabetical order. Use --shuffle to run\n"
    "the tests in random order. Pass the generated \"shuffle seed\" to\n"
    "--shuffle-seed to run the tests in the same order again. Note that\n"
    "--shuffle and --shuffle-seed do not affect whether the tests are run in\n"
    "parallel.\n"
    "\n"
    "All tests have their standard output and standard error captured by default.\n"
    "This can be overridden with the --no-capture flag or by setting HARNESS_NOCAPTURE to a "
    "value other than \"0\".\n"
    "Logging is not captured by default.\n"
    "\n"
    "Test Attributes:\n"
    "\n"
    "    test             - Marks a function as a test case. The function takes\n"
    "                       no arguments.\n"
    "    bench            - Marks a function as a benchmark, run with --bench.\n"
    "                       The function takes one argument, the timer it uses.\n"
    "    expected_failure - The test passes only if it fails. Given a text, it\n"
    "                       passes only if the failure message contains that\n"
    "                       text.\n"
    "    ignore           - The test is skipped during normal runs. Run it with\n"
    "                       --ignored or --include-ignored.\n";

}  // namespace

std::vector<std::string> reflow_description(std::string_view text) {
    std::vector<std::string> rows;
    std::string_view rest = trim(text);
    while (true) {
        const std::size_t nl = rest.find('\n');
        const std::string_view line = rest.substr(0, nl);
        std::string row;
        // The first word of a row is taken whatever its length. After that the joining space
        // counts too: with 50 columns used, a three-letter word still fits (50 + 1 + 3 = 54),
        // while a four-letter one starts the next row.
        for (const std::string_view word : words_of(line)) {
            if (row.empty()) {
                row = word;
            } else if (columns(row) + 1 + columns(word) <= help_text_width) {
                row += ' ';
                row += word;
            } else {
                rows.push_back(std::move(row));
                row = word;
            }
        }
        // A blank line has no words and so yields no row; blank lines cannot be used to space out
        // a description.
        if (!row.empty()) rows.push_back(std::move(row));
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    return rows;
}

std::string format_option_row(const OptionSpec& spec) {
    // For `-h, --help ` the row reaches 4 + 4 + 7 = 15 columns and is padded with 9 more. An
    // option without a short name gets four spaces in its place, so that the long names line up.
    std::string row = "    ";
    if (spec.short_name != '\0') {
        row += '-';
        row += spec.short_name;
        row += spec.long_name.empty() ? " " : ", ";
    } else {
        row += "    ";
    }
    if (!spec.long_name.empty()) {
        row += "--";
        row += spec.long_name;
        row += ' ';
    }
    if (spec.takes_argument()) row += spec.hint;

    const std::string separator = "\n" + std::string(help_name_width, ' ');
    const std::size_t width = columns(row);
    // A name part that fills the column pushes the description to the next line:
    // `--exclude-should-panic ` comes to 8 + 23 = 31 columns, past the 24 available.
    if (width < help_name_width) {
        row.append(help_name_width - width, ' ');
    } else {
        row += separator;
    }
    const std::vector<std::string> lines = reflow_description(spec.description);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) row += separator;
        row += lines[i];
    }
    return row;
}

}  // namespace harness::options

namespace harness::options {

std::string help_text(std::string_view program) {
    std::string text = "Usage: ";
    text += program;
    text += " [OPTIONS] [FILTERS...]";
    text += "\n\nOptions:\n";
    bool first = true;
    for (const options::OptionSpec& spec : options::option_table()) {
        if (spec.hidden) continue;
        // The line feed goes before each row but the first one shown. A flag tracks this rather
        // than the index, because hidden rows are passed over.
        if (!first) text += '\n';
        first = false;
        text += options::format_option_row(spec);
    }
    // Ends the last option row; the two line feeds that open the closing text then make two blank
    // lines.
    text += '\n';
    text += options::closing_text;
    return text;
}

}  // namespace harness::options
