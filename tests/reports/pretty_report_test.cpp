// Golden outputs of the pretty report, driven in-process through a
// recording sink.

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

// Cases end in the reverse of the order they started in, which tells completion order apart from
// start order in the expected text.
TEST(PrettyReport, SevenPassingCasesInCompletionOrder) {
    Cases cases;
    Session session(settings_for(Style::pretty), 7);
    session.start(7);
    std::vector<const CaseDescriptor*> started;
    for (auto name : testing::seven_names()) {
        // The pointers stay valid while more cases are added, because Cases keeps its descriptors
        // in a deque that only grows at the end.
        started.push_back(&cases.add(name));
        session.begin(*started.back());
    }
    // Several workers: nothing is written at case start.
    EXPECT_EQ(session.sink.text(), "\nrunning 7 tests\n");
    std::string expected = "\nrunning 7 tests\n";
    for (auto it = started.rbegin(); it != started.rend(); ++it) {
        session.end(**it, Outcome::ok());
        expected += "test " + std::string((*it)->name) + " ... ok\n";
    }
    // The summary rounds to two decimals, so 1266 ms is shown as 1.27s.
    EXPECT_TRUE(session.finish(1266ms));
    EXPECT_EQ(session.sink.text(), expected + seven_ok_summary);
}

// With one worker no other result can come between start and end, so the line is begun at case
// start and only the outcome word is added later.
TEST(PrettyReport, OneWorkerBeginsTheLineBeforeTheCaseRuns) {
    Cases cases;
    const auto& a = cases.add("hook_idle_sets_idle_ready");
    Session session(settings_for(Style::pretty, /*several_workers=*/false), 1);
    // A count of one uses the singular "test" in the heading.
    session.start(1);
    session.begin(a);
    EXPECT_EQ(session.sink.text(), "\nrunning 1 test\ntest hook_idle_sets_idle_ready ... ");
    // A long-running warning does not end the begun line first.
    session.formatter->long_running(a);
    // The warning ended with its own line feed, so the outcome word lands alone on the next line.
    // The result does not repeat the case name.
    session.end(a, Outcome::ok());
    EXPECT_EQ(session.sink.text(),
              "\nrunning 1 test\ntest hook_idle_sets_idle_ready ... "
              "test hook_idle_sets_idle_ready has been running for over 60 seconds\nok\n");
}

// Besides the outcome words, the golden text covers the sections after the case lines, so failures
// with output, with only a message and with nothing at all are in one run.
TEST(PrettyReport, EveryOutcomeWordAndFailureSections) {
    Cases cases;
    const auto& ok = cases.add("a_ok");
    const auto& failed = cases.add("hook_check_clears_idle_ready");
    const auto& noted = cases.add("c_noted");
    const auto& quiet = cases.add("d_quiet_failure");
    const auto& ignored = cases.add_ignored("e_ignored", std::nullopt);
    const auto& ignored_msg = cases.add_ignored("f_ignored", "needs a network");
    const auto& slow = cases.add("g_slow");
    const auto& bench = cases.add("h_bench");
    Outcome measured{Outcome::Kind::measured, {}, BenchSummary{1200, 30, 0, 0}};

    SessionSetup settings = settings_for(Style::pretty);
    // Twelve lies between the name lengths used here: "a_ok" has 4 characters and
    // "hook_check_clears_idle_ready" has 28. The golden text thus holds names on both sides of the
    // limit.
    settings.max_name_length = 12;
    Session session(settings, 9);
    // Nine cases are registered and eight are started, so one is counted as filtered out. The 42
    // is the shuffle seed.
    session.start(8, 42);
    session.end(ok, Outcome::ok(), "ok output is not shown\n");
    session.end(failed, Outcome::failed(), failure_text);
    session.end(noted, Outcome::failed_with("panicked after reporting success"));
    session.end(quiet, Outcome::failed());
    session.end(ignored, Outcome::ignored());
    session.end(ignored_msg, Outcome::ignored());
    session.end(slow, Outcome::time_limit_failed(), "slow output\n");
    session.end(bench, measured);
    // Four of the eight results are failures, as a case over its time limit counts as failed too.
    EXPECT_FALSE(session.finish());

    hc_test::expect_golden(session.sink.text(), "reports/pretty_every_outcome.txt");
}

// The two parts of the failures section have different orders: output blocks as the cases ended,
// names sorted by byte value. "Zulu" comes before "alpha" because capital letters have lower byte
// values than small ones.
TEST(PrettyReport, SectionBlocksFollowCompletionNamesAreSorted) {
    Cases cases;
    const auto& zeta = cases.add("zeta");
    const auto& upper = cases.add("Zulu");
    const auto& alpha = cases.add("alpha");
    Session session(settings_for(Style::pretty), 3);
    session.start(3);
    // This output has no line feed at its end. The report adds one, so the next block heading
    // starts on its own line.
    session.end(zeta, Outcome::failed(), "z out");
    session.end(upper, Outcome::failed());
    // Neither 0xFF nor 0xFE can occur in UTF-8. Each is replaced by its own U+FFFD, the bytes EF
    // BF BD, so two of them appear in the block.
    session.end(alpha, Outcome::failed(), "bad \xff\xfe end");
    session.finish();
    const std::string text = session.sink.text();
    // The heading occurs twice, once above the blocks and once above the names. This finds the
    // first, so the comparison covers both and the summary.
    const auto section = text.find("\nfailures:\n");
    // Going on without the heading would make substr throw on npos, so the test stops here with a
    // clear message instead.
    ASSERT_NE(section, std::string::npos);
    EXPECT_EQ(text.substr(section),
              "\nfailures:\n"
              "\n---- zeta stdout ----\nz out\n"
              "---- alpha stdout ----\nbad \xEF\xBF\xBD\xEF\xBF\xBD end\n"
              "\nfailures:\n    Zulu\n    alpha\n    zeta\n"
              "\ntest result: FAILED. 0 passed; 3 failed; 0 ignored; 0 measured; 0 filtered out\n\n");
}

TEST(PrettyReport, FailedCasesWithoutOutputOnlyNamed) {
    Cases cases;
    const auto& a = cases.add("a");
    Session session(settings_for(Style::pretty), 1);
    session.start(1);
    session.end(a, Outcome::failed());
    session.finish();
    // With no block to print, the two headings follow each other with one empty line between them.
    EXPECT_NE(session.sink.text().find("\nfailures:\n\nfailures:\n    a\n\ntest result: FAILED."), std::string::npos);
}

// Shows the successes section: only the case with output gets a block, but both are in the name
// list. "quiet" ends first and still comes second there, because names are sorted.
TEST(PrettyReport, ShowOutputListsSuccesses) {
    Cases cases;
    const auto& loud = cases.add("loud");
    const auto& quiet = cases.add("quiet");
    SessionSetup settings = settings_for(Style::pretty);
    settings.show_output = true;
    Session session(settings, 2);
    session.start(2);
    session.end(quiet, Outcome::ok());
    // The output keeps its own line feed and one more follows the block. Together with the one
    // before the next heading this makes two empty lines.
    session.end(loud, Outcome::ok(), "hello\n");
    EXPECT_TRUE(session.finish());
    EXPECT_EQ(session.sink.text(),
              "\nrunning 2 tests\ntest quiet ... ok\ntest loud ... ok\n"
              "\nsuccesses:\n\n---- loud stdout ----\nhello\n\n"
              "\nsuccesses:\n    loud\n    quiet\n"
              "\ntest result: ok. 2 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out\n\n");
}

// All seven registered cases are filtered out. A run with no cases still succeeds, takes the
// plural "tests" and prints its summary.
TEST(PrettyReport, NothingSelected) {
    Session session(settings_for(Style::pretty), 7);
    session.start(0);
    EXPECT_TRUE(session.finish(10ms));
    EXPECT_EQ(session.sink.text(),
              "\nrunning 0 tests\n"
              "\ntest result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 7 filtered out; finished in 0.01s\n\n");
}

TEST(PrettyReport, ColourGoesToWordsAndTimesOnly) {
    Cases cases;
    const auto& a = cases.add("a");
    const auto& u = cases.add("u", CaseKind::unit);
    // The settings hold only a pointer to this terminal. It is declared before the session so that
    // it is destroyed after it.
    MarkupTerminal terminal;
    SessionSetup settings = settings_for(Style::pretty);
    settings.terminal = &terminal;
    // Default time options turn on the times after the outcome words. Without them, as in the
    // other tests here, no time is shown for a case.
    settings.time_options = TimeOptions{};
    Session session(settings, 2);
    session.start(2);
    session.end(a, Outcome::ok(), {}, 412ms);    // below integration warning (500 ms)
    session.end(a, Outcome::ok(), {}, 500ms);    // at warning
    session.end(a, Outcome::failed(), {}, 1s);   // at critical
    // The 60 ms are past the unit warning limit of 50 ms, so the time is coloured. For an
    // integration case the same time would be far below the 500 ms limit.
    session.end(u, Outcome::ok(), {}, 60ms);     // unit thresholds are 50/100 ms
    session.end(a, Outcome::ignored());
    session.end(a, Outcome::time_limit_failed(), {}, 1500ms);
    session.end(a, Outcome{Outcome::Kind::measured, {}, BenchSummary{5, 1, 0, 0}});
    session.finish();
    // Colour numbers follow the MarkupTerminal form. A coloured time takes the space before it
    // into the markup, while an uncoloured one is written plainly. The heading shows the count
    // given to start, but the summary counts the seven recorded results. Its 2 failures include
    // the one over the time limit, which is listed in a section of its own.
    EXPECT_EQ(session.sink.text(),
              "\nrunning 2 tests\n"
              "test a ... {2:ok} <0.412s>\n"
              "test a ... {2:ok}{3: <0.500s>}\n"
              "test a ... {1:FAILED}{1: <1.000s>}\n"
              "test u ... {2:ok}{3: <0.060s>}\n"
              "test a ... {3:ignored}\n"
              "test a ... {1:FAILED (time limit exceeded)}{1: <1.500s>}\n"
              "test a ... {6:bench}: 5 ns/iter (+/- 1)\n"
              "\nfailures:\n\nfailures:\n    a\n"
              "\nfailures (time limit exceeded):\n\nfailures (time limit exceeded):\n    a\n"
              "\ntest result: {1:FAILED}. 3 passed; 2 failed; 1 ignored; 1 measured; 0 filtered out\n\n");
}

// The counter is never reset, so each value is one more than the last: exactly one flush per
// operation.
TEST(PrettyReport, EveryOperationFlushes) {
    Cases cases;
    const auto& a = cases.add("a");
    // One worker is used so that begin writes something. That text has no line feed yet, and the
    // flush is what makes the running case visible.
    Session session(settings_for(Style::pretty, false), 1);
    session.start(1);
    EXPECT_EQ(session.sink.flushes, 1);
    session.begin(a);
    EXPECT_EQ(session.sink.flushes, 2);
    session.end(a, Outcome::ok());
    EXPECT_EQ(session.sink.flushes, 3);
    session.finish();
    EXPECT_EQ(session.sink.flushes, 4);
}

}  // namespace
}  // namespace harness::report
