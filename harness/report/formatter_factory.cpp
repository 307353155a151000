#include "harness/report/console_listing.hpp"
#include "harness/report/json_formatter.hpp"
#include "harness/report/json_listing.hpp"
#include "harness/report/junit_formatter.hpp"
#include "harness/report/pretty_formatter.hpp"
#include "harness/report/terse_formatter.hpp"

namespace harness::report {

std::unique_ptr<RunFormatter> make_run_formatter(terminal::OutputSink& sink, const FormatterSettings& settings) {
    switch (settings.style) {
    case Style::pretty: return std::make_unique<PrettyFormatter>(sink, settings);
    case Style::terse: return std::make_unique<TerseFormatter>(sink, settings);
    case Style::json: return std::make_unique<JsonFormatter>(sink, settings.show_output);
    case Style::junit: return std::make_unique<JunitFormatter>(sink);
    }
    return std::make_unique<PrettyFormatter>(sink, settings);
}

std::unique_ptr<ListingFormatter> make_listing_formatter(terminal::OutputSink& sink, Style style) {
    switch (style) {
    case Style::terse: return std::make_unique<ConsoleListing>(sink, ConsoleListing::Flavour::terse);
    case Style::json: return std::make_unique<JsonListing>(sink);
    case Style::pretty:
    case Style::junit: break;
    }
    return std::make_unique<ConsoleListing>(sink, ConsoleListing::Flavour::pretty);
}

TimeThreshold threshold_for(const TimeOptions& options, CaseKind kind) {
    switch (kind) {
    case CaseKind::unit: return options.unit;
    case CaseKind::integration: return options.integration;
    case CaseKind::doc_example: return options.doctest;
    case CaseKind::unknown: return options.unknown;
    }
    return options.unknown;
}

}  // namespace harness::report
