#include "driver/tool_path.hpp"

namespace driver {

const char* const tool_exe_path = HOOK_CHAIN_TOOL_EXE;

}  // namespace driver
