#include "fixtures/tool_path.hpp"

// The tests never run a case in-process; the case library only needs the
// symbol.
const char* const fixtures::tool_exe_path = "/nonexistent/vesk";
