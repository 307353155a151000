#pragma once
// What the end-to-end tests know of each case, one row per case: the tool
// command it starts first and what its failure says when that command cannot
// start, whether it seeds a spool itself, and its fault rows: for each check,
// a fault of the double that must trip exactly that check, and the tool
// behaviours the checks allow, which must pass. A case of the case table
// without a row fails CaseFacts.EveryCaseHasARowOfFacts, by name.

#include <string>
#include <string_view>
#include <vector>

namespace cases_test {

enum class Expect { pass, message, message_prefix };

struct FaultRow {
    const char* label;    // test name suffix, unique over all cases
    const char* fault;    // FAULT_VESK
    Expect expect;
    std::string message;  // the whole failure message, or its first part
};

struct CaseFacts {
    std::string_view name;
    std::string_view first_command;  // "hook-check", "hook-idle" or "deliver"
    std::string_view spawn_error;    // the failure's text before ": <error>" when that command cannot start
    bool seeds_spool;                // opens a spool database itself before the tool runs
    std::vector<FaultRow> fault_rows;
};

const std::vector<CaseFacts>& case_facts();

// The row of `case_name`; null when it has none.
const CaseFacts* facts_of(std::string_view case_name);

// A case whose checks look only at hook-check's exit status and output, so
// that faults inside its perch (rights taken away, files added) leave it
// passing: the tests of the fault double and of sandbox removal run it.
inline constexpr std::string_view output_only_case = "hook_check_no_messages_returns_empty";

// "assertion `left == right` failed[: message]\n  left: L\n right: R"
std::string eq_failure(std::string_view message, int left, int right);

}  // namespace cases_test
