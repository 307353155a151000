/*
 * Creates run and listing formatters through the style's row in the style table, so the choice of
 * class rests there, and selects the time threshold for a case kind.
 */
#include "harness/report/formatter.hpp"
#include "harness/report/style_table.hpp"

namespace harness::report {

std::unique_ptr<RunFormatter> make_run_formatter(terminal::OutputSink& sink, Style style,
                                                 const FormatterSettings& settings) {
    return style_row(style).make_run(sink, settings);
}

std::unique_ptr<ListingFormatter> make_listing_formatter(terminal::OutputSink& sink, Style style) {
    return style_row(style).make_listing(sink);
}

TimeThreshold threshold_for(const TimeOptions& options, CaseKind kind) {
    switch (kind) {
    case CaseKind::unit: return options.unit;
    case CaseKind::integration: return options.integration;
    case CaseKind::doc_example: return options.doctest;
    case CaseKind::unknown: return options.unknown;
    }
    // Reached only by a value outside the listed kinds, which is treated as unknown.
    return options.unknown;
}

}  // namespace harness::report
