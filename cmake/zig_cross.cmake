# Cross builds with zig's clang (scripts/install-deps.sh cross installs it in
# .cache/). Included by the toolchain file of each target, which sets
# HOOK_CHAIN_ZIG_TARGET (a zig target triple), CMAKE_SYSTEM_NAME and
# CMAKE_SYSTEM_PROCESSOR first.
#
# zig takes its target as an argument, so the compilers are small wrapper
# scripts made here, in the build directory. All cross builds share one zig
# cache in .cache/zig-cache: the C++ runtime (libc++) zig builds for a target
# the first time takes minutes, and a second build for that target finds it.
set(HOOK_CHAIN_ZIG "${CMAKE_CURRENT_LIST_DIR}/../.cache/zig-0.11.0/zig" CACHE FILEPATH "The zig executable of the cross builds")
set(HOOK_CHAIN_ZIG_CACHE "${CMAKE_CURRENT_LIST_DIR}/../.cache/zig-cache" CACHE PATH "The zig cache the cross builds share")
if(NOT EXISTS "${HOOK_CHAIN_ZIG}")
  message(FATAL_ERROR "${HOOK_CHAIN_ZIG} is missing (scripts/install-deps.sh cross installs it)")
endif()
get_filename_component(zig "${HOOK_CHAIN_ZIG}" ABSOLUTE)
get_filename_component(zig_cache "${HOOK_CHAIN_ZIG_CACHE}" ABSOLUTE)

set(wrappers "${CMAKE_BINARY_DIR}/zig-${HOOK_CHAIN_ZIG_TARGET}")
foreach(tool cc c++ ar ranlib)
  if(tool MATCHES "^c")
    set(command "${tool} -target ${HOOK_CHAIN_ZIG_TARGET}")
  else()
    set(command "${tool}")
  endif()
  file(WRITE "${wrappers}/${tool}"
       "#!/bin/sh\nZIG_GLOBAL_CACHE_DIR='${zig_cache}' ZIG_LOCAL_CACHE_DIR='${zig_cache}' exec '${zig}' ${command} \"$@\"\n")
  file(CHMOD "${wrappers}/${tool}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
       WORLD_READ WORLD_EXECUTE)
endforeach()
if(CMAKE_SYSTEM_NAME STREQUAL "Darwin")
  # CMake wants Apple's install_name_tool for a macOS build, which only an
  # install would run; nothing is installed from a cross build.
  file(WRITE "${wrappers}/install_name_tool"
       "#!/bin/sh\necho 'install_name_tool: not available in the cross build' >&2\nexit 1\n")
  file(CHMOD "${wrappers}/install_name_tool" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
       GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_INSTALL_NAME_TOOL "${wrappers}/install_name_tool" CACHE FILEPATH "" FORCE)
endif()
set(CMAKE_C_COMPILER "${wrappers}/cc")
set(CMAKE_CXX_COMPILER "${wrappers}/c++")
set(CMAKE_AR "${wrappers}/ar" CACHE FILEPATH "" FORCE)
set(CMAKE_RANLIB "${wrappers}/ranlib" CACHE FILEPATH "" FORCE)

# Nothing of the build machine's: no library, header or package of its own
# may be found for the target.
set(CMAKE_FIND_ROOT_PATH "${wrappers}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The libraries are built from sources and headers the project pins
# (cmake/source_deps.cmake), as for Windows.
set(HOOK_CHAIN_DEPS_FROM_SOURCE ON)
