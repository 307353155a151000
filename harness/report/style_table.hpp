#pragma once
// The report styles, one row each: how `--format` spells it, whether it is
// gated behind unstable options, its line in the help text, and the classes
// that write its run and its listing. Option parsing, the help rows and the
// factory all read this table, so a style is added here and nowhere else in
// the runner.

#include <memory>
#include <span>
#include <string_view>

#include "harness/core/run_options.hpp"
#include "harness/report/formatter.hpp"
#include "harness/terminal/output_sink.hpp"

namespace harness::report {

struct StyleRow {
    Style style;
    std::string_view spelling;  // the argument of `--format`
    bool unstable;              // accepted only with unstable options enabled
    std::string_view help;      // what the style writes, as the `--format` help row says it
    std::unique_ptr<RunFormatter> (*make_run)(terminal::OutputSink& sink, const FormatterSettings& settings);
    std::unique_ptr<ListingFormatter> (*make_listing)(terminal::OutputSink& sink);
};

// Every style in `Style` order, which is also the order the help text and
// the `--format` error name them in.
std::span<const StyleRow> style_table();

// The row of `style`.
const StyleRow& style_row(Style style);

// The row whose spelling is exactly `spelling`, or nullptr.
const StyleRow* find_style(std::string_view spelling);

}  // namespace harness::report
