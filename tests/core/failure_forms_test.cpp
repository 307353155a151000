// The failure forms every check raises: exact texts, the location of the
// check, and the setup-step helpers that pass values through.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "harness/core/check.hpp"

namespace {

// Runs a check and returns a copy of the failure it throws; any other exception type passes
// through to the test. If nothing is thrown, the test is marked as failed but continues, and the
// caller compares against a default Failure.
harness::Failure failure_of(const std::function<void()>& check) {
    try {
        check();
    } catch (const harness::Failure& failure) {
        return failure;
    }
    ADD_FAILURE() << "the check did not fail";
    return {};
}

harness::Result<int> value(int v) { return v; }
// The error counterpart of value(). ENOENT and the path both reappear in the texts expected from
// the setup-step rows.
harness::Result<int> broken() {
    return std::unexpected(harness::Error::from_errno(ENOENT, "/nowhere/spool.db"));
}

// Equality checks report the values of their operands, while a bare truth check reports its source
// text, so rewriting !!present changes the expected message. Braces inside an argument are not
// expanded again: "x {}\n" comes out unchanged. The lambdas capture the locals by reference and
// run only in the loop below.
TEST(FailureForms, ExactTexts) {
    const std::int32_t exit_code = 2;
    const std::int32_t negative = -1;
    const std::int64_t count = 0;
    const bool present = false;
    struct Row {
        const char* what;
        std::function<void()> check;
        std::string expected;
    };
    const Row rows[] = {
        {"equality with a message", [&] { HC_ASSERT_EQ_MSG(exit_code, 0, "hook-check should always exit 0"); },
         "assertion `left == right` failed: hook-check should always exit 0\n  left: 2\n right: 0"},
        {"equality without a message", [&] { HC_ASSERT_EQ(exit_code, 0); },
         "assertion `left == right` failed\n  left: 2\n right: 0"},
        {"negative left value", [&] { HC_ASSERT_EQ(negative, 0); },
         "assertion `left == right` failed\n  left: -1\n right: 0"},
        {"64-bit count with a message", [&] { HC_ASSERT_EQ_MSG(count, std::int64_t{1}, "marked {}", "delivered"); },
         "assertion `left == right` failed: marked delivered\n  left: 0\n right: 1"},
        {"truth without a message keeps the negation", [&] { HC_ASSERT(!!present); },
         "assertion failed: !!present"},
        {"truth with a template, argument verbatim", [&] { HC_ASSERT_MSG(present, "got: {}", "x {}\n"); },
         "got: x {}\n"},
        {"formatted failure", [&] { HC_FAIL("plain {}", 7); }, "plain 7"},
        {"setup step without context", [&] { HC_TRY(broken()); },
         "a setup step returned an error where success was required: "
         "os error 2 (not found): No such file or directory: /nowhere/spool.db"},
        {"setup step with context", [&] { HC_TRY_CTX(broken(), "failed to spawn hook-check"); },
         "failed to spawn hook-check: os error 2 (not found): No such file or directory: /nowhere/spool.db"},
        {"missing value", [&] { HC_REQUIRE_SOME(std::optional<int>()); }, "a required value was absent"},
    };
    for (const Row& row : rows) {
        // Only the message is compared here; the location has its own test.
        EXPECT_EQ(failure_of(row.check).message, row.expected) << row.what;
    }
}

TEST(FailureForms, CarryTheLocationWhereTheCheckBegins) {
    // The check has to stay on the very next line. Anything inserted between the two, even a
    // comment, makes the expected line wrong, and reindenting or renaming on that line moves the
    // column tested below.
    const unsigned line = __LINE__ + 1;
    const harness::Failure failure = failure_of([] { HC_FAIL("here"); });
    // The name is expected relative to the source root, so this also depends on the path under
    // which the file is compiled.
    EXPECT_STREQ(failure.location.file_name(), "tests/core/failure_forms_test.cpp");
    EXPECT_EQ(failure.location.line(), line);
    // The macro name starts in column 54 of that line.
    EXPECT_EQ(failure.location.column(), 54u);
}

TEST(FailureForms, PassingChecksYieldTheirValues) {
    // The macros are used as expressions: the 41 inside the Result is unwrapped before 1 is added.
    EXPECT_EQ(HC_TRY(value(41)) + 1, 42);
    EXPECT_EQ(HC_REQUIRE_SOME(std::optional<int>(5)), 5);
    EXPECT_NO_THROW(HC_ASSERT_EQ(std::int32_t{0}, 0));
    EXPECT_NO_THROW(HC_ASSERT(true));
}

}  // namespace
