// hook_chain against the reference vesk, run as a user runs it: every report
// style and the listings, with the run times masked.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cases/case_table.hpp"
#include "program_run.hpp"

namespace cases_test {
namespace {

// Names come in table order. Two tests compare sorted output with lists built from this one
// without sorting it, so the table has to stay in ascending byte order of names.
std::vector<std::string> case_names() {
    std::vector<std::string> names;
    for (const harness::CaseDescriptor& descriptor : cases::case_table()) names.emplace_back(descriptor.name);
    return names;
}

// The newlines are dropped, and a final one adds no empty element: "a\nb\n" and "a\nb" both give
// two lines. A test that cares about the last newline has to check it separately.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> sorted(std::vector<std::string> items) {
    std::ranges::sort(items);
    return items;
}

// Each test gets its own empty directory, which the harness program receives as TMPDIR. Starting
// programs through run() is what makes the check in TearDown meaningful, since it looks for
// leftovers in that directory only.
class ReferenceRun : public ::testing::Test {
protected:
    ProgramRun run(const std::vector<std::string>& args, bool unstable = false) {
        EnvOverrides env = {{"TMPDIR", tmp_.string()}};
        // program_spec drops inherited HARNESS_ variables, so a test that needs the unstable
        // options has to ask for them here.
        if (unstable) env.emplace_back("HARNESS_UNSTABLE", "1");
        return run_program(HOOK_CHAIN_EXE, args, env);
    }

    void TearDown() override {
        // TearDown runs before the fixture's members are destroyed, so the directory still exists
        // when it is read.
        EXPECT_TRUE(directory_entries(tmp_).empty()) << "a sandbox was left behind in " << tmp_;
    }

    // Must stay declared before tmp_: members are initialised in declaration order, and the
    // initialiser of tmp_ creates its directory inside scratch_.
    ScratchDir scratch_;
    std::filesystem::path tmp_ = [this] {
        std::filesystem::create_directory(scratch_.path() / "tmp");
        return scratch_.path() / "tmp";
    }();
};

TEST_F(ReferenceRun, PrettyRunWithSeveralWorkersPassesEveryCase) {
    const ProgramRun result = run({"--test-threads", "4"});
    EXPECT_EQ(result.code, 0) << result.out << result.err;
    EXPECT_EQ(result.err, "");

    const std::string out = mask_finish_time(result.out);
    const std::string head = running_line(case_count());
    const std::string tail = result_line("ok", case_count(), 0, 0);
    ASSERT_TRUE(out.starts_with(head)) << out;
    ASSERT_TRUE(out.ends_with(tail)) << out;
    // The head ends with a newline and the tail begins with one, so output that is one byte too
    // short could satisfy both checks above by sharing it. The length passed to substr below would
    // then wrap around.
    ASSERT_GE(out.size(), head.size() + tail.size());

    // Case lines arrive in completion order, which varies between runs.
    std::vector<std::string> expected;
    for (const std::string& name : case_names()) expected.push_back("test " + name + " ... ok");
    const std::string middle = out.substr(head.size(), out.size() - head.size() - tail.size());
    // Only the actual lines are sorted; the expected ones already follow the table. Comparing
    // whole vectors also catches a missing, repeated or extra line.
    EXPECT_EQ(sorted(split_lines(middle)), expected) << out;
    // split_lines hides whether the last case line was terminated, so that is checked on the raw
    // text.
    EXPECT_TRUE(middle.ends_with("\n")) << out;
}

// Unlike the runs with several workers, the listing is compared as one string without sorting, so
// the order of the names is part of what is tested.
TEST_F(ReferenceRun, ListingNamesEveryCaseInTableOrder) {
    const ProgramRun result = run({"--list"});
    EXPECT_EQ(result.code, 0);
    std::string expected;
    for (const std::string& name : case_names()) expected += name + ": test\n";
    expected += "\n" + std::to_string(case_count()) + " tests, 0 benchmarks\n";
    EXPECT_EQ(result.out, expected);
}

// The expected text is assembled by hand instead of being parsed, so key order and spacing count
// too. The source path is derived from the name, which ties each case to a file called
// cases/<name>.cpp, while the positions are taken from the descriptor.
TEST_F(ReferenceRun, JsonListingCarriesEachCaseSourcePosition) {
    const ProgramRun result = run({"-X", "unstable-options", "--format", "json", "--list"}, true);
    EXPECT_EQ(result.code, 0) << result.err;
    std::string expected = "{ \"type\": \"suite\", \"event\": \"discovery\" }\n";
    for (const harness::CaseDescriptor& d : cases::case_table()) {
        const std::string name(d.name);
        expected += "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": \"" + name +
                    "\", \"ignore\": false, \"ignore_message\": \"\", \"source_path\": \"cases/" + name +
                    ".cpp\", \"start_line\": " + std::to_string(d.start_line) +
                    ", \"start_col\": " + std::to_string(d.start_col) + ", \"end_line\": " +
                    std::to_string(d.end_line) + ", \"end_col\": " + std::to_string(d.end_col) + " }\n";
    }
    const std::string count = std::to_string(case_count());
    expected += "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": " + count +
                ", \"benchmarks\": 0, \"total\": " + count + ", \"ignored\": 0 }\n";
    EXPECT_EQ(result.out, expected);
}

TEST_F(ReferenceRun, JsonRunStartsAndPassesEveryCase) {
    const ProgramRun result = run({"-Xunstable-options", "--format", "json", "--test-threads", "4"}, true);
    EXPECT_EQ(result.code, 0) << result.out << result.err;

    // The fraction is optional, so both "1" and "0.25" are masked. The match is anchored at the
    // end of the line and includes the closing brace.
    static const std::regex exec_time("\"exec_time\": [0-9]+(\\.[0-9]+)? \\}$");
    const std::vector<std::string> lines = split_lines(result.out);
    const std::string count = std::to_string(case_count());
    // The suite's start and end, and a start and a result per case.
    ASSERT_EQ(lines.size(), 2 + 2 * case_count()) << result.out;
    EXPECT_EQ(lines.front(), "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": " + count + " }");
    EXPECT_EQ(std::regex_replace(lines.back(), exec_time, "\"exec_time\": <T> }"),
              "{ \"type\": \"suite\", \"event\": \"ok\", \"passed\": " + count +
                  ", \"failed\": 0, \"ignored\": 0, \"measured\": 0, \"filtered_out\": 0, \"exec_time\": <T> }");

    // Maps each complete line to its index. emplace keeps the first of two equal lines, so a
    // duplicate leaves the map smaller than expected.
    std::map<std::string, std::size_t> position;
    // Skips the suite's own first and last lines; with 3 cases there are 8 lines, and indexes 1 to
    // 6 are stored.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) position.emplace(lines[i], i);
    // Together with the lookups below, this size leaves no room for unexpected lines: every stored
    // line must be one of the expected pairs.
    EXPECT_EQ(position.size(), 2 * case_count()) << result.out;
    for (const std::string& name : case_names()) {
        SCOPED_TRACE(name);
        const std::string started = "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"" + name + "\" }";
        const std::string ok = "{ \"type\": \"test\", \"name\": \"" + name + "\", \"event\": \"ok\" }";
        ASSERT_TRUE(position.contains(started)) << result.out;
        ASSERT_TRUE(position.contains(ok)) << result.out;
        // Lines of different cases may interleave under four workers, so only the order within one
        // case is fixed. The assertions above guarantee that operator[] finds existing entries
        // here and does not insert zeros.
        EXPECT_LT(position[started], position[ok]);
    }
}

TEST_F(ReferenceRun, JunitRunIsOneDocumentOnOneLine) {
    const ProgramRun result = run({"-X", "unstable-options", "--format=junit", "--test-threads", "4"}, true);
    EXPECT_EQ(result.code, 0) << result.out << result.err;

    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><testsuites><testsuite name=\"test\" package=\"test\" id=\"0\" "
        "errors=\"0\" failures=\"0\" tests=\"" + std::to_string(case_count()) + "\" skipped=\"0\" >";
    const std::string tail = "<system-out/><system-err/></testsuite></testsuites>\n";
    ASSERT_TRUE(result.out.starts_with(head)) << result.out;
    ASSERT_TRUE(result.out.ends_with(tail)) << result.out;
    // Keeps head and tail from overlapping, so that the length of the middle part cannot wrap
    // around.
    ASSERT_GE(result.out.size(), head.size() + tail.size());

    // The testcase elements follow completion order.
    std::string middle = result.out.substr(head.size(), result.out.size() - head.size() - tail.size());
    std::vector<std::string> elements;
    // Each pass takes the text up to and including the first "/>" and then erases it from the
    // front. Anything after the last complete element stays in middle, where the next check
    // reports it.
    for (std::size_t end; (end = middle.find("/>")) != std::string::npos; middle.erase(0, end + 2))
        elements.push_back(middle.substr(0, end + 2));
    EXPECT_EQ(middle, "");
    std::vector<std::string> expected;
    for (const std::string& name : case_names())
        expected.push_back("<testcase classname=\"integration\" name=\"" + name + "\" time=\"0\"/>");
    // As in the pretty run, only the actual elements are sorted, and the expected ones rely on the
    // order of the table.
    EXPECT_EQ(sorted(elements), expected) << result.out;
}

}  // namespace
}  // namespace cases_test
