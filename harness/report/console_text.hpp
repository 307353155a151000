#pragma once
// Pieces the pretty and terse reports share: coloured writing, the run-start
// line, elapsed times, closing sections and the summary line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/core/case.hpp"
#include "harness/core/run_options.hpp"
#include "harness/terminal/color.hpp"
#include "harness/report/outcome.hpp"
#include "harness/terminal/output_sink.hpp"

namespace harness::report {

// A sink plus the run's colour decision. Colour happens only when a terminal
// object was given; otherwise coloured words are written plainly.
class ConsoleWriter {
public:
    ConsoleWriter(terminal::OutputSink& sink, terminal::Terminal* terminal) : sink_(sink), terminal_(terminal) {}
    void plain(std::string_view text) { sink_.write(text); }
    void colored(std::string_view word, terminal::Color color);
    void flush() { sink_.flush(); }

private:
    terminal::OutputSink& sink_;
    terminal::Terminal* terminal_;
};

// "\nrunning N test(s)[ (shuffle seed: S)]\n".
std::string run_start_text(std::size_t count, std::optional<std::uint64_t> seed);

// "test " name " ... ", the name padded on the right to `pad_to` bytes (0:
// no padding), with the expected-failure phrase for cases that expect one.
std::string case_line_start(const CaseDescriptor& descriptor, std::size_t pad_to = 0);

// " <0.412s>": elapsed seconds with three decimals.
std::string elapsed_text(Duration elapsed);

// Writes elapsed_text, red at or past the kind's critical time, yellow at or
// past its warning time, else plain; plain too without time options.
void write_elapsed(ConsoleWriter& out, const CaseDescriptor& descriptor, Duration elapsed,
                   const std::optional<TimeOptions>& time_options);

// "test " name " has been running for over 60 seconds\n".
std::string long_running_text(const CaseDescriptor& descriptor);

// A closing section over `entries` headed by `word`: header, the blocks of
// the entries with output (lossily decoded), header again, the names sorted
// by byte order.
void write_section(ConsoleWriter& out, const std::vector<CaseOutput>& entries, std::string_view word);

// "\ntest result: ok|FAILED. P passed; ...[; finished in 1.27s]\n\n".
void write_summary(ConsoleWriter& out, const RunTally& tally);

}  // namespace harness::report
