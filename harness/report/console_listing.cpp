/*
 * Writes a listing as plain text, flushing each entry as it arrives, and closes it with a counts
 * line unless the flavour is terse.
 */
#include "harness/report/console_listing.hpp"

#include <fmt/format.h>

namespace harness::report {
namespace {

std::string counted(std::size_t count, std::string_view singular) {
    return count == 1 ? fmt::format("1 {}", singular) : fmt::format("{} {}s", count, singular);
}

}  // namespace

void ConsoleListing::listing_entry(const CaseDescriptor& descriptor, std::string_view kind) {
    sink_.write(fmt::format("{}: {}\n", descriptor.name, kind));
    sink_.flush();
}

void ConsoleListing::listing_finish(const ListingTally& tally) {
    if (flavour_ == Flavour::terse) {
        return;
    }
    std::string text;
    // The blank line separates the entries from the counts; an empty listing is just "0 tests, 0
    // benchmarks".
    if (tally.tests + tally.benchmarks != 0) {
        text += "\n";
    }
    text += fmt::format("{}, {}\n", counted(tally.tests, "test"), counted(tally.benchmarks, "benchmark"));
    sink_.write(text);
    sink_.flush();
}

}  // namespace harness::report
