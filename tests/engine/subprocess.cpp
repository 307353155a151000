/*
 * Adapts the shared program runner to the engine tests and prepares output for comparison.
 * run_process translates its arguments into a ProgramSpec, while the mask functions replace the
 * parts of a report that change from run to run.
 */
#include "subprocess.hpp"

#include <fstream>
#include <regex>
#include <sstream>

namespace engine_test {

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env, const std::string& stdout_path,
                          StdoutTarget target) {
    hc_test::ProgramSpec spec{.program = program, .args = args};
    // Keeps settings from the developer's own shell out of the child; a test passes the ones it
    // wants through `env`.
    spec.drop_env_prefixes = {"HARNESS_", "DEMO_"};
    for (const auto& [name, value] : env) spec.env.emplace_back(name, value);
    // `stdout_path` matters only for `captured`; the other two targets ignore it.
    switch (target) {
        case StdoutTarget::captured:
            if (!stdout_path.empty()) {
                spec.output = hc_test::Output::file;
                spec.stdout_file = stdout_path;
            }
            break;
        case StdoutTarget::closed: spec.output = hc_test::Output::closed; break;
        case StdoutTarget::broken_pipe: spec.output = hc_test::Output::broken; break;
    }
    return hc_test::run_program(spec);
}

std::string read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // If the file didn't open, this inserts nothing and the result is an empty string.
    bytes << in.rdbuf();
    return bytes.str();
}

std::string mask(const std::string& text, const std::string& pattern, const std::string& replacement) {
    return std::regex_replace(text, std::regex(pattern), replacement);
}

// For example, "(4711) panicked at a.cpp:12:5:" becomes "(TID) panicked at a.cpp:L:C:", and
// "<0.123s>" becomes "<T>". The path is kept, so a wrong file still shows.
std::string mask_varying(const std::string& text) {
    std::string masked = mask(text, R"(finished in \d+\.\d\ds)", "finished in X.XXs");
    masked = mask(masked, R"(<\d+\.\d{3}s>)", "<T>");
    masked = mask(masked, R"(\(\d+\) panicked at ([^\n]*?):\d+:\d+:)", "(TID) panicked at $1:L:C:");
    return masked;
}

}  // namespace engine_test
