/*
 * Derives what `--format` shows and accepts from the style table, so the hint, the description,
 * the accepted spellings and the error text stay in step.
 */
#include "harness/options/format_option.hpp"

#include "harness/options/gate_message.hpp"
#include "harness/report/style_table.hpp"

namespace harness::options {

namespace {

std::string join_spellings(std::string_view separator, std::string_view last_separator) {
    const auto styles = report::style_table();
    std::string joined;
    for (std::size_t i = 0; i < styles.size(); ++i) {
        // Only the last spelling gets `last_separator`: a, b and c with ", " and " or " give "a, b
        // or c".
        if (i != 0) joined += i + 1 == styles.size() ? last_separator : separator;
        joined += styles[i].spelling;
    }
    return joined;
}

}  // namespace

std::string_view format_hint() {
    // Static because the caller gets a view into this string, and the option table keeps that view
    // for the whole run.
    static const std::string hint = join_spellings("|", "|");
    return hint;
}

std::string_view format_description() {
    static const std::string description = [] {
        std::string text = "Configure formatting of output:";
        for (const report::StyleRow& row : report::style_table()) {
            if (&row != &report::style_table().front()) text += ';';
            text += '\n';
            text += row.spelling;
            text += " = ";
            text += row.help;
        }
        return text;
    }();
    return description;
}

std::expected<Style, std::string> read_format(std::string_view argument, bool unstable) {
    const report::StyleRow* row = report::find_style(argument);
    if (row == nullptr) {
        return std::unexpected("argument for --format must be " + join_spellings(", ", " or ") + " (was " +
                               std::string(argument) + ")");
    }
    // The spelling is checked first, so the gate message is given only for a style that exists.
    if (row->unstable && !unstable) return std::unexpected(gate_message(argument, "format"));
    return row->style;
}

}  // namespace harness::options
