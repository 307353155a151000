#include <cstdlib>

#include "fixtures/tool_path.hpp"

// The harness program of the runs as an unprivileged user: those run copies
// of the programs from a place that user can reach, so the tool's path is
// only known when the test starts (HOOK_CHAIN_TEST_TOOL_EXE).
const char* const fixtures::tool_exe_path = [] {
    const char* path = std::getenv("HOOK_CHAIN_TEST_TOOL_EXE");
    return path != nullptr ? path : "/nonexistent/vesk (HOOK_CHAIN_TEST_TOOL_EXE is not set)";
}();
