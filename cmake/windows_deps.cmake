# Dependencies of the Windows build: Debian ships no MinGW builds of them, so
# they come from sources and headers (cmake/source_deps.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/source_deps.cmake)

# See windows_stdio.hpp: the C runtime's stdout/stderr macros would
# rewrite fields of those names.
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/windows_stdio.hpp>")
