#pragma once
// Runs a program to completion with a controlled environment and collects
// its outputs, for the end-to-end tests.

#include <map>
#include <string>
#include <vector>

#include "tests/support/program_run.hpp"

namespace engine_test {

// `code` is the exit status, 128 + N after death by signal N.
using ProcessResult = hc_test::ProgramRun;

// Where the program's standard output goes.
enum class StdoutTarget {
    captured,     // into `out` (or the file `stdout_path` when given)
    closed,       // descriptor 1 is not open at all
    broken_pipe,  // a pipe whose reading end is already closed
};

// The parent's environment without any HARNESS_* or DEMO_* variable, plus
// `env`. Standard input is empty. Standard output goes to `stdout_path`
// when given (and `out` stays empty).
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env = {},
                          const std::string& stdout_path = {}, StdoutTarget target = StdoutTarget::captured);

// The whole content of a file; empty when it cannot be read.
std::string read_whole_file(const std::string& path);

// Replaces every match of `pattern` (ECMAScript) with `replacement`.
std::string mask(const std::string& text, const std::string& pattern, const std::string& replacement);

// Masks run and case durations, thread ids and check line/column numbers.
std::string mask_varying(const std::string& text);

}  // namespace engine_test
