#pragma once
// Runs the built vesk as a child process for the tool's tests: arguments, input
// bytes and environment overrides in; exit code and both outputs out.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vesk_test {

struct VeskRun {
    int code = -1;       // exit code; 128 + signal number when the child was killed
    std::string out;     // standard output bytes
    std::string err;     // standard error bytes
};

// Environment changes for one child: a value sets the variable, nullopt removes it. Every
// other variable of the test process is inherited.
using EnvOverrides = std::map<std::string, std::optional<std::string>>;

// How the child's standard input and output are connected.
enum class Input { pipe, closed, directory };   // directory: open on "/", so every read fails
enum class Output { pipe, closed, broken };     // broken: a pipe whose reader is already gone

struct Streams {
    Input input = Input::pipe;
    Output output = Output::pipe;
};

// Starts vesk with `args`, writes `input` to its standard input and closes it, drains both
// outputs together and waits for the exit. Safe to call from several threads at once. A child
// still running after a minute is ended (code 128 + SIGALRM, a note in `err`), so a hanging
// tool fails its test instead of stalling the suite.
// Throws std::runtime_error when the child cannot be started or waited for.
VeskRun run_vesk(const std::vector<std::string>& args, const std::string& input, const EnvOverrides& env,
                 Streams streams = {});

}  // namespace vesk_test
