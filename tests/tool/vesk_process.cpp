/*
 * Translates a test's request into a ProgramSpec and the finished ProgramRun back into a VeskRun,
 * so that callers deal only with the types of vesk_process.hpp.
 */
#include "vesk_process.hpp"

#include "tests/support/program_run.hpp"

namespace vesk_test {

VeskRun run_vesk(const std::vector<std::string>& args, const std::string& input, const EnvOverrides& env,
                 Streams streams) {
    hc_test::ProgramSpec spec{.program = VESK_TEST_EXE, .args = args, .input = input};
    for (const auto& [name, value] : env) spec.env.emplace_back(name, value);
    // The pipe cases set nothing and so keep ProgramSpec's defaults; without a default label, a
    // compiler can warn about an enumerator added later.
    switch (streams.input) {
        case Input::pipe: break;
        case Input::closed: spec.input_mode = hc_test::Input::closed; break;
        case Input::directory: spec.input_mode = hc_test::Input::directory; break;
    }
    switch (streams.output) {
        case Output::pipe: break;
        case Output::closed: spec.output = hc_test::Output::closed; break;
        case Output::broken: spec.output = hc_test::Output::broken; break;
    }
    // A hook that hangs (on a FIFO, say) must fail its test, not stall the suite.
    spec.time_limit_seconds = 60;
    hc_test::ProgramRun run = hc_test::run_program(spec);
    return VeskRun{run.code, std::move(run.out), std::move(run.err)};
}

}  // namespace vesk_test
