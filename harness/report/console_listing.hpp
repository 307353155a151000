#pragma once
// The console listing shared by the pretty, terse and junit styles: one
// "name: kind" line per entry, then (pretty only) the counts line. Never
// coloured.

#include <string_view>

#include "harness/core/case.hpp"
#include "harness/report/formatter.hpp"
#include "harness/report/outcome.hpp"
#include "harness/terminal/output_sink.hpp"

namespace harness::report {

class ConsoleListing final : public ListingFormatter {
public:
    enum class Flavour { pretty, terse };
    ConsoleListing(terminal::OutputSink& sink, Flavour flavour) : sink_(sink), flavour_(flavour) {}

    // name ": " kind "\n", flushed. The start writes nothing.
    void listing_entry(const CaseDescriptor& descriptor, std::string_view kind) override;
    // Pretty: "\n" when anything was listed, then "7 tests, 0 benchmarks\n".
    // Terse: nothing.
    void listing_finish(const ListingTally& tally) override;

private:
    terminal::OutputSink& sink_;
    Flavour flavour_;
};

}  // namespace harness::report
