// The constant table of the seven cases. Each case lives in cases/<name>.cpp;
// the positions point at the case function's name there and are checked
// against the sources by the project's tests.

#include "cases/case_table.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "harness/core/native_text.hpp"

namespace cases {
namespace {

using harness::native_text;

constexpr harness::CaseDescriptor integration_case(std::string_view name, std::string_view source_path,
                                                   unsigned line, unsigned column, harness::CaseFunction function) {
    return harness::CaseDescriptor{
        .name = name,
        .ignore = false,
        .ignore_message = {},
        .has_ignore_message = false,
        .source_path = source_path,
        .start_line = line,
        .start_col = column,
        .end_line = line,
        .end_col = column + static_cast<unsigned>(name.size()),
        .expected_failure = {},
        .kind = harness::CaseKind::integration,
        .function = function,
    };
}

// Source paths take the platform's separator (cases\<file> on Windows).
constexpr std::array<harness::CaseDescriptor, 7> table = {
    integration_case("full_hook_chain_deliver_check_idle",
                     native_text<"cases/full_hook_chain_deliver_check_idle.cpp">, 18, 6,
                     &full_hook_chain_deliver_check_idle),
    integration_case("hook_check_clears_idle_ready",
                     native_text<"cases/hook_check_clears_idle_ready.cpp">, 14, 6,
                     &hook_check_clears_idle_ready),
    integration_case("hook_check_drains_pending_message",
                     native_text<"cases/hook_check_drains_pending_message.cpp">, 16, 6,
                     &hook_check_drains_pending_message),
    integration_case("hook_check_no_messages_returns_empty",
                     native_text<"cases/hook_check_no_messages_returns_empty.cpp">, 16, 6,
                     &hook_check_no_messages_returns_empty),
    integration_case("hook_idle_leaves_messages_for_poll",
                     native_text<"cases/hook_idle_leaves_messages_for_poll.cpp">, 16, 6,
                     &hook_idle_leaves_messages_for_poll),
    integration_case("hook_idle_sets_idle_ready",
                     native_text<"cases/hook_idle_sets_idle_ready.cpp">, 13, 6,
                     &hook_idle_sets_idle_ready),
    integration_case("session_cache_populated_on_lookup",
                     native_text<"cases/session_cache_populated_on_lookup.cpp">, 16, 6,
                     &session_cache_populated_on_lookup),
};

// The runner reports and filters by name; the table must stay in byte order.
static_assert(std::ranges::is_sorted(table, {}, &harness::CaseDescriptor::name));

}  // namespace

harness::CaseTable case_table() { return table; }

}  // namespace cases
