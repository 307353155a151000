# x86-64 Linux with musl, programs linked statically, cross-compiled with zig
# (cmake/zig_cross.cmake). They run on the build machine as they are.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(HOOK_CHAIN_ZIG_TARGET x86_64-linux-musl)
include(${CMAKE_CURRENT_LIST_DIR}/zig_cross.cmake)
set(HOOK_CHAIN_RUNS_ON_BUILD_MACHINE ON)

