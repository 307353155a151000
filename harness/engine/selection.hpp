#pragma once
// Which cases a run or listing takes, in which order.

#include <cstddef>
#include <string>
#include <vector>

#include "harness/core/case.hpp"
#include "harness/core/run_options.hpp"

namespace harness::engine {

// The selected cases, in table order. Each is a copy of its descriptor whose
// `ignore` flag already reflects the ignored mode (include: cleared; only:
// only ignored cases kept, then cleared).
struct Selection {
    std::vector<CaseDescriptor> cases;
    std::size_t filtered_out = 0;  // table size minus selected
};

// True when `pattern` matches `name`: whole-name equality with `exact`,
// otherwise substring containment (bytes, case-sensitive).
bool filter_matches(std::string_view name, std::string_view pattern, bool exact);

// Applies filters, skip filters, the exclusion of cases expecting a failure
// and the ignored mode. Pure; keeps the table's order.
Selection select_cases(CaseTable table, const RunOptions& options);

}  // namespace harness::engine
