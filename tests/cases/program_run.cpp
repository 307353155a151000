/*
 * Runs a harness program in a controlled environment and turns its output into text that can be
 * compared exactly. Output goes through mask_finish_time and, for a single failed case, through
 * take_apart_failure, which puts placeholders where the text varies between runs. The expected_*
 * builders write the same placeholders, so a change to one side needs the same change on the
 * other. The functions keep no results between calls; totals are read from the case table each
 * time.
 */
#include "program_run.hpp"

#include <fstream>
#include <iterator>
#include <regex>

#include "cases/case_table.hpp"

namespace cases_test {

hc_test::ProgramSpec program_spec(const std::string& program, const std::vector<std::string>& args,
                                  const EnvOverrides& env) {
    hc_test::ProgramSpec spec{.program = program, .args = args};
    // Variables that would change what the programs print when inherited
    // from whoever runs the tests.
    spec.drop_env_prefixes = {"HARNESS_", "FAULT_VESK"};
    spec.env.emplace_back("VESK_SESSION_ID", std::nullopt);
    for (const auto& [name, value] : env) spec.env.emplace_back(name, value);
    return spec;
}

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args, const EnvOverrides& env) {
    return hc_test::run_program(program_spec(program, args, env));
}

std::string mask_finish_time(std::string text) {
    // Exactly two decimals and the closing newline are required. A time printed as "1.3s" stays
    // unmasked and makes the later comparison fail.
    static const std::regex finish_time("; finished in [0-9]+\\.[0-9]{2}s\n");
    return std::regex_replace(text, finish_time, "; finished in <T>s\n");
}

std::vector<std::string> directory_entries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    // The iteration order is unspecified, so callers must not rely on it, and a missing directory
    // throws.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    return names;
}

FailureReport take_apart_failure(const std::string& out) {
    FailureReport report;
    std::string text = mask_finish_time(out);

    const std::regex panic_line("\nthread '([^'\n]*)' \\(([0-9]+)\\) panicked at ([^\n]*):([0-9]+):([0-9]+):\n");
    std::smatch panic;
    // Without a panic line the whole masked text becomes the skeleton, so a failed comparison
    // shows everything that was printed.
    if (!std::regex_search(text, panic, panic_line)) {
        report.skeleton = text;
        return report;
    }
    report.location_path = panic[3].str();
    const std::size_t message_begin = static_cast<std::size_t>(panic.position(0) + panic.length(0));

    // The hint is the one line just before the closing "failures:" list.
    const std::size_t closing = text.rfind("\n\n\nfailures:\n");
    // The search runs from the end, so a failure message that itself contains such a list does not
    // cut the report short.
    if (closing == std::string::npos || closing < message_begin) {
        report.skeleton = text;
        return report;
    }
    // closing is the newline that ends the hint. For "boom\nnote" starting at m, closing is m+9,
    // hint_begin is m+5 and the message length is 4.
    const std::size_t hint_begin = text.rfind('\n', closing - 1) + 1;
    // With a single line before the list there is no message to split off, and the length computed
    // below would wrap around.
    if (hint_begin <= message_begin) {
        report.skeleton = text;
        return report;
    }
    report.message = text.substr(message_begin, hint_begin - 1 - message_begin);

    report.skeleton = text.substr(0, static_cast<std::size_t>(panic.position(0))) + "\nthread '" + panic[1].str() +
                      "' (<tid>) panicked at " + report.location_path + ":<line>:<col>:\n<message>\n<hint>" +
                      text.substr(closing);
    return report;
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::size_t case_count() { return cases::case_table().size(); }

std::string running_line(std::size_t count) {
    // Only 1 takes the singular; 0 gives "running 0 tests".
    return "\nrunning " + std::to_string(count) + (count == 1 ? " test\n" : " tests\n");
}

std::string result_line(std::string_view verdict, std::size_t passed, std::size_t failed, std::size_t filtered_out) {
    return "\ntest result: " + std::string(verdict) + ". " + std::to_string(passed) + " passed; " +
           std::to_string(failed) + " failed; 0 ignored; 0 measured; " + std::to_string(filtered_out) +
           " filtered out; finished in <T>s\n\n";
}

// The case name appears four times: in the result line, the output heading, the thread name and
// the closing list. All other cases count as filtered out, hence case_count() - 1, which needs a
// table that is not empty.
std::string expected_single_failure(std::string_view case_name, std::string_view location_path) {
    const std::string name(case_name);
    return running_line(1) + "test " + name + " ... FAILED\n\nfailures:\n\n---- " + name + " stdout ----\n\nthread '" +
           name + "' (<tid>) panicked at " + std::string(location_path) +
           ":<line>:<col>:\n<message>\n<hint>\n\n\nfailures:\n    " + name + "\n" +
           result_line("FAILED", 0, 1, case_count() - 1);
}

std::string expected_single_pass(std::string_view case_name) {
    return running_line(1) + "test " + std::string(case_name) + " ... ok\n" +
           result_line("ok", 1, 0, case_count() - 1);
}

}  // namespace cases_test
