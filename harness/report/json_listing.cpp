/*
 * Writes a listing as JSON lines: a discovery event, an event for a listed case, and a completed
 * event with the counts. The three operations format their text and pass it to write_line, which
 * ends the line and flushes it.
 */
#include "harness/report/json_listing.hpp"

#include <fmt/format.h>

#include "harness/report/json_escape.hpp"

namespace harness::report {

void JsonListing::write_line(std::string line) {
    line += "\n";
    sink_.write(line);
    sink_.flush();
}

void JsonListing::listing_start() { write_line(R"({ "type": "suite", "event": "discovery" })"); }

void JsonListing::listing_entry(const CaseDescriptor& descriptor, std::string_view kind) {
    // The ignore message is escaped like every other text: unescaped, a quote
    // or control character in it would break the line for every reader.
    const auto message = ignore_message_of(descriptor);
    // All keys are present for every entry. A case without an ignore message gets "", the same as
    // one whose message is empty, so readers tell ignored cases by the "ignore" field.
    write_line(fmt::format(R"({{ "type": "{}", "event": "discovered", "name": "{}", "ignore": {}, )"
                           R"("ignore_message": "{}", "source_path": "{}", "start_line": {}, "start_col": {}, )"
                           R"("end_line": {}, "end_col": {} }})",
                           kind, json_escaped(descriptor.name), descriptor.ignore ? "true" : "false",
                           json_escaped(message.value_or("")), json_escaped(descriptor.source_path), descriptor.start_line,
                           descriptor.start_col, descriptor.end_line, descriptor.end_col));
}

// The total is computed here: 7 tests and 2 benchmarks give 9. Ignored entries are reported beside
// that sum, not added to it.
void JsonListing::listing_finish(const ListingTally& tally) {
    write_line(fmt::format(
        R"({{ "type": "suite", "event": "completed", "tests": {}, "benchmarks": {}, "total": {}, "ignored": {} }})",
        tally.tests, tally.benchmarks, tally.tests + tally.benchmarks, tally.ignored));
}

}  // namespace harness::report
