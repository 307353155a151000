/*
 * Supplies the text pieces from which console reports are assembled. Some functions only return a
 * string, while the writing ones send theirs through a ConsoleWriter, which falls back to plain
 * text when it has no terminal. No function here flushes, so the caller decides when output must
 * appear, and nothing is remembered between calls.
 */
#include "harness/report/console_text.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "harness/report/formatter.hpp"
#include "harness/core/utf8.hpp"

namespace harness::report {

void ConsoleWriter::colored(std::string_view word, terminal::Color color) {
    if (terminal_ != nullptr) {
        terminal_->write_colored(sink_, word, color);
    } else {
        sink_.write(word);
    }
}

std::string run_start_text(std::size_t count, std::optional<std::uint64_t> seed) {
    std::string text = fmt::format("\nrunning {} {}", count, count == 1 ? "test" : "tests");
    if (seed) {
        text += fmt::format(" (shuffle seed: {})", *seed);
    }
    text += "\n";
    return text;
}

std::string case_line_start(const CaseDescriptor& descriptor, std::size_t pad_to) {
    std::string name(descriptor.name);
    // A name already as long as `pad_to` is neither padded nor cut: with 8, "abc" gains five
    // spaces and a ten-byte name stays whole.
    if (name.size() < pad_to) {
        name.append(pad_to - name.size(), ' ');
    }
    // An ignored case gets the ordinary line even if it is declared to expect failure.
    if (descriptor.expected_failure.mode != ExpectedFailure::Mode::none && !descriptor.ignore) {
        return fmt::format("test {} - expects failure ... ", name);
    }
    return fmt::format("test {} ... ", name);
}

std::string elapsed_text(Duration elapsed) {
    // The division takes the count as nanoseconds, so 412000000 is shown as 0.412s.
    return fmt::format(" <{:.3f}s>", static_cast<double>(elapsed.count()) / 1e9);
}

void write_elapsed(ConsoleWriter& out, const CaseDescriptor& descriptor, Duration elapsed,
                   const std::optional<TimeOptions>& time_options) {
    const std::string text = elapsed_text(elapsed);
    if (!time_options) {
        out.plain(text);
        return;
    }
    const TimeThreshold threshold = threshold_for(*time_options, descriptor.kind);
    // The critical limit is tested first; in the other order a time past both limits would come
    // out yellow instead of red.
    if (elapsed >= threshold.critical) {
        out.colored(text, terminal::Color::red);
    } else if (elapsed >= threshold.warn) {
        out.colored(text, terminal::Color::yellow);
    } else {
        out.plain(text);
    }
}

std::string long_running_text(const CaseDescriptor& descriptor) {
    return fmt::format("test {} has been running for over 60 seconds\n", descriptor.name);
}

void write_section(ConsoleWriter& out, const std::vector<CaseOutput>& entries, std::string_view word) {
    out.plain(fmt::format("\n{}:\n", word));
    std::vector<std::string_view> names;
    names.reserve(entries.size());
    bool first_block = true;
    // Written piece by piece: captured output can be large, and well-formed
    // output (the usual case) goes out without a copy.
    for (const CaseOutput& entry : entries) {
        // The name is recorded before the skip below, so a case without output still appears in
        // the closing list. The names are views, so each entry's descriptor must be non-null and
        // stay alive during the call.
        names.push_back(entry.descriptor->name);
        if (entry.output.empty()) continue;
        // Only the first block needs a leading line feed; later ones follow the line feed written
        // after the previous output.
        out.plain(fmt::format("{}---- {} stdout ----\n", first_block ? "\n" : "", entry.descriptor->name));
        first_block = false;
        if (is_valid_utf8(entry.output)) out.plain(entry.output);
        else out.plain(decode_utf8_lossy(entry.output));
        out.plain("\n");
    }
    std::string text = fmt::format("\n{}:\n", word);
    // Blocks keep completion order; the name list is sorted so that it reads
    // the same whatever order the workers finished in.
    std::sort(names.begin(), names.end());
    for (std::string_view name : names) {
        text += fmt::format("    {}\n", name);
    }
    out.plain(text);
}

void write_summary(ConsoleWriter& out, const RunTally& tally) {
    out.plain("\ntest result: ");
    // Only failures decide the verdict, so a run in which nothing passed, or nothing ran, still
    // reads "ok".
    if (tally.failed == 0) {
        out.colored("ok", terminal::Color::green);
    } else {
        out.colored("FAILED", terminal::Color::red);
    }
    std::string rest = fmt::format(". {} passed; {} failed; {} ignored; {} measured; {} filtered out", tally.passed,
                                   tally.failed, tally.ignored, tally.measured, tally.filtered_out);
    // Without a measured time the phrase is left out rather than shown as zero.
    if (tally.elapsed) {
        rest += fmt::format("; finished in {:.2f}s", static_cast<double>(tally.elapsed->count()) / 1e9);
    }
    rest += "\n\n";
    out.plain(rest);
}

}  // namespace harness::report
