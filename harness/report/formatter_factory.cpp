#include "harness/report/json_formatter.hpp"
#include "harness/report/junit_formatter.hpp"
#include "harness/report/pretty_formatter.hpp"
#include "harness/report/terse_formatter.hpp"

namespace harness::report {

std::unique_ptr<Formatter> make_run_formatter(terminal::OutputSink& sink, const FormatterSettings& settings) {
    switch (settings.style) {
    case Style::pretty: return std::make_unique<PrettyFormatter>(sink, settings);
    case Style::terse: return std::make_unique<TerseFormatter>(sink, settings);
    case Style::json: return std::make_unique<JsonFormatter>(sink, settings.show_output);
    case Style::junit: return std::make_unique<JunitFormatter>(sink);
    }
    return std::make_unique<PrettyFormatter>(sink, settings);
}

std::unique_ptr<Formatter> make_listing_formatter(terminal::OutputSink& sink, Style style) {
    // A listing is never coloured, so the settings carry no terminal.
    FormatterSettings settings;
    settings.style = style;
    switch (style) {
    case Style::terse: return std::make_unique<TerseFormatter>(sink, settings);
    case Style::json: return std::make_unique<JsonFormatter>(sink, false);
    case Style::pretty:
    case Style::junit: break;
    }
    return std::make_unique<PrettyFormatter>(sink, settings);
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
