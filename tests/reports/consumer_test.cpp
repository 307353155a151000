// The machine-readable reports as real consumers read them: every JSON line
// parses with jq and carries the captured bytes back; JUnit documents
// validate against the CI server's schema and parse with junitparser.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "harness/core/utf8.hpp"
#include "tests/support/program_run.hpp"
#include "tests/support/scratch_dir.hpp"
#include "report_fixture.hpp"

namespace harness::report {
namespace {

using namespace std::chrono_literals;
using testing::Cases;
using testing::Session;
using testing::SessionSetup;
using testing::settings_for;

struct CommandResult {
    int status = -1;
    std::string output;
};

// Runs a consumer program on a saved report; its standard error follows its
// standard output, so a complaint shows in the test's message.
CommandResult run_consumer(const std::string& program, std::vector<std::string> args) {
    hc_test::ProgramRun run = hc_test::run_program({.program = program, .args = std::move(args)});
    return {run.code, run.out + run.err};
}

CommandResult run_jq(const std::string& filter, const std::filesystem::path& path, const std::string& output_flag) {
    // -R hands each line to fromjson on its own, so a line that is not
    // exactly one JSON value fails.
    return run_consumer(REPORT_JQ, {"-R", output_flag, filter, path.string()});
}

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 0x0F];
    }
    return out.empty() ? "-" : out;
}

class ReportConsumers : public ::testing::Test {
protected:
    std::filesystem::path save(const std::string& name, const std::string& text) {
        const auto path = scratch_.path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    hc_test::ScratchDir scratch_;
    const std::filesystem::path& dir_ = scratch_.path();
};

// Bytes a case might print: quotes, backslashes, every control byte, DEL,
// invalid UTF-8, well-formed non-ASCII, a CDATA terminator and a colour escape.
std::string nasty_output() {
    std::string text = "said \"hi\" in C:\\temp\\x ]]> <?pi \x1b[31mred\x1b[0m \xc3\xa9 \xff\xc0\x80 end\r\n";
    for (int byte = 0; byte < 0x20; ++byte) text += static_cast<char>(byte);
    text += '\x7f';
    text += "\nthread 'nasty' panicked at cases\\nasty.cpp:1:1:\nboom\n";
    return text;
}

// A note as a case's failure might word it: quotes, markup, an ampersand, a
// backslash, a line feed and a tab.
constexpr const char* odd_note = "said \"no\" <b> & C:\\x\nnext\tend";

TEST_F(ReportConsumers, JsonLinesParseWithJq) {
    Cases cases;
    std::string listing_text;
    {
        testing::RecordingSink sink;
        auto formatter = make_listing_formatter(sink, Style::json);
        formatter->listing_start();
        ListingTally tally;
        for (auto name : testing::seven_names()) {
            formatter->listing_entry(cases.add(name), "test");
            ++tally.tests;
        }
        formatter->listing_entry(cases.add_ignored("later", "waits for the next release"), "test");
        ++tally.tests;
        ++tally.ignored;
        formatter->listing_finish(tally);
        listing_text = sink.text();
    }

    SessionSetup settings = settings_for(Style::json);
    settings.show_output = true;
    Session run(settings, 8);
    const auto& nasty = cases.add("nasty");
    const auto& quote = cases.add("quote \"name\" \\ back");
    run.start(4, 7);
    run.begin(nasty);
    run.end(cases.add("passes"), Outcome::ok(), "", 1500us);
    run.end(nasty, Outcome::failed(), nasty_output(), 2s);
    run.end(quote, Outcome::failed_with("panicked after reporting success"), "x");
    run.end(cases.add("odd_note"), Outcome::failed_with(odd_note));
    run.end(cases.add_ignored("skip", "not \"now\""), Outcome::ignored());
    run.finish(1234ms);

    for (const auto& [file, text, lines] :
         {std::tuple{"listing.jsonl", listing_text, 10}, std::tuple{"run.jsonl", run.sink.text(), 8}}) {
        const auto path = save(file, text);
        const auto types = run_jq("fromjson | type", path, "-r");
        EXPECT_EQ(types.status, 0) << file << "\n" << text;
        std::string expected_types;
        for (int i = 0; i < lines; ++i) expected_types += "object\n";
        EXPECT_EQ(types.output, expected_types) << file;
    }

    const auto run_path = dir_ / "run.jsonl";
    const auto stdout_bytes =
        run_jq(R"(fromjson | select(.name == "nasty" and .event == "failed") | .stdout)", run_path, "-j");
    EXPECT_EQ(stdout_bytes.status, 0);
    EXPECT_EQ(hex(stdout_bytes.output), hex(decode_utf8_lossy(nasty_output())));

    const auto fields = run_jq(R"(fromjson | select(.type == "test" and .event != "started") | )"
                               R"([.name, .event, (.exec_time // "-"), (.message // "-")] | @tsv)",
                               run_path, "-r");
    EXPECT_EQ(fields.status, 0);
    EXPECT_EQ(fields.output,
              "passes\tok\t0.0015\t-\n"
              "nasty\tfailed\t2\t-\n"
              "quote \"name\" \\\\ back\tfailed\t-\tpanicked after reporting success\n"
              "odd_note\tfailed\t-\tsaid \"no\" <b> & C:\\\\x\\nnext\\tend\n"
              "skip\tignored\t-\tnot \"now\"\n");

    const auto summary = run_jq(R"(fromjson | select(.type == "suite"))", run_path, "-c");
    EXPECT_EQ(summary.output,
              "{\"type\":\"suite\",\"event\":\"started\",\"test_count\":4,\"shuffle_seed\":7}\n"
              "{\"type\":\"suite\",\"event\":\"failed\",\"passed\":1,\"failed\":3,\"ignored\":1,\"measured\":0,"
              "\"filtered_out\":4,\"exec_time\":1.234}\n");

    const auto listed = run_jq(R"(fromjson | select(.event == "discovered") | )"
                               R"([.name, .ignore, .ignore_message, .source_path] | @tsv)",
                               dir_ / "listing.jsonl", "-r");
    EXPECT_EQ(listed.status, 0);
    EXPECT_NE(listed.output.find("later\ttrue\twaits for the next release\ttests\\\\hook_chain.cpp\n"),
              std::string::npos)
        << listed.output;
}

std::string junit_summary(const std::filesystem::path& path) {
    const auto result = run_consumer(REPORT_PYTHON3, {HARNESS_JUNIT_SUMMARY_SCRIPT, path.string()});
    EXPECT_EQ(result.status, 0) << result.output;
    return result.output;
}

// The schema is the CI server's and lives outside the repository, so its
// path is a build setting. Without it the test says so as a skip (the other
// checks of the test still run and can still fail it); a path that names no
// file is a mistake and fails.
void expect_schema_valid(const std::filesystem::path& path) {
    const std::filesystem::path schema = HARNESS_JUNIT_SCHEMA;
    if (schema.empty()) {
        GTEST_SKIP() << "no JUnit schema to validate against: configure with -DHOOK_CHAIN_JUNIT_SCHEMA=<path of "
                        "junit-10.xsd> (scripts/test.sh passes the environment variable of that name)";
    }
    ASSERT_TRUE(std::filesystem::is_regular_file(schema)) << "HOOK_CHAIN_JUNIT_SCHEMA names no file: " << schema;
    const auto result = run_consumer(REPORT_XMLLINT, {"--noout", "--schema", schema.string(), path.string()});
    EXPECT_EQ(result.status, 0) << result.output;
}

TEST_F(ReportConsumers, JunitPassingDocument) {
    Cases cases;
    Session run(settings_for(Style::junit), 7);
    run.start(7);
    std::string expected_cases;
    for (auto name : testing::seven_names()) {
        run.run(cases.add(name), Outcome::ok(), "", 300ms);
        expected_cases += "case integration " + std::string(name) + " passed - -\n";
    }
    EXPECT_TRUE(run.finish(2s));
    const auto path = save("passing.xml", run.sink.text());
    expect_schema_valid(path);
    EXPECT_EQ(junit_summary(path), "suite 7 0 0 0\n" + expected_cases + "total 7 0 0 0\n");
}

TEST_F(ReportConsumers, JunitFailingDocumentWithNastyOutput) {
    Cases cases;
    SessionSetup settings = settings_for(Style::junit);
    settings.show_output = true;
    Session run(settings, 6);
    run.start(6);
    run.end(cases.add("nasty"), Outcome::failed(), nasty_output(), 12300000ns);
    run.end(cases.add("loud"), Outcome::ok(), "<?xml?> ]]>\n\n", 1s);
    run.end(cases.add("noted"), Outcome::failed_with("panicked after reporting success"), "");
    run.end(cases.add("slow"), Outcome::time_limit_failed(), "late\x1b");
    run.end(cases.add("doc"), Outcome::ok());
    run.end(cases.add("odd_note"), Outcome::failed_with(odd_note), "");
    EXPECT_FALSE(run.finish());
    const auto path = save("failing.xml", run.sink.text());
    expect_schema_valid(path);

    // What a parser reads back: lossily decoded output with forbidden
    // controls as U+FFFD. XML turns each carriage return inside CDATA into
    // a line feed; the line feeds themselves travel as "&#xA;" and stay, so
    // "\r\n" reads back as two line feeds.
    std::string expected_nasty;
    for (char c : decode_utf8_lossy(nasty_output())) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\r') {
            expected_nasty += '\n';
        } else if (byte < 0x20 && byte != '\t' && byte != '\n') {
            expected_nasty += "\xEF\xBF\xBD";
        } else {
            expected_nasty += c;
        }
    }
    EXPECT_EQ(junit_summary(path),
              "suite 6 4 0 0\n"
              "case integration nasty failure - " + hex(expected_nasty) + "\n"
              "case integration loud passed - " + hex("<?xml?> ]]>\n\n") + "\n"
              "case integration noted failure panicked_after_reporting_success -\n"
              "case integration slow failure - -\n"
              "case integration doc passed - -\n"
              // Read back whole: the attribute keeps its line feed and tab.
              "case integration odd_note failure said_\"no\"_<b>_&_C:\\\\x\\nnext\\tend -\n"
              "total 6 4 0 0\n");
}

TEST_F(ReportConsumers, JunitIgnoredCasesOnlyInSkipped) {
    Cases cases;
    Session run(settings_for(Style::junit), 3);
    run.start(3);
    run.end(cases.add("passes"), Outcome::ok());
    run.end(cases.add_ignored("skipped_one", "later"), Outcome::ignored());
    run.end(cases.add("fails"), Outcome::failed(), "boom\n");
    EXPECT_FALSE(run.finish());
    const auto path = save("ignored.xml", run.sink.text());
    expect_schema_valid(path);
    // The suite's attributes agree with our tally. The parser's recount of
    // the whole document only sees testcase elements, and an ignored case
    // has none, so its totals leave the ignored case out.
    EXPECT_EQ(junit_summary(path),
              "suite 3 1 1 0\n"
              "case integration passes passed - -\n"
              "case integration fails failure - " + hex("boom\n") + "\n"
              "total 2 1 0 0\n");
}

}  // namespace
}  // namespace harness::report
