#pragma once
// The fault table of the end-to-end tests: for each check of each case, a
// fault of the double that must trip exactly that check, and the behaviours
// the checks allow, which must pass.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace cases_test {

inline constexpr std::string_view empty_case = "hook_check_no_messages_returns_empty";
inline constexpr std::string_view clears_case = "hook_check_clears_idle_ready";
inline constexpr std::string_view drains_case = "hook_check_drains_pending_message";
inline constexpr std::string_view cache_case = "session_cache_populated_on_lookup";
inline constexpr std::string_view idle_case = "hook_idle_sets_idle_ready";
inline constexpr std::string_view poll_case = "hook_idle_leaves_messages_for_poll";
inline constexpr std::string_view chain_case = "full_hook_chain_deliver_check_idle";

enum class Expect { pass, message, message_prefix };

struct FaultRow {
    const char* label;      // test name suffix
    std::string_view case_name;
    const char* fault;      // FAULT_VESK
    Expect expect;
    std::string message;    // the whole failure message, or its first part
};

// "assertion `left == right` failed[: message]\n  left: L\n right: R"
std::string eq_failure(std::string_view message, int left, int right);

const std::vector<FaultRow>& fault_rows();

// gtest shows a failing row by its fault rather than by its bytes.
void PrintTo(const FaultRow& row, std::ostream* os);

}  // namespace cases_test
