/*
 * Copies the arguments, program name included, into owned strings.
 */
#include "harness/engine/process_start.hpp"

namespace harness::engine {

std::vector<std::string> start_process(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace harness::engine
