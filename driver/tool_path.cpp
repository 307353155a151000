#include "driver/tool_path.hpp"

#include "harness/native_text.hpp"

namespace driver {

// HOOK_CHAIN_TOOL_DRIVE is the drive under which a Windows program sees the
// build machine's root when the build is cross-compiled and run under Wine
// ("Z:"); the path then takes the platform's separators.
#ifndef HOOK_CHAIN_TOOL_DRIVE
#define HOOK_CHAIN_TOOL_DRIVE ""
#endif

const char* const tool_exe_path = harness::native_text<HOOK_CHAIN_TOOL_DRIVE HOOK_CHAIN_TOOL_EXE>.data();

}  // namespace driver
