// Golden outputs of the JSON event lines and the JUnit document.

#include <gtest/gtest.h>

#include <string>

#include "report_fixture.hpp"
#include "tests/support/golden.hpp"

namespace harness::report {
namespace {

using namespace std::chrono_literals;
using testing::Cases;
using testing::Session;
using testing::SessionSetup;
using testing::settings_for;

// Every write of the JSON formatter is exactly one line.
void expect_one_line_per_write(const testing::RecordingSink& sink) {
    // One check proves two things: the first line feed is also the last byte, so the piece has
    // exactly one and it comes at the end. A piece such as "a\nb\n" fails, since the first hit is
    // at 1 and the last index is 3.
    for (const std::string& piece : sink.writes) {
        // An empty piece has to stop here. Its size() - 1 wraps round to the largest size_t, which
        // equals the npos that find returns, so the comparison below would pass for it.
        ASSERT_FALSE(piece.empty());
        EXPECT_EQ(piece.find('\n'), piece.size() - 1) << piece;
    }
}

// All seven cases are started before the first one ends, as with several workers. Each result line
// therefore has to carry the case name again, because its started line can be far above it.
TEST(JsonReport, SevenPassingCases) {
    Cases cases;
    Session session(settings_for(Style::json), 7);
    // Registered and selected counts are both 7, so Session works out a filtered_out of 0 for the
    // closing line.
    session.start(7);
    std::string expected = "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 7 }\n";
    for (auto name : testing::seven_names()) {
        session.begin(cases.add(name));
        expected += "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"" + std::string(name) + "\" }\n";
    }
    // These are new descriptors with the same names as the started ones, so the lines can only be
    // tied together by name, not by descriptor address.
    for (auto name : testing::seven_names()) {
        session.end(cases.add(name), Outcome::ok());
        expected += "{ \"type\": \"test\", \"name\": \"" + std::string(name) + "\", \"event\": \"ok\" }\n";
    }
    // The elapsed time is printed as plain decimal seconds, 1266 ms as 1.266. The pretty report
    // rounds the same time to 1.27.
    EXPECT_TRUE(session.finish(1266ms));
    expected +=
        "{ \"type\": \"suite\", \"event\": \"ok\", \"passed\": 7, \"failed\": 0, \"ignored\": 0, \"measured\": 0, "
        "\"filtered_out\": 0, \"exec_time\": 1.266 }\n";
    EXPECT_EQ(session.sink.text(), expected);
    expect_one_line_per_write(session.sink);
    // One suite start, seven case starts, seven results and one suite end make 16 writes.
    EXPECT_EQ(session.sink.writes.size(), 16u);
}

// The cases cover each outcome kind and text that is awkward to escape. The expected bytes are in
// the golden file, so any change of wording, key order or escaping shows up there.
TEST(JsonReport, EveryOutcome) {
    Cases cases;
    const auto& ok = cases.add("ok_case");
    const auto& failed = cases.add("failed_case");
    const auto& noted = cases.add("noted_case");
    const auto& slow = cases.add("slow_case");
    const auto& ignored = cases.add_ignored("ignored_case", std::nullopt);
    const auto& ignored_msg = cases.add_ignored("ignored_msg_case", "needs \"net\"");
    const auto& bench = cases.add("bench_case");

    // Eight cases are registered and seven are started, which gives a filtered_out of 1. The
    // second argument of start is the shuffle seed that run_start receives.
    Session session(settings_for(Style::json), 8);
    session.start(7, 99);
    session.formatter->long_running(slow);
    session.end(ok, Outcome::ok(), "not shown", 12300000ns);
    // The text mixes line feeds, a backslash, quotes, two control bytes and a byte that is not
    // valid UTF-8. The line feeds must come out escaped, or the one-write-per-line check at the
    // end would fail.
    session.end(failed, Outcome::failed(), "\nthread 'failed_case' panicked at cases\\x.cpp:1:2:\nsaid \"no\"\x0b\x7f\xff\n",
                2s);
    session.end(noted, Outcome::failed_with("panicked after reporting success"));
    session.end(slow, Outcome::time_limit_failed(), "late");
    session.end(ignored, Outcome::ignored());
    session.end(ignored_msg, Outcome::ignored());
    // The two bench results differ only in the third number, 0 here and 5 below, so the golden
    // text holds a measurement with and without a throughput.
    session.end(bench, Outcome{Outcome::Kind::measured, {}, BenchSummary{1200, 30, 0, 0}});
    session.end(bench, Outcome{Outcome::Kind::measured, {}, BenchSummary{1200, 30, 5, 0}});
    // No elapsed time is given, and the failed cases make the run's verdict false.
    EXPECT_FALSE(session.finish());

    hc_test::expect_golden(session.sink.text(), "reports/json_every_outcome.txt");
    expect_one_line_per_write(session.sink);
}

TEST(JsonReport, OneFailedCaseFailsTheSuite) {
    // The run without a failure is the control: both rounds use the same calls and differ only in
    // the outcome of "b".
    for (const bool one_fails : {false, true}) {
        SCOPED_TRACE(one_fails ? "one failed" : "none failed");
        Cases cases;
        Session session(settings_for(Style::json), 2);
        session.start(2);
        session.end(cases.add("a"), Outcome::ok());
        session.end(cases.add("b"), one_fails ? Outcome::failed() : Outcome::ok());
        // The return value and the event word in the closing line are checked apart, since a
        // caller may rely on either one.
        EXPECT_EQ(session.finish(), !one_fails);
        const std::string text = session.sink.text();
        // The started line begins with the same prefix, so the search runs from the back. Taking
        // everything up to the end also proves that nothing follows the closing line. Without an
        // elapsed time that line has no exec_time key.
        EXPECT_EQ(text.substr(text.rfind("{ \"type\": \"suite\"")),
                  one_fails ? "{ \"type\": \"suite\", \"event\": \"failed\", \"passed\": 1, \"failed\": 1, "
                              "\"ignored\": 0, \"measured\": 0, \"filtered_out\": 0 }\n"
                            : "{ \"type\": \"suite\", \"event\": \"ok\", \"passed\": 2, \"failed\": 0, "
                              "\"ignored\": 0, \"measured\": 0, \"filtered_out\": 0 }\n");
    }
}

// The show-output flag reaches the formatter through the tally passed to case_result, not through
// its settings. Neither start nor finish is called, so the sink holds just the two result lines,
// and the case with empty output gets no stdout key.
TEST(JsonReport, ShowOutputAddsNonEmptyOutputOfPassingCases) {
    Cases cases;
    const auto& loud = cases.add("loud");
    const auto& quiet = cases.add("quiet");
    SessionSetup settings = settings_for(Style::json);
    settings.show_output = true;
    Session session(settings, 2);
    session.end(loud, Outcome::ok(), "hi\n");
    session.end(quiet, Outcome::ok());
    EXPECT_EQ(session.sink.text(),
              "{ \"type\": \"test\", \"name\": \"loud\", \"event\": \"ok\", \"stdout\": \"hi\\n\" }\n"
              "{ \"type\": \"test\", \"name\": \"quiet\", \"event\": \"ok\" }\n");
}

// Session only wraps run formatters, so this test makes the listing formatter itself and calls it
// in the order start, entries, finish.
TEST(JsonReport, Listing) {
    Cases cases;
    testing::RecordingSink sink;
    auto formatter = make_listing_formatter(sink, Style::json);
    formatter->listing_start();
    // The test does the counting here. The formatter gets the numbers for its last line from this
    // tally, so each entry must be matched by an increment.
    ListingTally tally;
    for (auto name : testing::seven_names()) {
        formatter->listing_entry(cases.add(name), "test");
        ++tally.tests;
    }
    // The ignore message is escaped, so a quote in it cannot break the line.
    formatter->listing_entry(cases.add_ignored("later", "not \"yet\""), "benchmark");
    // An ignored benchmark counts in both fields, yet only once in the total: 7 tests + 1
    // benchmark = 8, with the 1 ignored being part of those 8.
    ++tally.benchmarks;
    ++tally.ignored;
    formatter->listing_finish(tally);

    std::string expected = "{ \"type\": \"suite\", \"event\": \"discovery\" }\n";
    for (auto name : testing::seven_names()) {
        // The end column is the start column 4 plus the length of the name, as Cases sets it. The
        // single backslash in the source path appears doubled in the JSON text, and doubled once
        // more in this literal.
        expected += "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": \"" + std::string(name) +
                    "\", \"ignore\": false, \"ignore_message\": \"\", \"source_path\": \"tests\\\\hook_chain.cpp\", "
                    "\"start_line\": 10, \"start_col\": 4, \"end_line\": 10, \"end_col\": " +
                    std::to_string(4 + name.size()) + " }\n";
    }
    // The name "later" has five letters, so its end column is 4 + 5 = 9.
    expected +=
        "{ \"type\": \"benchmark\", \"event\": \"discovered\", \"name\": \"later\", \"ignore\": true, "
        "\"ignore_message\": \"not \\\"yet\\\"\", \"source_path\": \"tests\\\\hook_chain.cpp\", \"start_line\": 10, "
        "\"start_col\": 4, \"end_line\": 10, \"end_col\": 9 }\n"
        "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 7, \"benchmarks\": 1, \"total\": 8, "
        "\"ignored\": 1 }\n";
    EXPECT_EQ(sink.text(), expected);
    expect_one_line_per_write(sink);
}

// This has no line feed at its end, because the whole document is a single line.
const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// The line feed here is the only one in the document.
const std::string closing = "<system-out/><system-err/></testsuite></testsuites>\n";

// Shows that the document is written in two steps: the declaration at the start of the run, and
// everything else in run_finish. The totals are attributes of the opening testsuite tag, so they
// must be known before the first testcase can be written.
TEST(JunitReport, SevenPassingCasesOnOneLine) {
    Cases cases;
    Session session(settings_for(Style::junit), 7);
    session.start(7);
    EXPECT_EQ(session.sink.text(), declaration);
    std::string expected = declaration +
                           "<testsuites><testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" "
                           "failures=\"0\" tests=\"7\" skipped=\"0\" >";
    const auto& names = testing::seven_names();
    // Cases end in reverse table order, so the expected text matches only if testcases keep the
    // order of completion.
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        const auto& descriptor = cases.add(*it);
        session.begin(descriptor);
        // A long-running notice must leave no trace in the XML. The sink check after the loop
        // would catch one.
        session.formatter->long_running(descriptor);
        session.end(descriptor, Outcome::ok());
        // A case without a measured time still gets the time attribute, with the value 0.
        expected += "<testcase classname=\"integration\" name=\"" + std::string(*it) + "\" time=\"0\"/>";
    }
    EXPECT_EQ(session.sink.text(), declaration);  // results are held until the end
    // The run's three seconds appear nowhere in the expected document.
    EXPECT_TRUE(session.finish(3s));
    EXPECT_EQ(session.sink.text(), expected + closing);
}

// Covers each outcome kind with show output off. The golden file holds the expected document.
TEST(JunitReport, EveryOutcome) {
    Cases cases;
    const auto& ok = cases.add("ok_case");
    const auto& failed = cases.add("failed_case");
    const auto& noted = cases.add("noted_case");
    const auto& slow = cases.add("slow_case");
    const auto& ignored = cases.add_ignored("ignored_case", "later");
    const auto& bench = cases.add("bench_case");

    Session session(settings_for(Style::junit), 6);
    session.start(6);
    session.end(ok, Outcome::ok(), "hidden without show output", 12300000ns);
    // The output holds "]]>", which would end a CDATA section early, a line feed, and the escape
    // byte 0x1B, which XML 1.0 does not allow even as a character reference.
    session.end(failed, Outcome::failed(), "a]]>b\n\x1b[1m", 2s);
    // This failure has both a message and captured output, and the output starts with a line feed,
    // so its first CDATA section has nothing in it.
    session.end(noted, Outcome::failed_with("panicked after reporting success"), "\nthread 'x'");
    session.end(slow, Outcome::time_limit_failed(), "not shown");
    session.end(ignored, Outcome::ignored());
    session.end(bench, Outcome{Outcome::Kind::measured, {}, BenchSummary{10, 1, 0, 1500000000}});
    EXPECT_FALSE(session.finish());
    hc_test::expect_golden(session.sink.text(), "reports/junit_every_outcome.xml");
}

TEST(JunitReport, FailureOutputExamplesAndShowOutput) {
    Cases cases;
    const auto& a = cases.add("a");
    const auto& quiet = cases.add("quiet");
    const auto& bare = cases.add("bare");
    SessionSetup settings = settings_for(Style::junit);
    settings.show_output = true;
    Session session(settings, 4);
    session.start(4);
    // The same descriptor ends twice with different outcomes. Both testcases are looked for below,
    // so results must be held per call and not per case.
    session.end(a, Outcome::failed(), "a]]>b\n");
    session.end(a, Outcome::ok(), "a\n\nb");
    session.end(quiet, Outcome::ok());
    session.end(bare, Outcome::failed());
    session.finish();
    const std::string text = session.sink.text();
    // The "]]>" is split between two sections as "]]" and ">", and the line feed moves outside as
    // a character reference. The empty section after it stays.
    EXPECT_NE(text.find("<system-out><![CDATA[a]]]]><![CDATA[>b]]>&#xA;<![CDATA[]]></system-out>"),
              std::string::npos);
    // The passing case shows its output because show output is on. Two line feeds in a row become
    // two references with no empty section between them.
    EXPECT_NE(text.find("<testcase classname=\"integration\" name=\"a\" time=\"0\"><system-out>"
                        "<![CDATA[a]]>&#xA;&#xA;<![CDATA[b]]></system-out></testcase>"),
              std::string::npos);
    // Show output adds nothing for a case that wrote nothing, so its element stays self-closing.
    EXPECT_NE(text.find("<testcase classname=\"integration\" name=\"quiet\" time=\"0\"/>"), std::string::npos);
    // A failed case without output has no system-out of its own.
    EXPECT_NE(text.find("<testcase classname=\"integration\" name=\"bare\" time=\"0\"><failure type=\"assert\"/>"
                        "</testcase>"),
              std::string::npos);
    // The captured outputs contained line feeds, yet the first raw one in the document is its last
    // byte.
    EXPECT_EQ(text.find('\n'), text.size() - 1);
}

TEST(JunitReport, ResultsAreForgottenAfterTheDocument) {
    Cases cases;
    const auto& a = cases.add("a");
    Session session(settings_for(Style::junit), 1);
    session.start(1);
    session.end(a, Outcome::ok());
    session.finish();
    // With the first document dropped, the sink holds only what the second run_finish writes.
    // There is no declaration in it, because that comes from run_start.
    session.sink.writes.clear();
    RunTally empty;
    // The empty tally goes to the formatter directly, since Session::finish would pass the
    // session's own, which still counts one passed case. A testcase in the output could then only
    // be left over from the first document.
    session.formatter->run_finish(empty);
    EXPECT_EQ(session.sink.text(),
              "<testsuites><testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"0\" "
              "tests=\"0\" skipped=\"0\" >" +
                  closing);
}

}  // namespace
}  // namespace harness::report
