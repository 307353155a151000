/*
 * Runs select_cases over small compile-time tables and checks which cases survive, in table order,
 * under filters, skips and the ignored modes. Both tests are table-driven: a row describes the
 * options and the expected names, the loop starts from fresh RunOptions, and names_of turns the
 * selection into comparable strings. They also check that filtered_out accounts for the cases left
 * out, and the second test that the ignore flags come out right.
 */
#include "harness/engine/selection.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

using harness::CaseDescriptor;
using harness::IgnoredMode;
using harness::RunOptions;

// Being constexpr, it can fill tables at compile time. Fields not set here keep their defaults.
constexpr CaseDescriptor named(std::string_view name, bool ignore = false, bool expects_failure = false) {
    CaseDescriptor descriptor;
    descriptor.name = name;
    descriptor.ignore = ignore;
    if (expects_failure) descriptor.expected_failure.mode = harness::ExpectedFailure::Mode::any;
    return descriptor;
}

// The harness's own seven names, in table order.
constexpr std::array seven{
    named("full_hook_chain_deliver_check_idle"), named("hook_check_clears_idle_ready"),
    named("hook_check_drains_pending_message"),  named("hook_check_no_messages_returns_empty"),
    named("hook_idle_leaves_messages_for_poll"), named("hook_idle_sets_idle_ready"),
    named("session_cache_populated_on_lookup"),
};

// Keeps the selection's order, so comparing with an expected list checks order as well as
// membership.
std::vector<std::string> names_of(const harness::engine::Selection& selection) {
    std::vector<std::string> names;
    for (const CaseDescriptor& descriptor : selection.cases) names.emplace_back(descriptor.name);
    return names;
}

// `set` changes default options in place, so a row states only what differs from a plain run;
// `what` labels a failure.
struct Row {
    const char* what;
    std::function<void(RunOptions&)> set;
    std::vector<std::string> expected;
};

TEST(Selection, FiltersAndSkipsOnTheSevenCases) {
    const std::vector<std::string> all(
        {"full_hook_chain_deliver_check_idle", "hook_check_clears_idle_ready", "hook_check_drains_pending_message",
         "hook_check_no_messages_returns_empty", "hook_idle_leaves_messages_for_poll", "hook_idle_sets_idle_ready",
         "session_cache_populated_on_lookup"});
    // Drops session_cache_populated_on_lookup, the one name containing neither "check" nor "idle".
    std::vector<std::string> all_but_session(all.begin(), all.end() - 1);
    std::vector<std::string> all_but_drains = all;
    // Index 2 is hook_check_drains_pending_message, so the seven names must keep their order for
    // this to hold.
    all_but_drains.erase(all_but_drains.begin() + 2);

    // Without `exact`, filters and skips match substrings, and several filters are joined by "or".
    // In the last row "hook_idle" matches two names and skipping "poll" removes
    // hook_idle_leaves_messages_for_poll, which leaves one.
    const std::vector<Row> rows = {
        {"no filter keeps all", [](RunOptions&) {}, all},
        {"check or idle", [](RunOptions& o) { o.filters = {"check", "idle"}; }, all_but_session},
        {"exact check matches no name", [](RunOptions& o) { o.filters = {"check"}; o.exact = true; }, {}},
        {"exact whole name",
         [](RunOptions& o) { o.filters = {"hook_idle_sets_idle_ready"}; o.exact = true; },
         {"hook_idle_sets_idle_ready"}},
        {"filter matches case-sensitively", [](RunOptions& o) { o.filters = {"CHECK"}; }, {}},
        {"skip drains", [](RunOptions& o) { o.skip = {"drains"}; }, all_but_drains},
        {"exact skip drains removes nothing", [](RunOptions& o) { o.skip = {"drains"}; o.exact = true; }, all},
        {"skip beats filter",
         [](RunOptions& o) { o.filters = {"hook_idle"}; o.skip = {"poll"}; },
         {"hook_idle_sets_idle_ready"}},
    };
    for (const Row& row : rows) {
        RunOptions options;
        row.set(options);
        const auto selection = harness::engine::select_cases(seven, options);
        EXPECT_EQ(names_of(selection), row.expected) << row.what;
        // For the "skip beats filter" row this is 7 - 1 = 6: skipped cases count as filtered out
        // just like unmatched ones.
        EXPECT_EQ(selection.filtered_out, seven.size() - row.expected.size()) << row.what;
    }
}

TEST(Selection, IgnoredModesAndExpectedFailures) {
    // Covers the four combinations of ignored and expecting failure.
    constexpr std::array table{named("a"), named("b_ignored", true), named("c_expects", false, true),
                               named("d_ignored_expects", true, true)};
    struct ModeRow {
        IgnoredMode mode;
        bool exclude_expecting;
        std::vector<std::string> expected;
        std::vector<bool> ignore_flags;
    };
    // With `include` and `only` the surviving cases come back with their ignore flag cleared, so
    // they will run; with `no` an ignored case stays selected and keeps its flag. Excluding the
    // expecting cases applies on top: `only` leaves two, and the exclusion then takes
    // d_ignored_expects.
    const std::vector<ModeRow> rows = {
        {IgnoredMode::no, false, {"a", "b_ignored", "c_expects", "d_ignored_expects"}, {false, true, false, true}},
        {IgnoredMode::include, false, {"a", "b_ignored", "c_expects", "d_ignored_expects"}, {false, false, false, false}},
        {IgnoredMode::only, false, {"b_ignored", "d_ignored_expects"}, {false, false}},
        {IgnoredMode::only, true, {"b_ignored"}, {false}},
        {IgnoredMode::no, true, {"a", "b_ignored"}, {false, true}},
    };
    for (const ModeRow& row : rows) {
        RunOptions options;
        options.ignored_mode = row.mode;
        options.exclude_should_panic = row.exclude_expecting;
        const auto selection = harness::engine::select_cases(table, options);
        EXPECT_EQ(names_of(selection), row.expected);
        std::vector<bool> flags;
        for (const CaseDescriptor& descriptor : selection.cases) flags.push_back(descriptor.ignore);
        EXPECT_EQ(flags, row.ignore_flags);
        // Ignored cases kept under `no` don't count here: the first row expects 4 - 4 = 0, the
        // fourth 4 - 1 = 3.
        EXPECT_EQ(selection.filtered_out, table.size() - row.expected.size());
    }
}

}  // namespace
