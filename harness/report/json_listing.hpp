#pragma once
// JSON event lines of a listing: the discovery line, one line per entry and
// the completed line, each written with one sink write. Keeps no state.

#include <string>

#include "harness/report/formatter.hpp"

namespace harness::report {

class JsonListing final : public ListingFormatter {
public:
    explicit JsonListing(terminal::OutputSink& sink) : sink_(sink) {}

    void listing_start() override;
    void listing_entry(const CaseDescriptor& descriptor, std::string_view kind) override;
    void listing_finish(const ListingTally& tally) override;

private:
    void write_line(std::string line);

    terminal::OutputSink& sink_;
};

}  // namespace harness::report
