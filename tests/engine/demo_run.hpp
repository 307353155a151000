#pragma once
// Running runner_demo from the end-to-end tests.

#include <map>
#include <string>
#include <vector>

#include "subprocess.hpp"

namespace engine_test {

using Env = std::map<std::string, std::string>;

// runner_demo with `args`, HARNESS_* and DEMO_* cleared, plus `env`.
inline ProcessResult demo(const std::vector<std::string>& args, const Env& env = {}) {
    return run_process(RUNNER_DEMO_EXE, args, env);
}

// The line after the first failure of a process while backtraces are off.
inline const std::string hint = "note: set HARNESS_BACKTRACE=1 to display a backtrace\n";

}  // namespace engine_test
