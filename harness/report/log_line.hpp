#pragma once
// The lines the runner appends to its log file, one per outcome or listed
// entry. Pure text; the caller owns the file.

#include <optional>
#include <string>
#include <string_view>

#include "harness/core/case.hpp"
#include "harness/report/outcome.hpp"

namespace harness::report {

// Result word ("ok", "failed", "failed: " note, "ignored", "ignored: "
// message, "failed (time limit exceeded)" or the bench summary), " ", the
// name, " <0.412s>" when `elapsed` is given, "\n".
std::string log_line(const CaseDescriptor& descriptor, const Outcome& outcome, std::optional<Duration> elapsed);

// kind " " name "\n" for a listed entry.
std::string log_listing_line(const CaseDescriptor& descriptor, std::string_view kind);

}  // namespace harness::report
