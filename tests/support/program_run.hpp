#pragma once
// The one way tests start programs: through the driver's child process (the
// harness's own process layer), with the launcher in between to set up the
// streams and environment a test asks for.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/process.hpp"

namespace hc_test {

// Where the program's standard input comes from.
enum class Input {
    pipe,       // `ProgramSpec::input`, then end of file
    closed,     // descriptor 0 is not open
    directory,  // open on "/", so every read fails
};

// Where the program's standard output goes.
enum class Output {
    pipe,    // collected into `ProgramRun::out`
    closed,  // descriptor 1 is not open
    broken,  // a pipe whose reader is already gone
    file,    // `ProgramSpec::stdout_file`
};

// A variable to set (value) or remove (nullopt) in the program's environment.
using EnvChange = std::pair<std::string, std::optional<std::string>>;

struct ProgramSpec {
    std::string program{};  // absolute
    std::vector<std::string> args{};
    // Programs the program runs under, e.g. one that drops privileges.
    std::vector<std::string> prefix{};
    std::string input{};
    Input input_mode = Input::pipe;
    Output output = Output::pipe;
    std::filesystem::path stdout_file{};  // with Output::file
    std::filesystem::path stderr_file{};  // empty: collected into `ProgramRun::err`
    // Variables of the test process that must not reach the program (by name
    // prefix), removed before `env` is applied.
    std::vector<std::string> drop_env_prefixes{};
    std::vector<EnvChange> env{};
    // A program still running after this long gets SIGALRM, so a hang fails
    // its test instead of stalling the suite.
    unsigned time_limit_seconds = 300;
};

struct ProgramRun {
    int code = -1;  // exit status; 128 + N after death by signal N
    std::string out;
    std::string err;
};

// A started program; `finish` writes the input, collects what it prints and
// waits for it.
class RunningProgram {
public:
    explicit RunningProgram(driver::ChildProcess child, std::string input)
        : child_(std::move(child)), input_(std::move(input)) {}
    int pid() const { return child_.pid(); }
    ProgramRun finish();

private:
    driver::ChildProcess child_;
    std::string input_;
};

// Starts the program. Failures throw std::runtime_error naming the cause
// (the test framework reports it as the calling test's failure).
RunningProgram start_program(const ProgramSpec& spec);

// Runs the program to its end. Safe to call from several threads at once.
// The input is written whole before the outputs are read: programs that
// answer before reading all of their input must be given small inputs.
ProgramRun run_program(const ProgramSpec& spec);

}  // namespace hc_test
