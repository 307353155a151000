#include "fixtures/tool_path.hpp"

// The driver tests start their own child programs; the scratch directories
// they borrow from the fixtures only need the symbol.
const char* const fixtures::tool_exe_path = "/nonexistent/hook_chain_test/vesk";
