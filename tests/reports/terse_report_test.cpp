// Golden outputs of the terse report and of the console listings, driven
// in-process through a recording sink.

#include <gtest/gtest.h>

#include <string>

#include "report_fixture.hpp"
#include "tests/support/golden.hpp"

namespace harness::report {
namespace {

using namespace std::chrono_literals;
using testing::Cases;
using testing::failure_text;
using testing::seven_ok_summary;
using testing::MarkupTerminal;
using testing::Session;
using testing::SessionSetup;
using testing::settings_for;

// The second argument of Session is the number of known cases and that of start the number about
// to run; they are equal here, so nothing is filtered out. Each pass adds one dot, and finish
// returns true because no case failed.
TEST(TerseReport, SevenPassingCases) {
    Cases cases;
    Session session(settings_for(Style::terse), 7);
    session.start(7);
    for (auto name : testing::seven_names()) {
        session.run(cases.add(name), Outcome::ok());
    }
    EXPECT_TRUE(session.finish(1266ms));
    EXPECT_EQ(session.sink.text(), "\nrunning 7 tests\n......." + seven_ok_summary);
}

// A row closes after 87 marks with the running count. Results 0 to 4 give five dots, result 5 the
// i, and 81 more dots make 5 + 1 + 81 = 87; the other 13 results stay on an open row until the
// summary.
TEST(TerseReport, RowsEndAfterEightySevenMarks) {
    Cases cases;
    const auto& a = cases.add("a");
    Session session(settings_for(Style::terse), 100);
    session.start(100);
    for (int i = 0; i < 100; ++i) {
        session.run(a, i == 5 ? Outcome::ignored() : Outcome::ok());
    }
    session.finish();
    EXPECT_EQ(session.sink.text(),
              "\nrunning 100 tests\n" + std::string(5, '.') + "i" + std::string(81, '.') + " 87/100\n" +
                  std::string(13, '.') +
                  "\ntest result: ok. 99 passed; 0 failed; 1 ignored; 0 measured; 0 filtered out\n\n");
}

// Failures arrive as the very first result, after two passes, and after an ignored and a passing
// case, so they meet both empty and open rows. They come with captured output, with a message and
// by time limit.
TEST(TerseReport, FailureClosesTheRowFirst) {
    Cases cases;
    const auto& a = cases.add("a");
    const auto& bad = cases.add("hook_check_clears_idle_ready");
    MarkupTerminal terminal;
    SessionSetup settings = settings_for(Style::terse);
    // Only a pointer is stored, so terminal is declared before session: locals are destroyed in
    // reverse order, and it outlives the session configured with it.
    settings.terminal = &terminal;
    Session session(settings, 7);
    session.start(7);
    session.run(bad, Outcome::failed(), failure_text);  // first result: no progress text
    session.run(a, Outcome::ok());
    session.run(a, Outcome::ok());
    session.run(bad, Outcome::failed_with("late"));
    session.run(a, Outcome::ignored());
    session.run(a, Outcome::ok());
    session.run(bad, Outcome::time_limit_failed());
    EXPECT_FALSE(session.finish());
    hc_test::expect_golden(session.sink.text(), "reports/terse_failure_rows.txt");
}

TEST(TerseReport, ProgressCountsFailuresTwoDotsThenFailure) {
    Cases cases;
    const auto& a = cases.add("a");
    Session session(settings_for(Style::terse), 7);
    session.start(7);
    session.run(a, Outcome::ok());
    session.run(a, Outcome::ok());
    session.run(a, Outcome::failed());
    // Read before finish, so this is just what has been streamed so far. The failure closes the
    // open row with 2/7, the results before it, and not 3/7.
    EXPECT_EQ(session.sink.text(), "\nrunning 7 tests\n.. 2/7\na --- FAILED\n");
}

// A time limit failure counts as failed and gets its FAILED line, yet both failures headings stay
// empty: neither the name nor the captured text appears under them.
TEST(TerseReport, FailuresSectionEvenWhenOnlyTimeLimitsFailed) {
    Cases cases;
    const auto& a = cases.add("a");
    Session session(settings_for(Style::terse), 1);
    session.start(1);
    session.run(a, Outcome::time_limit_failed(), "ignored by terse sections");
    session.finish();
    EXPECT_EQ(session.sink.text(),
              "\nrunning 1 test\na --- FAILED\n\nfailures:\n\nfailures:\n"
              "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out\n\n");
}

// The message follows the summary only when one case was planned, it was ignored and it has a
// message. The second block takes away the message, the third plans two cases. Seven known and one
// planned give 7 - 1 = 6 filtered out.
TEST(TerseReport, LoneIgnoredCaseShowsItsMessage) {
    Cases cases;
    const auto& with_message = cases.add_ignored("slow_case", "needs a network");
    const auto& without_message = cases.add_ignored("quiet_case", std::nullopt);
    {
        Session session(settings_for(Style::terse), 7);
        session.start(1);
        session.run(with_message, Outcome::ignored());
        EXPECT_TRUE(session.finish());
        EXPECT_EQ(session.sink.text(),
                  "\nrunning 1 test\ni"
                  "\ntest result: ok. 0 passed; 0 failed; 1 ignored; 0 measured; 6 filtered out\n\n"
                  "test: slow_case, ignore_message: needs a network\n\n");
    }
    {
        Session session(settings_for(Style::terse), 7);
        session.start(1);
        session.run(without_message, Outcome::ignored());
        session.finish();
        EXPECT_EQ(session.sink.text().find("ignore_message"), std::string::npos);
    }
    {
        Session session(settings_for(Style::terse), 7);
        session.start(2);
        session.run(with_message, Outcome::ignored());
        session.run(without_message, Outcome::ok());
        session.finish();
        EXPECT_EQ(session.sink.text().find("ignore_message"), std::string::npos);
    }
}

TEST(TerseReport, ShowOutputAndMeasured) {
    Cases cases;
    const auto& loud = cases.add("loud");
    const auto& bench = cases.add("bench_case");
    SessionSetup settings = settings_for(Style::terse);
    settings.show_output = true;
    Session session(settings, 2);
    session.start(2);
    session.run(loud, Outcome::ok(), "hi");
    session.run(bench, Outcome{Outcome::Kind::measured, {}, BenchSummary{7, 2, 9, 0}});
    session.finish();
    hc_test::expect_golden(session.sink.text(), "reports/terse_show_output_and_measured.txt");
}

TEST(Listing, PrettyTerseAndJunitStyles) {
    Cases cases;
    std::vector<const CaseDescriptor*> all;
    // The list keeps addresses, so descriptors returned by add must stay in place while later
    // cases are added.
    for (auto name : testing::seven_names()) all.push_back(&cases.add(name));
    std::string lines;
    for (auto name : testing::seven_names()) lines += std::string(name) + ": test\n";

    struct Row {
        Style style;
        std::string expected;
    };
    // Pretty and junit share one form, with a blank line and the counts after the entries; terse
    // leaves out both.
    const Row rows[] = {
        {Style::pretty, lines + "\n7 tests, 0 benchmarks\n"},
        {Style::junit, lines + "\n7 tests, 0 benchmarks\n"},
        {Style::terse, lines},
    };
    for (const Row& row : rows) {
        testing::RecordingSink sink;
        auto formatter = make_listing_formatter(sink, row.style);
        formatter->listing_start();
        ListingTally tally;
        for (const auto* descriptor : all) {
            formatter->listing_entry(*descriptor, "test");
            ++tally.tests;
        }
        formatter->listing_finish(tally);
        EXPECT_EQ(sink.text(), row.expected) << static_cast<int>(row.style);
    }
}

// The blank line before the counts disappears when the tally is all zero, but a single benchmark
// brings it back. Only a count of 1 takes the singular, and the third tally field, 1 in the last
// row, does not show.
TEST(Listing, PrettyCountsLine) {
    struct Row {
        ListingTally tally;
        std::string expected;
    };
    const Row rows[] = {
        {{0, 0, 0}, "0 tests, 0 benchmarks\n"},
        {{1, 0, 0}, "\n1 test, 0 benchmarks\n"},
        {{0, 1, 0}, "\n0 tests, 1 benchmark\n"},
        {{2, 3, 1}, "\n2 tests, 3 benchmarks\n"},
    };
    for (const Row& row : rows) {
        testing::RecordingSink sink;
        make_listing_formatter(sink, Style::pretty)->listing_finish(row.tally);
        EXPECT_EQ(sink.text(), row.expected);
    }
}

}  // namespace
}  // namespace harness::report
