#pragma once
// The console listing shared by the pretty, terse and junit styles: one
// "name: kind" line per entry, then (pretty only) the counts line. Never
// coloured.

#include <string_view>

#include "harness/core/case.hpp"
#include "harness/report/outcome.hpp"
#include "harness/terminal/output_sink.hpp"

namespace harness::report {

class ConsoleListing {
public:
    enum class Flavour { pretty, terse };
    ConsoleListing(terminal::OutputSink& sink, Flavour flavour) : sink_(sink), flavour_(flavour) {}

    // Writes nothing.
    void start() {}
    // name ": " kind "\n", flushed.
    void entry(const CaseDescriptor& descriptor, std::string_view kind);
    // Pretty: "\n" when anything was listed, then "7 tests, 0 benchmarks\n".
    // Terse: nothing.
    void finish(const ListingTally& tally);

private:
    terminal::OutputSink& sink_;
    Flavour flavour_;
};

}  // namespace harness::report
