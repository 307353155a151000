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

#include "case_facts.hpp"
#include "cases/case_table.hpp"
#include "program_run.hpp"

namespace cases_test {
namespace {

// Empty parts are dropped, which lets a log that ends in a line feed be compared with a fault list
// that has no closing separator: "check-exit=1;check-print=x" and the same two steps on a line
// each both give two parts. Order and repeats are kept, so they are compared too.
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::istringstream stream{std::string(text)};
    for (std::string part; std::getline(stream, part, separator);)
        if (!part.empty()) parts.push_back(part);
    return parts;
}

// One fault row with the case it belongs to.
struct CaseFault {
    // Neither field owns anything: the name and the row must outlive the registered tests.
    std::string_view case_name;
    const FaultRow* row;
};

std::vector<CaseFault> every_fault_row() {
    std::vector<CaseFault> rows;
    // Both loops go by reference, because the address of the row is kept. A copy in the inner loop
    // would leave pointers to a variable that is gone.
    for (const CaseFacts& facts : case_facts())
        for (const FaultRow& row : facts.fault_rows) rows.push_back({facts.name, &row});
    return rows;
}

// gtest shows a failing row by its fault rather than by its bytes.
void PrintTo(const CaseFault& param, std::ostream* os) { *os << param.case_name << " with " << param.row->fault; }

class FaultRun : public ::testing::TestWithParam<CaseFault> {};

// Runs one case in a harness of its own with the fault of the row, then checks the exit code, the
// whole output, the log of applied faults and the clean-up.
TEST_P(FaultRun, CaseReportsExactlyWhatTheToolGotWrong) {
    const std::string case_name(GetParam().case_name);
    const FaultRow& row = *GetParam().row;
    ScratchDir scratch;
    const std::filesystem::path tmp = scratch.path() / "tmp";
    const std::filesystem::path log = scratch.path() / "applied.log";
    std::filesystem::create_directory(tmp);

    const ProgramRun result = run_program(HOOK_CHAIN_FAULT_EXE, {"--exact", case_name},
                                          {{"FAULT_VESK", row.fault},
                                           {"FAULT_VESK_LOG", log.string()},
                                           {"TMPDIR", tmp.string()}});

    if (row.expect == Expect::pass) {
        EXPECT_EQ(result.code, 0) << result.out << result.err;
        // The finish time differs from run to run, so it is masked before the whole output is
        // compared.
        EXPECT_EQ(mask_finish_time(result.out), expected_single_pass(case_name));
    } else {
        EXPECT_EQ(result.code, 101) << result.out << result.err;
        const FailureReport report = take_apart_failure(result.out);
        // The skeleton is the report without its message. The expected location means that a case
        // must live in a file of its own name under cases/, and that the failure is reported
        // there.
        EXPECT_EQ(report.skeleton, expected_single_failure(case_name, "cases/" + case_name + ".cpp"));
        if (row.expect == Expect::message) {
            EXPECT_EQ(report.message, row.message);
        } else {
            // The end of such a message is left open, but it must stay on one line.
            EXPECT_TRUE(report.message.starts_with(row.message)) << report.message;
            EXPECT_EQ(report.message.find('\n'), std::string::npos) << report.message;
        }
    }

    // Every fault of the row must have been applied, or a passing row proves nothing.
    EXPECT_EQ(split(read_text(log), '\n'), split(row.fault, ';'));
    EXPECT_TRUE(directory_entries(tmp).empty()) << "a sandbox was left behind";
}

INSTANTIATE_TEST_SUITE_P(EveryCheck, FaultRun, ::testing::ValuesIn(every_fault_row()),
                         [](const ::testing::TestParamInfo<CaseFault>& info) { return std::string(info.param.row->label); });

// The baseline for the rows above: with no FAULT_VESK set by the test, the double must satisfy
// every case, so that a failure there can be put down to the fault. Only the closing line is
// compared, which leaves the order of the cases open under two threads.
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
        run_program(HOOK_CHAIN_FAULT_EXE, {"--exact", std::string(output_only_case)},
                    {{"FAULT_VESK", "check-write=../../../../witness:x"}, {"TMPDIR", scratch.path().string()}});
    EXPECT_EQ(result.code, 0) << result.out << result.err;
    // The list has to match exactly. The witness shows that four steps up from the perch lead to
    // TMPDIR, and the absence of anything else shows that the sandbox was removed.
    EXPECT_EQ(directory_entries(scratch.path()), std::vector<std::string>{"witness"});
}

TEST(FaultDouble, MistypedFaultFailsLoudly) {
    ScratchDir scratch;
    const ProgramRun result = run_program(HOOK_CHAIN_FAULT_EXE, {"--exact", std::string(output_only_case)},
                                          {{"FAULT_VESK", "check-explode"}, {"TMPDIR", scratch.path().string()}});
    EXPECT_EQ(result.code, 101);
    // The double answers an unknown fault with exit code 70, which the case reports as a wrong
    // exit code. A typing error in a row expected to pass therefore cannot go unnoticed.
    EXPECT_EQ(take_apart_failure(result.out).message, eq_failure("hook-check should always exit 0", 70, 0));
}

// A case about more than one perch breaks the others through perch=AGENT:
// the double is run here by itself, in a tool home of two perches.
TEST(FaultDouble, PerchFaultReachesAnyAgentsPerch) {
    ScratchDir scratch;
    const std::filesystem::path veskery = scratch.path() / ".ryx" / "veskery";
    std::filesystem::create_directories(veskery / "own");
    std::filesystem::create_directories(veskery / "other");
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before the tool starts. Its session_id equals VESK_SESSION_ID below, which makes
    // "own" the perch of the caller.
    std::ofstream(veskery / "own" / "info.json") << R"({"session_id":"own-session"})";
    const std::filesystem::path log = scratch.path() / "applied.log";
    const char* faults = "check-touch=first;check-perch=other;check-touch=second";

    const ProgramRun result = run_program(FAULT_VESK_EXE, {"hook-check"},
                                          {{"HOME", scratch.path().string()},
                                           {"RYX_HOME", (scratch.path() / ".ryx").string()},
                                           {"VESK_SESSION_ID", "own-session"},
                                           {"FAULT_VESK", faults},
                                           {"FAULT_VESK_LOG", log.string()}});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(split(read_text(log), '\n'), split(faults, ';'));
    // "first" comes before the switch and lands in own, "second" comes after it and lands in
    // other. The other perch started empty, so its full list can be compared; own already holds
    // info.json and is checked by name.
    EXPECT_EQ(directory_entries(veskery / "other"), std::vector<std::string>{"second"});
    EXPECT_TRUE(std::filesystem::exists(veskery / "own" / "first"));
    EXPECT_FALSE(std::filesystem::exists(veskery / "own" / "second"));
}

std::vector<std::string> case_names() {
    std::vector<std::string> names;
    // The names come from the harness's own table and not from case_facts(), so a case added
    // without facts is caught by the assertion in MissingTool.
    for (const harness::CaseDescriptor& descriptor : cases::case_table()) names.emplace_back(descriptor.name);
    return names;
}

class MissingTool : public ::testing::TestWithParam<std::string> {};

TEST_P(MissingTool, CaseFailsOnItsFirstToolStart) {
    const std::string& case_name = GetParam();
    const CaseFacts* facts = facts_of(case_name);
    // Has to be an ASSERT, since facts is dereferenced further down.
    ASSERT_NE(facts, nullptr) << case_name << " has no row in case_facts()";
    ScratchDir scratch;
    const ProgramRun result =
        run_program(HOOK_CHAIN_MISSING_TOOL_EXE, {"--exact", case_name}, {{"TMPDIR", scratch.path().string()}});
    EXPECT_EQ(result.code, 101) << result.out << result.err;
    const FailureReport report = take_apart_failure(result.out);
    // The location is taken from the report itself, so this test does not fix the file in which a
    // failed tool start is reported.
    EXPECT_EQ(report.skeleton, expected_single_failure(case_name, report.location_path));
    const std::string prefix = std::string(facts->spawn_error) + ": ";
    EXPECT_TRUE(report.message.starts_with(prefix)) << report.message;
    // The prefix alone is not enough: some description of the error must follow it.
    EXPECT_GT(report.message.size(), prefix.size()) << "the error description is missing";
    EXPECT_EQ(report.message.find('\n'), std::string::npos) << report.message;
    EXPECT_TRUE(directory_entries(scratch.path()).empty()) << "a sandbox was left behind";
}

// Case names are used as test names unchanged, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(EveryCase, MissingTool, ::testing::ValuesIn(case_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace cases_test
