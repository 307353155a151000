// The case table's constants against the case sources: each descriptor must
// point at its case function's name, where the function is defined.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "case_facts.hpp"
#include "cases/case_table.hpp"

namespace {

// The files of cases/ that hold no case.
const std::set<std::string, std::less<>> support_files = {"case_table", "tool_runs"};

// One case per source file of cases/, named after it: the names the table
// must hold, in byte order.
std::vector<std::string> case_files() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(PROJECT_SOURCE_DIR) / "cases")) {
        if (entry.path().extension() != ".cpp") continue;
        std::string stem = entry.path().stem().string();
        if (!support_files.contains(stem)) names.push_back(std::move(stem));
    }
    std::ranges::sort(names);
    return names;
}

std::vector<std::string> source_lines(std::string_view relative_path) {
    std::ifstream file(std::string(PROJECT_SOURCE_DIR) + "/" + std::string(relative_path), std::ios::binary);
    EXPECT_TRUE(file) << "cannot open " << relative_path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

TEST(CaseTable, HoldsOneRowPerCaseFileSortedByName) {
    std::vector<std::string> names;
    for (const harness::CaseDescriptor& descriptor : cases::case_table()) names.emplace_back(descriptor.name);
    EXPECT_EQ(names, case_files());
}

// Which function a row runs is checked end to end: each fault row of
// case_facts.cpp runs one case by name and expects that case's own failure.
TEST(CaseTable, EveryCaseIsAPlainIntegrationCaseRunningAFunctionOfItsOwn) {
    std::set<harness::CaseFunction> functions;
    for (const harness::CaseDescriptor& descriptor : cases::case_table()) {
        SCOPED_TRACE(std::string(descriptor.name));
        EXPECT_FALSE(descriptor.ignore);
        EXPECT_FALSE(descriptor.has_ignore_message);
        EXPECT_TRUE(descriptor.ignore_message.empty());
        EXPECT_EQ(descriptor.expected_failure.mode, harness::ExpectedFailure::Mode::none);
        EXPECT_EQ(descriptor.kind, harness::CaseKind::integration);
        EXPECT_NE(descriptor.function, nullptr);
        EXPECT_TRUE(functions.insert(descriptor.function).second) << "a function that another row runs too";
        EXPECT_EQ(descriptor.source_path, "cases/" + std::string(descriptor.name) + ".cpp");
    }
}

TEST(CaseTable, PositionsPointAtTheNameInTheFunctionDefinition) {
    for (const harness::CaseDescriptor& descriptor : cases::case_table()) {
        SCOPED_TRACE(std::string(descriptor.name));
        const std::string name(descriptor.name);
        EXPECT_EQ(descriptor.end_line, descriptor.start_line);
        EXPECT_EQ(descriptor.end_col, descriptor.start_col + name.size());

        const std::vector<std::string> lines = source_lines(descriptor.source_path);
        ASSERT_GE(descriptor.start_line, 1u);
        ASSERT_LE(descriptor.start_line, lines.size());
        ASSERT_GE(descriptor.start_col, 1u);
        const std::string& line = lines[descriptor.start_line - 1];
        const std::size_t at = descriptor.start_col - 1;
        ASSERT_LE(at + name.size(), line.size()) << line;
        EXPECT_EQ(line.substr(at, name.size()), name) << line;
        // The definition itself, not a declaration or a mention in a comment.
        EXPECT_EQ(line.substr(0, at), "void ") << line;
        EXPECT_EQ(line.substr(at + name.size()), "() {") << line;

        const std::string definition = "void " + name + "() {";
        EXPECT_EQ(std::ranges::count(lines, definition), 1);
    }
}

// The end-to-end tests take what they know of a case from its row of facts,
// so a case without one would be passed over in silence.
TEST(CaseFacts, EveryCaseHasARowOfFacts) {
    for (const harness::CaseDescriptor& descriptor : cases::case_table())
        EXPECT_NE(cases_test::facts_of(descriptor.name), nullptr)
            << descriptor.name << " has no row in case_facts() (tests/cases/case_facts.cpp)";
}

TEST(CaseFacts, EveryRowIsOneCaseWithFaultsThatTripItsChecks) {
    std::set<std::string_view, std::less<>> table_names;
    for (const harness::CaseDescriptor& descriptor : cases::case_table()) table_names.insert(descriptor.name);
    std::set<std::string_view, std::less<>> seen;
    for (const cases_test::CaseFacts& facts : cases_test::case_facts()) {
        SCOPED_TRACE(std::string(facts.name));
        EXPECT_TRUE(table_names.contains(facts.name)) << "a row of facts for a case the table does not hold";
        EXPECT_TRUE(seen.insert(facts.name).second) << "a second row for the same case";
        EXPECT_TRUE(facts.first_command == "hook-check" || facts.first_command == "hook-idle" ||
                    facts.first_command == "deliver")
            << facts.first_command;
        EXPECT_FALSE(facts.spawn_error.empty());
        EXPECT_TRUE(std::ranges::any_of(facts.fault_rows, [](const cases_test::FaultRow& row) {
            return row.expect != cases_test::Expect::pass;
        })) << "no fault row trips a check of this case";
    }
    const cases_test::CaseFacts* output_only = cases_test::facts_of(cases_test::output_only_case);
    ASSERT_NE(output_only, nullptr) << cases_test::output_only_case;
    EXPECT_EQ(output_only->first_command, "hook-check");
}

}  // namespace
