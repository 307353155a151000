// hook_chain built against the fault double: for every check of every case, a
// tool that gets that one thing wrong must fail the case with exactly the
// check's message, and the tool behaviours the checks allow must pass.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fault_rows.hpp"
#include "program_run.hpp"

namespace cases_test {
namespace {

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::istringstream stream{std::string(text)};
    for (std::string part; std::getline(stream, part, separator);)
        if (!part.empty()) parts.push_back(part);
    return parts;
}

class FaultRun : public ::testing::TestWithParam<FaultRow> {};

TEST_P(FaultRun, CaseReportsExactlyWhatTheToolGotWrong) {
    const FaultRow& row = GetParam();
    ScratchDir scratch;
    const std::filesystem::path tmp = scratch.path() / "tmp";
    const std::filesystem::path log = scratch.path() / "applied.log";
    std::filesystem::create_directory(tmp);

    const ProgramRun result = run_program(HOOK_CHAIN_FAULT_EXE, {"--exact", std::string(row.case_name)},
                                          {{"FAULT_VESK", row.fault},
                                           {"FAULT_VESK_LOG", log.string()},
                                           {"TMPDIR", tmp.string()}});

    if (row.expect == Expect::pass) {
        EXPECT_EQ(result.code, 0) << result.out << result.err;
        EXPECT_EQ(mask_finish_time(result.out), expected_single_pass(row.case_name));
    } else {
        EXPECT_EQ(result.code, 101) << result.out << result.err;
        const FailureReport report = take_apart_failure(result.out);
        const std::string source = "cases/" + std::string(row.case_name) + ".cpp";
        EXPECT_EQ(report.skeleton, expected_single_failure(row.case_name, source));
        if (row.expect == Expect::message) {
            EXPECT_EQ(report.message, row.message);
        } else {
            EXPECT_TRUE(report.message.starts_with(row.message)) << report.message;
            EXPECT_EQ(report.message.find('\n'), std::string::npos) << report.message;
        }
    }

    // Every fault of the row must have been applied, or a passing row proves nothing.
    EXPECT_EQ(split(read_text(log), '\n'), split(row.fault, ';'));
    EXPECT_TRUE(directory_entries(tmp).empty()) << "a sandbox was left behind";
}

INSTANTIATE_TEST_SUITE_P(EveryCheck, FaultRun, ::testing::ValuesIn(fault_rows()),
                         [](const ::testing::TestParamInfo<FaultRow>& info) { return std::string(info.param.label); });

TEST(FaultDouble, WithoutFaultsEveryCasePasses) {
    ScratchDir scratch;
    const ProgramRun result =
        run_program(HOOK_CHAIN_FAULT_EXE, {"--test-threads", "2"}, {{"TMPDIR", scratch.path().string()}});
    EXPECT_EQ(result.code, 0) << result.out << result.err;
    EXPECT_TRUE(mask_finish_time(result.out).ends_with(result_line("ok", case_count(), 0, 0))) << result.out;
    EXPECT_TRUE(directory_entries(scratch.path()).empty());
}

// The sandbox checks above are only worth something if the sandboxes really
// live in the TMPDIR the tests hand over: the perch is four levels below it.
TEST(FaultDouble, SandboxLivesInTmpdirAndIsRemoved) {
    ScratchDir scratch;
    const ProgramRun result =
        run_program(HOOK_CHAIN_FAULT_EXE, {"--exact", std::string(empty_case)},
                    {{"FAULT_VESK", "check-write=../../../../witness:x"}, {"TMPDIR", scratch.path().string()}});
    EXPECT_EQ(result.code, 0) << result.out << result.err;
    EXPECT_EQ(directory_entries(scratch.path()), std::vector<std::string>{"witness"});
}

TEST(FaultDouble, MistypedFaultFailsLoudly) {
    ScratchDir scratch;
    const ProgramRun result = run_program(HOOK_CHAIN_FAULT_EXE, {"--exact", std::string(idle_case)},
                                          {{"FAULT_VESK", "idle-explode"}, {"TMPDIR", scratch.path().string()}});
    EXPECT_EQ(result.code, 101);
    EXPECT_EQ(take_apart_failure(result.out).message, eq_failure("hook-idle should always exit 0", 70, 0));
}

struct MissingToolRow {
    std::string_view case_name;
    std::string_view context;
};

void PrintTo(const MissingToolRow& row, std::ostream* os) { *os << row.case_name; }

class MissingTool : public ::testing::TestWithParam<MissingToolRow> {};

TEST_P(MissingTool, CaseFailsOnItsFirstToolStart) {
    const MissingToolRow& row = GetParam();
    ScratchDir scratch;
    const ProgramRun result = run_program(HOOK_CHAIN_MISSING_TOOL_EXE, {"--exact", std::string(row.case_name)},
                                          {{"TMPDIR", scratch.path().string()}});
    EXPECT_EQ(result.code, 101) << result.out << result.err;
    const FailureReport report = take_apart_failure(result.out);
    EXPECT_EQ(report.skeleton, expected_single_failure(row.case_name, report.location_path));
    const std::string prefix = std::string(row.context) + ": ";
    EXPECT_TRUE(report.message.starts_with(prefix)) << report.message;
    EXPECT_GT(report.message.size(), prefix.size()) << "the error description is missing";
    EXPECT_EQ(report.message.find('\n'), std::string::npos) << report.message;
    EXPECT_TRUE(directory_entries(scratch.path()).empty()) << "a sandbox was left behind";
}

INSTANTIATE_TEST_SUITE_P(EveryCase, MissingTool,
                         ::testing::Values(MissingToolRow{empty_case, "failed to spawn hook-check"},
                                           MissingToolRow{clears_case, "failed to spawn hook-check"},
                                           MissingToolRow{drains_case, "failed to spawn hook-check"},
                                           MissingToolRow{cache_case, "failed to spawn hook-check"},
                                           MissingToolRow{idle_case, "failed to spawn hook-idle"},
                                           MissingToolRow{poll_case, "failed to spawn hook-idle"},
                                           MissingToolRow{chain_case, "deliver failed"}),
                         [](const ::testing::TestParamInfo<MissingToolRow>& info) {
                             return std::string(info.param.case_name);
                         });

}  // namespace
}  // namespace cases_test
