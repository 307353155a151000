#pragma once
// The platform's start-up for the runner: the command-line arguments as
// UTF-8 texts, and standard streams that pass bytes through unchanged.

#include <string>
#include <vector>

namespace harness::engine {

// Called once, first thing in run_main. POSIX: the arguments as given.
// Windows: the wide command line converted to UTF-8 (argv is in the ANSI code
// page there), and standard input, output and error switched to binary mode
// so that "\n" is never written as "\r\n".
std::vector<std::string> start_process(int argc, char** argv);

}  // namespace harness::engine
