/*
 * Copies the argument array, program name included, into strings the caller owns.
 */
#include "harness/runner/process_start.hpp"

namespace harness::runner {

std::vector<std::string> start_process(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace harness::runner
