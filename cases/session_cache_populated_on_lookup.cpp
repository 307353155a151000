// The session-to-agent lookup of hook-check must leave its answer in the
// session cache beside the perches.

#include <cstdint>
#include <filesystem>
#include <string>

#include "cases/case_table.hpp"
#include "driver/hook_runner.hpp"
#include "fixtures/files.hpp"
#include "fixtures/perch.hpp"
#include "fixtures/sandbox.hpp"
#include "harness/check.hpp"
#include "harness/error.hpp"
#include "harness/utf8.hpp"

namespace cases {
namespace {

// The whole file as text; bytes that are not UTF-8 are an error, not replaced.
harness::Result<std::string> read_text_file(const std::filesystem::path& path) {
    harness::Result<std::string> bytes = fixtures::read_file(path);
    if (bytes && !harness::is_valid_utf8(*bytes))
        return std::unexpected(
            harness::Error::make(harness::Error::Kind::invalid_data, "stream did not contain valid UTF-8", path.string()));
    return bytes;
}

}  // namespace

void session_cache_populated_on_lookup() {
    const fixtures::Sandbox sandbox = fixtures::make_sandbox();
    fixtures::make_perch(sandbox.path(), "cache-agent", "test-session-cache-006");

    const fixtures::Path cache = sandbox.path().join(".ryx").join("veskery").join(".session-cache");
    HC_ASSERT_MSG(!cache.exists(), "session cache should not pre-exist");

    const driver::ToolRunResult result = driver::run_hook_check(sandbox.path(), "test-session-cache-006");
    HC_ASSERT_EQ(result.code, std::int32_t{0});
    HC_ASSERT_MSG(cache.exists(), "session cache should be populated after hook-check lookup");

    const std::string content = HC_TRY(read_text_file(cache));
    HC_ASSERT_MSG(content.contains("test-session-cache-006"), "session cache should contain the session_id, got: {}",
                  content);
    HC_ASSERT_MSG(content.contains("cache-agent"), "session cache should map session_id to vesk_id, got: {}",
                  content);
}

}  // namespace cases
