# Which file implements a platform facility on the system being built for.
#
# A facility NAME is one neutral header and one file per way of doing it:
# NAME_linux.cpp (Linux kernel calls or glibc extensions, the measured fast
# path), NAME_windows.cpp, and NAME_posix.cpp, the generic path built only on
# POSIX.1-2008 and the extensions macOS, the BSDs and musl share. A system
# without a file of its own gets the generic one. HOOK_CHAIN_GENERIC_POSIX
# takes the generic one even where the system has its own: ON for every
# facility (the portable preset runs the whole suite on it on Linux), or a
# list of facility names for those only (to compare one facility's paths).
set(HOOK_CHAIN_GENERIC_POSIX OFF CACHE STRING
    "Build the generic POSIX files even where the system has its own: ON, OFF or a list of facilities")

# Sets VAR to the source file of facility NAME in the calling folder.
function(hook_chain_system_file var name)
  if(HOOK_CHAIN_PLATFORM STREQUAL "windows")
    set(${var} ${name}_windows.cpp PARENT_SCOPE)
  elseif(NOT HOOK_CHAIN_GENERIC_POSIX STREQUAL "ON" AND NOT name IN_LIST HOOK_CHAIN_GENERIC_POSIX
         AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${name}_${HOOK_CHAIN_SYSTEM}.cpp")
    set(${var} ${name}_${HOOK_CHAIN_SYSTEM}.cpp PARENT_SCOPE)
  else()
    set(${var} ${name}_posix.cpp PARENT_SCOPE)
  endif()
endfunction()
