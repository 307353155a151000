/*
 * Formats text lines for the runner's log, one form for finished cases and one for listed entries.
 * Both put the status or kind before the name and end with a line feed.
 */
#include "harness/report/log_line.hpp"

#include <fmt/format.h>

#include "harness/report/console_text.hpp"

namespace harness::report {
namespace {

std::string result_word(const CaseDescriptor& descriptor, const Outcome& outcome) {
    switch (outcome.kind) {
    case Outcome::Kind::ok: return "ok";
    case Outcome::Kind::failed: return "failed";
    case Outcome::Kind::failed_with_note: return "failed: " + outcome.note;
    // A message that is present but empty still gives "ignored: ", because the optional is tested
    // and not its text.
    case Outcome::Kind::ignored: {
        const auto message = ignore_message_of(descriptor);
        return message ? fmt::format("ignored: {}", *message) : std::string("ignored");
    }
    case Outcome::Kind::time_limit_failed: return "failed (time limit exceeded)";
    case Outcome::Kind::measured: return bench_summary_text(outcome.bench);
    }
    return "failed";
}

}  // namespace

std::string log_line(const CaseDescriptor& descriptor, const Outcome& outcome, std::optional<Duration> elapsed) {
    std::string line = fmt::format("{} {}", result_word(descriptor, outcome), descriptor.name);
    // elapsed_text brings its own leading space, so none is added here. A passed case "a::b" gives
    // "ok a::b <0.412s>".
    if (elapsed) {
        line += elapsed_text(*elapsed);
    }
    line += "\n";
    return line;
}

std::string log_listing_line(const CaseDescriptor& descriptor, std::string_view kind) {
    return fmt::format("{} {}\n", kind, descriptor.name);
}

}  // namespace harness::report
