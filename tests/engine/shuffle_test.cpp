/*
 * Checks that shuffling is a repeatable permutation decided by the seed and the selected cases.
 * The helpers turn names into descriptors, shuffle them in place and turn them back into names, so
 * orders compare as plain string lists. A Python script run as a child process supplies a second
 * opinion on the order, and the last test looks at the selection key directly.
 */
#include "harness/engine/shuffle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "harness/core/run_options.hpp"
#include "harness/engine/selection.hpp"
#include "subprocess.hpp"

namespace {

using harness::CaseDescriptor;

// The descriptors refer to the characters in `names`, so that vector must outlive the returned
// cases.
std::vector<CaseDescriptor> cases_named(const std::vector<std::string>& names) {
    std::vector<CaseDescriptor> cases;
    for (const std::string& name : names) {
        CaseDescriptor descriptor;
        descriptor.name = name;
        cases.push_back(descriptor);
    }
    return cases;
}

std::vector<std::string> names_of(const std::vector<CaseDescriptor>& cases) {
    std::vector<std::string> names;
    for (const CaseDescriptor& descriptor : cases) names.emplace_back(descriptor.name);
    return names;
}

// Must stay in sorted order: the permutation check sorts a shuffled copy and compares it with this
// list.
const std::vector<std::string> seven = {
    "full_hook_chain_deliver_check_idle", "hook_check_clears_idle_ready", "hook_check_drains_pending_message",
    "hook_check_no_messages_returns_empty", "hook_idle_leaves_messages_for_poll", "hook_idle_sets_idle_ready",
    "session_cache_populated_on_lookup"};

// Returns copied strings, so the result doesn't depend on the temporary cases.
std::vector<std::string> shuffled(const std::vector<std::string>& names, std::uint64_t seed) {
    auto cases = cases_named(names);
    harness::engine::shuffle_cases(cases, seed);
    return names_of(cases);
}

// The order the independent Python implementation gives.
std::vector<std::string> python_order(const std::vector<std::string>& names, std::uint64_t seed) {
    // The script takes the seed in decimal first, then the names in their order before the
    // shuffle.
    std::vector<std::string> args = {SHUFFLE_CROSSCHECK_PY, std::to_string(seed)};
    args.insert(args.end(), names.begin(), names.end());
    const auto result = engine_test::run_process(ENGINE_PYTHON3, args);
    // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns
    // a value.
    EXPECT_EQ(result.code, 0) << result.err;
    std::vector<std::string> order;
    std::string line;
    // A name counts once its newline is read, so text after the last newline is not added to the
    // order.
    for (char c : result.out) {
        if (c == '\n') {
            order.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return order;
}

TEST(Shuffle, SameSeedAndSelectionGiveTheSameOrder) {
    // The seeds include both ends of the 64-bit range, 0 and 2^64 - 1.
    for (std::uint64_t seed : {0ULL, 1ULL, 42ULL, 18446744073709551615ULL}) {
        const auto first = shuffled(seven, seed);
        EXPECT_EQ(first, shuffled(seven, seed));
        auto sorted = first;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, seven) << "a permutation of the selection";
    }
    EXPECT_NE(shuffled(seven, 1), shuffled(seven, 2));
}

TEST(Shuffle, AgreesWithTheIndependentImplementation) {
    for (std::uint64_t seed : {0ULL, 7ULL, 1234567890123ULL, 18446744073709551615ULL}) {
        EXPECT_EQ(shuffled(seven, seed), python_order(seven, seed)) << "seed " << seed;
    }
    const std::vector<std::string> two = {"a", "b"};
    // Two cases are the smallest list that a shuffle can reorder; the empty list below must come
    // back empty.
    EXPECT_EQ(shuffled(two, 3), python_order(two, 3));
    EXPECT_TRUE(shuffled({}, 3).empty());
}

TEST(Shuffle, FiltersChangeTheKeyAndSoTheOrder) {
    harness::RunOptions options;
    options.filters = {"hook"};
    std::vector<CaseDescriptor> table = cases_named(seven);
    const auto selection = harness::engine::select_cases(table, options);
    const auto narrower = selection.cases;  // six of the seven
    auto wider = cases_named(seven);
    // Compares keys rather than orders, because lists of different lengths would differ in order
    // anyway.
    EXPECT_NE(harness::engine::selection_key(narrower), harness::engine::selection_key(wider));
    // The same cases in another order give another key too.
    auto reversed = wider;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_NE(harness::engine::selection_key(reversed), harness::engine::selection_key(wider));
    EXPECT_EQ(names_of(selection.cases).size(), 6u);
}

}  // namespace
