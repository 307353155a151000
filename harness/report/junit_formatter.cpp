/*
 * Collects the results of a run and turns them into one JUnit XML document at the end. The suite
 * element opens with totals that are known only then, so case_result just stores copies and
 * finish_report does the formatting. run_start has to come first, since the XML declaration must
 * lead the document. junit_class_and_name derives the class and name of a test case from the kind
 * and name of its descriptor.
 */
#include "harness/report/junit_formatter.hpp"

#include <fmt/format.h>

#include "harness/report/cdata.hpp"
#include "harness/report/decimal.hpp"

namespace harness::report {
namespace {

// Returns a view into `text`, which must outlive it. Blank text is handled first, because substr
// with npos as its start would throw. For "  ab " the first and last positions are 2 and 3, so the
// length is 3 - 2 + 1 = 2.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view space = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

std::string system_out(std::string_view output) {
    return "<system-out>" + cdata_wrap(xml_output_text(output)) + "</system-out>";
}

}  // namespace

std::pair<std::string, std::string> junit_class_and_name(const CaseDescriptor& descriptor) {
    const std::string_view name = descriptor.name;
    switch (descriptor.kind) {
    case CaseKind::unit: {
        // The last "::" separates, so "a::b::c" becomes class "a::b" and name "c".
        const auto split = name.rfind("::");
        if (split == std::string_view::npos) {
            return {std::string(unit_module_word), std::string(name)};
        }
        return {std::string(name.substr(0, split)), std::string(name.substr(split + 2))};
    }
    case CaseKind::doc_example: {
        // "lib - add" becomes class "lib" and name "add", while "a - b - c" stays whole. The
        // second search starts at split + 3, just past the first separator.
        const auto split = name.find(" - ");
        // Exactly two parts: a second separator makes the name unsplittable,
        // and then it is reported whole under the class "doc".
        if (split == std::string_view::npos || name.find(" - ", split + 3) != std::string_view::npos) {
            return {"doc", std::string(name)};
        }
        return {std::string(trimmed(name.substr(0, split))), std::string(trimmed(name.substr(split + 3)))};
    }
    case CaseKind::integration: return {"integration", std::string(name)};
    case CaseKind::unknown: return {"unknown", std::string(name)};
    }
    // Reached only by a value outside the enumerators; it keeps a return on every path.
    return {"unknown", std::string(name)};
}

void JunitFormatter::run_start(std::size_t /*count*/, std::optional<std::uint64_t> /*shuffle_seed*/) {
    sink_.write(R"(<?xml version="1.0" encoding="UTF-8"?>)");
    sink_.flush();
}

void JunitFormatter::case_result(const CaseDescriptor& descriptor, const Outcome& outcome,
                                 std::optional<Duration> elapsed, std::string_view output,
                                 const RunTally& /*tally*/) {
    // Descriptor, outcome and output are copied, since they are used again only in finish_report.
    // A missing duration is stored as zero and so appears as a time of zero.
    results_.push_back({descriptor, outcome, elapsed.value_or(Duration::zero()), std::string(output)});
}

void JunitFormatter::finish_report(const RunTally& tally) {
    std::string doc = "<testsuites>";
    doc += fmt::format(R"(<testsuite name="test" package="test" id="0" errors="0" failures="{}" tests="{}" )"
                       R"(skipped="{}" >)",
                       tally.failed, tally.total, tally.ignored);
    for (const Stored& result : results_) {
        const auto [class_name, name] = junit_class_and_name(result.descriptor);
        // The start tag is left without its ">" so that a branch can close it as an empty element
        // or go on with children.
        const std::string open =
            fmt::format(R"(<testcase classname="{}" name="{}" time="{}")", class_name, name,
                        seconds_decimal(result.elapsed));
        switch (result.outcome.kind) {
        case Outcome::Kind::ok:
            if (result.output.empty() || !tally.show_output) {
                doc += open + "/>";
            } else {
                doc += open + ">" + system_out(result.output) + "</testcase>";
            }
            break;
        case Outcome::Kind::failed:
        case Outcome::Kind::failed_with_note:
            doc += open + ">";
            // A plain failure has no message attribute; a note goes into one and is passed through
            // xml_attribute for that.
            doc += result.outcome.kind == Outcome::Kind::failed
                       ? std::string(R"(<failure type="assert"/>)")
                       : fmt::format(R"(<failure message="{}" type="assert"/>)", xml_attribute(result.outcome.note));
            if (!result.output.empty()) {
                doc += system_out(result.output);
            }
            doc += "</testcase>";
            break;
        case Outcome::Kind::time_limit_failed:
            doc += open + R"(><failure type="timeout"/></testcase>)";
            break;
        case Outcome::Kind::measured:
            // Builds its own element instead of using `open`: the class gets a "benchmark::"
            // prefix and the time is total_ns, taken directly as nanosecond ticks, rather than the
            // stored duration.
            doc += fmt::format(R"(<testcase classname="benchmark::{}" name="{}" time="{}" />)", class_name, name,
                               seconds_decimal(Duration(static_cast<Duration::rep>(result.outcome.bench.total_ns))));
            break;
        case Outcome::Kind::ignored:
            // Counted in the suite's skipped attribute only.
            break;
        }
    }
    doc += "<system-out/><system-err/></testsuite></testsuites>\n";
    // The document already holds the text, so the results can go; kept, they would show up again
    // in a later report.
    results_.clear();
    sink_.write(doc);
    sink_.flush();
}

}  // namespace harness::report
