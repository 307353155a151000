// The case table's constants against the case sources: each descriptor must
// point at its case function's name, where the function is defined.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cases/case_table.hpp"

namespace {

const std::vector<std::string_view> expected_names = {
    "full_hook_chain_deliver_check_idle", "hook_check_clears_idle_ready",
    "hook_check_drains_pending_message",  "hook_check_no_messages_returns_empty",
    "hook_idle_leaves_messages_for_poll", "hook_idle_sets_idle_ready",
    "session_cache_populated_on_lookup",
};

std::vector<std::string> source_lines(std::string_view relative_path) {
    std::ifstream file(std::string(PROJECT_SOURCE_DIR) + "/" + std::string(relative_path), std::ios::binary);
    EXPECT_TRUE(file) << "cannot open " << relative_path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

TEST(CaseTable, HoldsTheSevenCasesSortedByName) {
    const harness::CaseTable table = cases::case_table();
    std::vector<std::string_view> names;
    for (const harness::CaseDescriptor& descriptor : table) names.push_back(descriptor.name);
    EXPECT_EQ(names, expected_names);
    EXPECT_TRUE(std::ranges::is_sorted(names));
}

TEST(CaseTable, EveryCaseIsAPlainIntegrationCaseRunningItsOwnFunction) {
    const std::map<std::string_view, harness::CaseFunction> functions = {
        {"full_hook_chain_deliver_check_idle", &cases::full_hook_chain_deliver_check_idle},
        {"hook_check_clears_idle_ready", &cases::hook_check_clears_idle_ready},
        {"hook_check_drains_pending_message", &cases::hook_check_drains_pending_message},
        {"hook_check_no_messages_returns_empty", &cases::hook_check_no_messages_returns_empty},
        {"hook_idle_leaves_messages_for_poll", &cases::hook_idle_leaves_messages_for_poll},
        {"hook_idle_sets_idle_ready", &cases::hook_idle_sets_idle_ready},
        {"session_cache_populated_on_lookup", &cases::session_cache_populated_on_lookup},
    };
    for (const harness::CaseDescriptor& descriptor : cases::case_table()) {
        SCOPED_TRACE(std::string(descriptor.name));
        EXPECT_FALSE(descriptor.ignore);
        EXPECT_FALSE(descriptor.has_ignore_message);
        EXPECT_TRUE(descriptor.ignore_message.empty());
        EXPECT_EQ(descriptor.expected_failure.mode, harness::ExpectedFailure::Mode::none);
        EXPECT_EQ(descriptor.kind, harness::CaseKind::integration);
        ASSERT_TRUE(functions.contains(descriptor.name));
        EXPECT_EQ(descriptor.function, functions.at(descriptor.name));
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

}  // namespace
