/*
 * Maps a report style to its spelling, help text and factory functions through one constexpr
 * table. The small function templates give formatters with different constructors the common
 * signatures that StyleRow's pointers need. style_row finds a row by enum value and find_style by
 * spelling; both hand out references into the same static table.
 */
#include "harness/report/style_table.hpp"

#include <array>
#include <cstddef>

#include "harness/report/console_listing.hpp"
#include "harness/report/json_formatter.hpp"
#include "harness/report/json_listing.hpp"
#include "harness/report/junit_formatter.hpp"
#include "harness/report/pretty_formatter.hpp"
#include "harness/report/terse_formatter.hpp"

namespace harness::report {

namespace {

template <typename Formatter>
std::unique_ptr<RunFormatter> run_with_settings(terminal::OutputSink& sink, const FormatterSettings& settings) {
    return std::make_unique<Formatter>(sink, settings);
}

// For formatters built from the sink alone; the unused settings parameter keeps the signature
// equal to run_with_settings.
template <typename Formatter>
std::unique_ptr<RunFormatter> run_with_sink(terminal::OutputSink& sink, const FormatterSettings& /*settings*/) {
    return std::make_unique<Formatter>(sink);
}

// The flavour is a template argument because a plain function pointer cannot carry a value with
// it.
template <ConsoleListing::Flavour flavour>
std::unique_ptr<ListingFormatter> console_listing(terminal::OutputSink& sink) {
    return std::make_unique<ConsoleListing>(sink, flavour);
}

std::unique_ptr<ListingFormatter> json_listing(terminal::OutputSink& sink) {
    return std::make_unique<JsonListing>(sink);
}

constexpr auto pretty_listing = &console_listing<ConsoleListing::Flavour::pretty>;

// The table's size follows from its rows.
constexpr auto table = std::to_array<StyleRow>({
    {Style::pretty, "pretty", false, "Print verbose output", &run_with_settings<PrettyFormatter>, pretty_listing},
    {Style::terse, "terse", false, "Display one character per test", &run_with_settings<TerseFormatter>,
     &console_listing<ConsoleListing::Flavour::terse>},
    {Style::json, "json", true, "Output a json document", &run_with_sink<JsonFormatter>, &json_listing},
    // A JUnit document has no listing form of its own.
    {Style::junit, "junit", true, "Output a JUnit document", &run_with_sink<JunitFormatter>, pretty_listing},
});

// style_row indexes the table by the enum.
constexpr bool rows_in_enum_order() {
    // Checks that row i holds the style with value i.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (static_cast<std::size_t>(table[i].style) != i) return false;
    return true;
}
// Swapping two rows stops the build here, instead of making style_row return the wrong style.
static_assert(rows_in_enum_order());

}  // namespace

std::span<const StyleRow> style_table() { return table; }

// at() throws std::out_of_range for a value past the last row.
const StyleRow& style_row(Style style) { return table.at(static_cast<std::size_t>(style)); }

// The comparison is exact and case-sensitive, so "JSON" finds nothing and the caller gets nullptr
// to handle.
const StyleRow* find_style(std::string_view spelling) {
    for (const StyleRow& row : table)
        if (row.spelling == spelling) return &row;
    return nullptr;
}

}  // namespace harness::report
