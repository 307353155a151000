/*
 * Turns a ProgramSpec into a launcher command line, starts the launcher through the driver and
 * collects the result. start_program hands back a RunningProgram that holds the child and its
 * pending input; finish then writes the input, closes the pipe, reads both outputs and waits for
 * the exit code, in that order. A step that fails throws with its cause.
 */
#include "tests/support/program_run.hpp"

#include <signal.h>

#include <stdexcept>

namespace hc_test {

namespace {

std::vector<std::string> launcher_args(const ProgramSpec& spec) {
    std::vector<std::string> args;
    if (spec.input_mode == Input::closed) args.emplace_back("--stdin=closed");
    if (spec.input_mode == Input::directory) args.emplace_back("--stdin=directory");
    switch (spec.output) {
        case Output::pipe: break;
        case Output::closed: args.emplace_back("--stdout=closed"); break;
        case Output::broken: args.emplace_back("--stdout=broken"); break;
        case Output::file: args.push_back("--stdout=" + spec.stdout_file.string()); break;
    }
    if (!spec.stderr_file.empty()) args.push_back("--stderr=" + spec.stderr_file.string());
    for (const std::string& prefix : spec.drop_env_prefixes) args.push_back("--drop-prefix=" + prefix);
    // A variable without a value becomes --unset. These options follow the prefix drops, so a
    // variable can be dropped by prefix and then set again.
    for (const auto& [name, value] : spec.env)
        args.push_back(value ? "--set=" + name + "=" + *value : "--unset=" + name);
    args.push_back("--time-limit=" + std::to_string(spec.time_limit_seconds));
    // Ends the launcher's own options, so program arguments that look like them pass through
    // untouched.
    args.emplace_back("--");
    args.insert(args.end(), spec.prefix.begin(), spec.prefix.end());
    args.push_back(spec.program);
    args.insert(args.end(), spec.args.begin(), spec.args.end());
    return args;
}

[[noreturn]] void give_up(const std::string& what) { throw std::runtime_error(what); }

}  // namespace

RunningProgram start_program(const ProgramSpec& spec) {
    auto child = driver::ChildProcess::spawn(driver::ProcessSpec{HOOK_CHAIN_TEST_LAUNCHER, launcher_args(spec), {}});
    if (!child) give_up("cannot start " + spec.program + ": " + child.error().describe());
    return RunningProgram(std::move(*child), spec.input_mode == Input::pipe ? spec.input : std::string());
}

ProgramRun RunningProgram::finish() {
    if (!input_.empty()) {
        auto written = child_.write_stdin(input_);
        if (!written) give_up("cannot write the input: " + written.error().describe());
    }
    // Needed even without input: a program that reads to the end of its input would otherwise keep
    // waiting, and read_to_end with it.
    child_.close_stdin();
    auto output = child_.read_to_end();
    if (!output) give_up("cannot read the outputs: " + output.error().describe());
    auto code = child_.wait();
    if (!code) give_up("cannot wait for the program: " + code.error().describe());
    ProgramRun run{*code, std::move(output->stdout_bytes), std::move(output->stderr_bytes)};
    if (run.code == 128 + SIGALRM) run.err += "[the program ran past its time limit and was ended]";
    return run;
}

ProgramRun run_program(const ProgramSpec& spec) { return start_program(spec).finish(); }

}  // namespace hc_test
