#pragma once
// The runner: reads the command line, lists or runs the cases, reports, and
// returns the process exit status (0 or 101).

#include "harness/core/case.hpp"

namespace harness::engine {

// Runs the table with the process's own arguments and environment and
// returns the exit status the process must end with.
int run_main(int argc, char** argv, CaseTable table);

}  // namespace harness::engine
