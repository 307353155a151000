#pragma once
// The absolute path of the vesk executable under test, fixed when the
// harness program is built (CMake cache variable VESK_EXE).

namespace driver {

extern const char* const tool_exe_path;

}  // namespace driver
