/*
 * Passes over the table once and keeps a copy of each case that matches some filter, if any are
 * given, matches no skip pattern, and passes the should-panic and ignored checks.
 */
#include "harness/engine/selection.hpp"

#include <algorithm>

namespace harness::engine {

bool filter_matches(std::string_view name, std::string_view pattern, bool exact) {
    return exact ? name == pattern : name.find(pattern) != std::string_view::npos;
}

namespace {

bool any_matches(std::string_view name, const std::vector<std::string>& patterns, bool exact) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& pattern) { return filter_matches(name, pattern, exact); });
}

}  // namespace

Selection select_cases(CaseTable table, const RunOptions& options) {
    Selection selection;
    for (const CaseDescriptor& descriptor : table) {
        // Without the empty check, a run with no filters would drop every case, since any_of over
        // an empty list is false.
        if (!options.filters.empty() && !any_matches(descriptor.name, options.filters, options.exact)) continue;
        if (any_matches(descriptor.name, options.skip, options.exact)) continue;
        if (options.exclude_should_panic && descriptor.expected_failure.mode != ExpectedFailure::Mode::none)
            continue;
        CaseDescriptor kept = descriptor;
        switch (options.ignored_mode) {
            case IgnoredMode::no: break;
            case IgnoredMode::include: kept.ignore = false; break;
            case IgnoredMode::only:
                // Inside the switch, continue still moves the for loop on, so the case is dropped.
                if (!kept.ignore) continue;
                kept.ignore = false;
                break;
        }
        selection.cases.push_back(kept);
    }
    // Counts drops from all the checks together: 10 in the table and 3 kept gives 7.
    selection.filtered_out = table.size() - selection.cases.size();
    return selection;
}

}  // namespace harness::engine
