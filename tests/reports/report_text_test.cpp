// Byte-exact building blocks of the reports: JSON escaping, decimal seconds,
// CDATA wrapping, JUnit names, log lines, the tally and the fd sink.

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "harness/report/cdata.hpp"
#include "harness/report/decimal.hpp"
#include "harness/report/json_escape.hpp"
#include "harness/report/junit_formatter.hpp"
#include "harness/report/log_line.hpp"
#include "harness/report/outcome.hpp"
#include "harness/terminal/output_sink.hpp"
#include "report_fixture.hpp"

namespace harness::report {
namespace {

using namespace std::chrono_literals;
using testing::Cases;

// Quote, backslash and control bytes are escaped, using the short form where JSON has one and four
// lower-case hex digits otherwise. 0x7F is escaped as well, although JSON does not ask for it.
TEST(JsonEscape, ReplacesExactlyTheListedBytes) {
    struct Row {
        std::string in;
        std::string out;
    };
    // The zero byte needs an explicit length, because building a string from the bare literal
    // would stop at it and give an empty input.
    const Row rows[] = {
        {"plain text", "plain text"},
        {"\"", "\\\""},
        {"\\", "\\\\"},
        {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
        {std::string("\x00", 1), "\\u0000"},
        {"\x01\x07\x0b\x0e\x1b\x1f", "\\u0001\\u0007\\u000b\\u000e\\u001b\\u001f"},
        {"\x7f", "\\u007f"},
        {" ~/", " ~/"},
        // Bytes from 0x80 up pass through, whether or not they form UTF-8.
        {"\x80\xff\xc3\xa9", "\x80\xff\xc3\xa9"},
        {"tests\\hook_chain.cpp", "tests\\\\hook_chain.cpp"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(json_escaped(row.in), row.out) << "input bytes: " << ::testing::PrintToString(row.in);
    }
}

// The digits are the fewest that read back as the same double, and the result is always written
// out in full, so 1 ns is 0.000000001 and not 1e-09.
TEST(JsonNumbers, SecondsAreShortestRoundTripWithoutExponent) {
    struct Row {
        Duration in;
        std::string out;
    };
    // Whole seconds carry no decimal point, and trailing zeros are dropped: 1500 ms gives 1.5.
    const Row rows[] = {
        {0ns, "0"},
        {2s, "2"},
        {12300000ns, "0.0123"},
        {1500ms, "1.5"},
        {1ns, "0.000000001"},
        {412ms, "0.412"},
        {123456789012ns, "123.456789012"},
        {100000s, "100000"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(seconds_decimal(row.in), row.out) << row.in.count() << "ns";
    }
    // Common number formatting would switch to an exponent for this value and the next, so they
    // check that the plain form holds at both ends.
    EXPECT_EQ(shortest_decimal(1e21), "1000000000000000000000");
    EXPECT_EQ(shortest_decimal(1e-7), "0.0000001");
    // The sum is not the double nearest to 0.3, so all 17 significant digits are needed to read
    // the same value back.
    EXPECT_EQ(shortest_decimal(0.1 + 0.2), "0.30000000000000004");
}

// The rows fix the order of the steps. For "a\n\nb", each line feed first closes the section, adds
// a reference and opens a new one. The empty section between the two references is then removed,
// and only after that is the whole text enclosed. Enclosing before the removal would also lose the
// empty sections that other rows expect at the start or end.
TEST(Cdata, WrapsInTheStatedStepOrder) {
    struct Row {
        std::string in;
        std::string out;
    };
    // Both "]]>" and "<?" are split over two sections, so neither sequence stands whole in the
    // wrapped text.
    const Row rows[] = {
        {"", "<![CDATA[]]>"},
        {"abc", "<![CDATA[abc]]>"},
        // The empty section after the last line feed comes from the final
        // enclosing step, after the removal, so it stays.
        {"a]]>b\n", "<![CDATA[a]]]]><![CDATA[>b]]>&#xA;<![CDATA[]]>"},
        {"a\n\nb", "<![CDATA[a]]>&#xA;&#xA;<![CDATA[b]]>"},
        {"\nthread 'x'", "<![CDATA[]]>&#xA;<![CDATA[thread 'x']]>"},
        {"<?xml", "<![CDATA[<]]><![CDATA[?xml]]>"},
        {"x]]>", "<![CDATA[x]]]]><![CDATA[>]]>"},
    };
    for (const Row& row : rows) {
        const std::string wrapped = cdata_wrap(row.in);
        EXPECT_EQ(wrapped, row.out) << ::testing::PrintToString(row.in);
        // The JUnit document has to stay on one line, so no raw line feed may survive the
        // wrapping.
        EXPECT_EQ(wrapped.find('\n'), std::string::npos);
    }
}

TEST(Cdata, OutputTextIsDecodedAndFreeOfForbiddenControls) {
    // Only the escape byte is replaced. The rest of the colour code, such as "[31m", is ordinary
    // text and stays, as do tab, carriage return and line feed.
    EXPECT_EQ(xml_output_text("\x1b[31mred\x1b[0m\t\r\n"), "\xEF\xBF\xBD[31mred\xEF\xBF\xBD[0m\t\r\n");
    // The length of 6 keeps the zero byte in the input. The literal is split before "b" because a
    // hex escape would otherwise take that letter as another digit. Each of the four control bytes
    // gets its own U+FFFD.
    EXPECT_EQ(xml_output_text(std::string("a\x00\x01\x0b\x1f" "b", 6)),
              "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b");
    EXPECT_EQ(xml_output_text("bad \xff end"), "bad \xEF\xBF\xBD end");
    // 0x7F and well-formed non-ASCII are XML characters and stay.
    EXPECT_EQ(xml_output_text("\x7f\xc3\xa9"), "\x7f\xc3\xa9");
    // U+FFFE and U+FFFF are well-formed but no XML characters; U+FFFD and U+EFBF stay.
    EXPECT_EQ(xml_output_text("a\xEF\xBF\xBE" "b\xEF\xBF\xBF"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    // U+EFBF is encoded as EE BE BF, close to the bytes of the two forbidden characters, so this
    // catches a match on single bytes instead of the whole sequence.
    EXPECT_EQ(xml_output_text("\xEF\xBF\xBD\xEE\xBE\xBF"), "\xEF\xBF\xBD\xEE\xBE\xBF");
}

// A parser turns raw white space controls in an attribute into spaces, so they are written as
// character references to survive reading. The input is taken as plain text, which is why "&amp;"
// is escaped again. The apostrophe stays as it is.
TEST(Cdata, AttributeValuesEscapeMarkupAndWhiteSpaceControls) {
    const std::pair<std::string_view, std::string_view> rows[] = {
        {"panicked after reporting success", "panicked after reporting success"},
        {"a \"b\" <c> & d's", "a &quot;b&quot; &lt;c&gt; &amp; d's"},
        {"l1\nl2\r\tx", "l1&#10;l2&#13;&#9;x"},
        {"&amp;", "&amp;amp;"},
        // What XML forbids anywhere cannot be escaped; it is replaced.
        {"a\x01" "b \xff \xEF\xBF\xBE", "a\xEF\xBF\xBD" "b \xEF\xBF\xBD \xEF\xBF\xBD"},
    };
    for (const auto& [in, out] : rows) EXPECT_EQ(xml_attribute(in), out) << ::testing::PrintToString(in);
}

// A unit name is split at its last "::", so "a::b::c" gives class "a::b" and name "c". Without a
// "::" the class is a fixed word. A doc example is split at the dash with white space around it.
// Integration and unknown cases keep the whole name, with the kind as the class.
TEST(JunitNames, ClassAndNameFollowTheKind) {
    struct Row {
        std::string_view name;
        CaseKind kind;
        std::string class_name;
        std::string case_name;
    };
    // The padded rows show that both halves are trimmed of all ASCII white space, including
    // vertical tab and form feed.
    const Row rows[] = {
        {"hook_idle_sets_idle_ready", CaseKind::integration, "integration", "hook_idle_sets_idle_ready"},
        {"a::b::c", CaseKind::integration, "integration", "a::b::c"},
        {"a::b::c", CaseKind::unit, "a::b", "c"},
        {"solo", CaseKind::unit, std::string(unit_module_word), "solo"},
        {"src/lib.cpp - thing (line 3)", CaseKind::doc_example, "src/lib.cpp", "thing (line 3)"},
        {"  padded  -  both  ", CaseKind::doc_example, "padded", "both"},
        {"\tfile.rs\n - \vthing\r\f", CaseKind::doc_example, "file.rs", "thing"},
        {"x::y", CaseKind::unknown, "unknown", "x::y"},
    };
    Cases cases;
    for (const Row& row : rows) {
        const auto [class_name, case_name] = junit_class_and_name(cases.add(row.name, row.kind));
        EXPECT_EQ(class_name, row.class_name) << row.name;
        EXPECT_EQ(case_name, row.case_name) << row.name;
    }
}

// Each line has the outcome first, then the case name, then the time if one is given, and ends
// with a line feed.
TEST(LogLine, OneLinePerOutcome) {
    Cases cases;
    const auto& plain = cases.add("hook_idle_sets_idle_ready");
    const auto& with_message = cases.add_ignored("slow_case", "needs a network");
    const auto& without_message = cases.add_ignored("quiet_case", std::nullopt);
    // The empty string differs from nullopt: Cases sets has_ignore_message for it, while
    // ignore_message is empty in both cases.
    const auto& empty_message = cases.add_ignored("blank_case", "");
    BenchSummary bench{1200, 30, 5, 0};
    Outcome measured{Outcome::Kind::measured, {}, bench};

    EXPECT_EQ(log_line(plain, Outcome::ok(), std::nullopt), "ok hook_idle_sets_idle_ready\n");
    EXPECT_EQ(log_line(plain, Outcome::ok(), 412ms), "ok hook_idle_sets_idle_ready <0.412s>\n");
    // Times are rounded to three decimals, so 1234567 us, or 1.234567 s, becomes 1.235.
    EXPECT_EQ(log_line(plain, Outcome::failed(), 1234567us), "failed hook_idle_sets_idle_ready <1.235s>\n");
    EXPECT_EQ(log_line(plain, Outcome::failed_with("panicked after reporting success"), std::nullopt),
              "failed: panicked after reporting success hook_idle_sets_idle_ready\n");
    EXPECT_EQ(log_line(plain, Outcome::time_limit_failed(), 2s),
              "failed (time limit exceeded) hook_idle_sets_idle_ready <2.000s>\n");
    // The reason comes from the descriptor, as Outcome::ignored() carries none.
    EXPECT_EQ(log_line(with_message, Outcome::ignored(), std::nullopt), "ignored: needs a network slow_case\n");
    EXPECT_EQ(log_line(without_message, Outcome::ignored(), std::nullopt), "ignored quiet_case\n");
    // An empty message is still a message.
    EXPECT_EQ(log_line(empty_message, Outcome::ignored(), std::nullopt), "ignored:  blank_case\n");
    // The third number, 5, is shown as the throughput after the equals sign.
    EXPECT_EQ(log_line(plain, measured, std::nullopt),
              "1200 ns/iter (+/- 30) = 5 MiB/s hook_idle_sets_idle_ready\n");
    EXPECT_EQ(log_listing_line(plain, "test"), "test hook_idle_sets_idle_ready\n");
}

// Checks that each outcome raises one counter and that kept results land in the right list. A case
// over its time limit raises the failed counter but goes into time_failures, so failed is 3 while
// failures has 2 entries.
TEST(RunTally, CountsAndListsEachOutcome) {
    Cases cases;
    const auto& a = cases.add("a");
    const auto& b = cases.add("b");
    const auto& c = cases.add("c");
    const auto& d = cases.add("d");
    const auto& e = cases.add("e");
    RunTally tally;
    tally.record(a, Outcome::ok(), "out a");
    tally.record(b, Outcome::failed(), "out b");
    tally.record(c, Outcome::failed_with("late"), "out c\n");
    tally.record(d, Outcome::time_limit_failed(), "out d");
    tally.record(e, Outcome::ignored(), "");
    // The case "e" is recorded a second time. Recording works per call, so it counts as ignored
    // and as measured, and the list of ignored cases still has one entry.
    tally.record(e, Outcome{Outcome::Kind::measured, {}, {}}, "");

    EXPECT_EQ(tally.passed, 1u);
    EXPECT_EQ(tally.failed, 3u);
    EXPECT_EQ(tally.ignored, 1u);
    EXPECT_EQ(tally.measured, 1u);
    ASSERT_EQ(tally.successes.size(), 1u);
    // The size has to be right before the elements are read, so a mismatch ends the test here.
    ASSERT_EQ(tally.failures.size(), 2u);
    EXPECT_EQ(tally.failures[0].output, "out b");
    // The tally keeps the address of the descriptor, so the cases must outlive it.
    EXPECT_EQ(tally.failures[1].descriptor, &c);
    // The failure message is added to the captured output as a note on a new line, with no line
    // feed after it.
    EXPECT_EQ(tally.failures[1].output, "out c\nnote: late");
    ASSERT_EQ(tally.time_failures.size(), 1u);
    EXPECT_EQ(tally.time_failures[0].descriptor, &d);
    ASSERT_EQ(tally.ignores.size(), 1u);
}

#ifndef _WIN32
// POSIX descriptors: a pipe and /dev/null opened read-only.
TEST(FdSink, WritesEverythingAndReportsErrors) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    terminal::FdSink sink(fds[1]);
    // The two writes total 12 bytes, which fit in the pipe's buffer, so they do not block although
    // nobody is reading yet.
    sink.write("hello ");
    sink.write("world\n");
    ::close(fds[1]);
    std::string got(64, '\0');
    // Both writes are already in the pipe, so one read returns them joined. The buffer of 64 bytes
    // leaves room to notice extra output.
    const ssize_t n = ::read(fds[0], got.data(), got.size());
    ::close(fds[0]);
    // This must come before the cast below, which would turn a failed read's -1 into a huge size.
    ASSERT_GT(n, 0);
    got.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(got, "hello world\n");

    // A descriptor opened read-only refuses writes with EBADF.
    const int read_only = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(read_only, 0);
    terminal::FdSink bad(read_only);
    try {
        bad.write("x");
        // Without this line the test would pass if the write did not throw, because the checks are
        // all in the handler.
        ADD_FAILURE() << "write to a read-only descriptor succeeded";
    } catch (const terminal::OutputError& error) {
        EXPECT_EQ(error.error.kind, Error::Kind::os);
        // The error keeps the errno value of the failed write, so callers can tell causes apart.
        EXPECT_EQ(error.error.code, EBADF);
    }
    ::close(read_only);
}
#endif

}  // namespace
}  // namespace harness::report
