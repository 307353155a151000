# macOS on Intel, cross-compiled with zig (cmake/zig_cross.cmake).
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(HOOK_CHAIN_ZIG_TARGET x86_64-macos)
include(${CMAKE_CURRENT_LIST_DIR}/zig_cross.cmake)
