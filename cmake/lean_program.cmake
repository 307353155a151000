# How the harness program is linked so that it starts about as fast as a bare
# process: a listing is one short process, and a run's cost is mostly process
# start-up, so the loader's work on shared libraries (mapping them and binding
# thousands of symbols) would be most of the program's own time.
#
# {fmt} is compiled in (harness/fmt_compiled.cpp): Debian ships it as a shared
# library only.
# SQLite comes from its static archive. On GNU/Linux the program is linked
# fully statically; sanitizer builds need their runtimes loaded dynamically and
# keep the shared libraries, and other toolchains (MinGW) keep their defaults.
# Linux builds for another C library (the musl cross build) link SQLite from
# the amalgamation they compile, statically all the same; it is built without
# the extension loader, so they need no wrapping (and zig's linker has none).
# In a static program SQLite's (unused) extension loader calls
# no_dynamic_loading.cpp instead of the C library's static loader, which is
# usable only beside the very glibc it was linked with.

option(HOOK_CHAIN_STATIC "Link the harness program statically where the platform allows it" ON)

set(HOOK_CHAIN_LINK_STATIC OFF)
if(HOOK_CHAIN_STATIC AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(HOOK_CHAIN_LINK_STATIC ON)
endif()

# Also used by the reference tool's static link (tool/CMakeLists.txt).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize" AND NOT HOOK_CHAIN_DEPS_FROM_SOURCE)
  add_library(hook_chain_no_dynamic_loading OBJECT ${CMAKE_CURRENT_LIST_DIR}/no_dynamic_loading.cpp)
  target_link_options(hook_chain_no_dynamic_loading INTERFACE
                      LINKER:--wrap=dlopen,--wrap=dlsym,--wrap=dlclose,--wrap=dlerror)
endif()

# The SQLite the harness side links: the static archive when linking statically.
add_library(hook_chain_sqlite3 INTERFACE)
if(HOOK_CHAIN_LINK_STATIC AND HOOK_CHAIN_DEPS_FROM_SOURCE)
  target_link_libraries(hook_chain_sqlite3 INTERFACE PkgConfig::SQLITE3)
elseif(HOOK_CHAIN_LINK_STATIC)
  find_library(HOOK_CHAIN_SQLITE3_ARCHIVE NAMES libsqlite3.a REQUIRED)
  target_link_libraries(hook_chain_sqlite3 INTERFACE ${HOOK_CHAIN_SQLITE3_ARCHIVE} m Threads::Threads)
  target_include_directories(hook_chain_sqlite3 INTERFACE ${SQLITE3_INCLUDE_DIRS})
else()
  target_link_libraries(hook_chain_sqlite3 INTERFACE PkgConfig::SQLITE3)
endif()

# hook_chain_link_lean(<executable target>)
function(hook_chain_link_lean target)
  if(HOOK_CHAIN_LINK_STATIC)
    target_link_options(${target} PRIVATE -static)
    if(TARGET hook_chain_no_dynamic_loading)
      target_link_libraries(${target} PRIVATE hook_chain_no_dynamic_loading)
    endif()
  endif()
endfunction()
