/*
 * Checks harness::engine::classify by direct calls, without starting a runner process. expecting
 * builds a descriptor with a fixed name and source position, and the tests vary the expected
 * failure, the raised message, the elapsed time and the time options around it. Tables pair such
 * inputs with the outcome wanted. The first test keeps time out of play, while the second keeps
 * the failure expectation at none, so a wrong outcome points to one half of the decision.
 */
#include "harness/engine/case_execution.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using harness::CaseDescriptor;
using harness::ExpectedFailure;
using Kind = harness::report::Outcome::Kind;
using namespace std::chrono_literals;

CaseDescriptor expecting(ExpectedFailure::Mode mode, std::string_view text = {}) {
    CaseDescriptor descriptor;
    descriptor.name = "some_case";
    descriptor.source_path = "tests/engine/some.cpp";
    descriptor.start_line = 12;
    descriptor.start_col = 4;
    descriptor.expected_failure = {mode, text};
    return descriptor;
}

TEST(Classify, FailuresAgainstExpectations) {
    struct Row {
        const char* what;
        CaseDescriptor descriptor;
        std::optional<std::string> raised;
        Kind kind;
        std::string note;
    };
    using Mode = ExpectedFailure::Mode;
    const std::string defined = "tests/engine/some.cpp:12:4";
    const std::vector<Row> rows = {
        {"returned", expecting(Mode::none), std::nullopt, Kind::ok, ""},
        {"raised", expecting(Mode::none), "boom", Kind::failed, ""},
        {"expected any, raised", expecting(Mode::any), "boom", Kind::ok, ""},
        {"expected any, returned", expecting(Mode::any), std::nullopt, Kind::failed_with_note,
         "case did not fail as expected (defined at " + defined + ")"},
        {"expected text, raised with it", expecting(Mode::with_text, "fire"), "disk on fire!", Kind::ok, ""},
        {"expected text, returned", expecting(Mode::with_text, "fire"), std::nullopt, Kind::failed_with_note,
         "case did not fail as expected (defined at " + defined + ")"},
        {"expected text, raised without it", expecting(Mode::with_text, "fire"), "water", Kind::failed_with_note,
         "failure message did not contain the expected text (case defined at " + defined +
             ")\n      message: `water`\n expected text: `fire`"},
    };
    for (const Row& row : rows) {
        // With neither an elapsed time nor time options, the expectation and the raised message
        // alone decide the kind and the note.
        const harness::report::Outcome outcome = harness::engine::classify(row.descriptor, row.raised, std::nullopt, std::nullopt);
        EXPECT_EQ(outcome.kind, row.kind) << row.what;
        EXPECT_EQ(outcome.note, row.note) << row.what;
    }
}

TEST(Classify, EnsureTimeFailsOkCasesAtTheCriticalTime) {
    harness::TimeOptions enforced;
    enforced.error_on_excess = true;  // integration: critical 1 s
    harness::TimeOptions reported = enforced;
    reported.error_on_excess = false;
    const CaseDescriptor plain = expecting(ExpectedFailure::Mode::none);
    struct Row {
        std::optional<harness::TimeOptions> options;
        std::chrono::nanoseconds elapsed;
        std::optional<std::string> raised;
        Kind kind;
    };
    // 999ms passes and 1000ms fails, so reaching the limit already counts as excess. At 5s a
    // raised "boom" stays failed instead of turning into time_limit_failed, and the same 5s is ok
    // without error_on_excess or without options.
    const std::vector<Row> rows = {
        {enforced, 999ms, std::nullopt, Kind::ok},
        {enforced, 1000ms, std::nullopt, Kind::time_limit_failed},
        {enforced, 5s, "boom", Kind::failed},
        {reported, 5s, std::nullopt, Kind::ok},
        {std::nullopt, 5s, std::nullopt, Kind::ok},
    };
    for (const Row& row : rows)
        EXPECT_EQ(harness::engine::classify(plain, row.raised, row.elapsed, row.options).kind, row.kind);
    // 100ms is far below the 999ms that passed above, so a failure here shows that the limit
    // follows the kind of the case.
    CaseDescriptor unit = plain;
    unit.kind = harness::CaseKind::unit;  // critical 100 ms
    EXPECT_EQ(harness::engine::classify(unit, std::nullopt, 100ms, enforced).kind, Kind::time_limit_failed);
}

}  // namespace
