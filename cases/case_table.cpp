// The constant table of the cases. Each case lives in cases/<name>.cpp;
// the positions point at the case function's name there and are checked
// against the sources by the project's tests.

#include "cases/case_table.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "harness/core/native_text.hpp"

namespace cases {
namespace {

// A case's name and its source file, cases/<name>.cpp in the platform's
// form, from the one literal; both have static storage as template
// parameter objects.
template <std::size_t N>
struct CaseFile {
    static constexpr std::string_view folder = "cases/";
    static constexpr std::string_view extension = ".cpp";
    char name[N]{};
    char path[folder.size() + N - 1 + extension.size() + 1]{};

    constexpr CaseFile(const char (&literal)[N]) {  // NOLINT: implicit, so literals convert in template arguments
        std::size_t at = 0;
        for (const char c : folder) path[at++] = harness::backslash_platform && c == '/' ? '\\' : c;
        for (std::size_t i = 0; i + 1 < N; ++i) name[i] = path[at++] = literal[i];
        for (const char c : extension) path[at++] = c;
    }
};

// The row of a case: `line` and `column` are where its function's name
// stands in its source file.
template <CaseFile File>
constexpr harness::CaseDescriptor integration_case(unsigned line, unsigned column, harness::CaseFunction function) {
    const std::string_view name(File.name, sizeof File.name - 1);
    return harness::CaseDescriptor{
        .name = name,
        .ignore = false,
        .ignore_message = {},
        .has_ignore_message = false,
        .source_path = std::string_view(File.path, sizeof File.path - 1),
        .start_line = line,
        .start_col = column,
        .end_line = line,
        .end_col = column + static_cast<unsigned>(name.size()),
        .expected_failure = {},
        .kind = harness::CaseKind::integration,
        .function = function,
    };
}

constexpr auto table = std::to_array<harness::CaseDescriptor>({
    integration_case<"full_hook_chain_deliver_check_idle">(18, 6, &full_hook_chain_deliver_check_idle),
    integration_case<"hook_check_clears_idle_ready">(14, 6, &hook_check_clears_idle_ready),
    integration_case<"hook_check_drains_pending_message">(16, 6, &hook_check_drains_pending_message),
    integration_case<"hook_check_no_messages_returns_empty">(16, 6, &hook_check_no_messages_returns_empty),
    integration_case<"hook_idle_leaves_messages_for_poll">(16, 6, &hook_idle_leaves_messages_for_poll),
    integration_case<"hook_idle_sets_idle_ready">(13, 6, &hook_idle_sets_idle_ready),
    integration_case<"session_cache_populated_on_lookup">(16, 6, &session_cache_populated_on_lookup),
});

// The runner reports and filters by name; the table must stay in byte order.
static_assert(std::ranges::is_sorted(table, {}, &harness::CaseDescriptor::name));

}  // namespace

harness::CaseTable case_table() { return table; }

}  // namespace cases
