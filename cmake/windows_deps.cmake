# Dependencies of the Windows build. Debian ships no MinGW builds of them, so:
# {fmt}'s headers and nlohmann::json (header-only) come from Debian's host
# headers, exposed alone so no glibc header leaks in;
# SQLite is compiled from the amalgamation scripts/fetch-sqlite.sh fetches;
# GoogleTest is built from Debian's googletest sources. The targets carry the
# names the Linux build gets from find_package, so the folders need not care.

set(HOOK_CHAIN_HOST_INCLUDE_DIR /usr/include CACHE PATH
    "Host directory holding the fmt/ and nlohmann/ headers for the Windows build")
set(HOOK_CHAIN_SQLITE_DIR ${PROJECT_SOURCE_DIR}/.cache/sqlite CACHE PATH
    "Directory holding the SQLite amalgamation (sqlite3.c, sqlite3.h)")
set(HOOK_CHAIN_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources (Debian package googletest)")

# A directory that holds links to exactly the two host header trees.
set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${host_headers})
foreach(tree fmt nlohmann)
  if(NOT EXISTS ${HOOK_CHAIN_HOST_INCLUDE_DIR}/${tree})
    message(FATAL_ERROR "${HOOK_CHAIN_HOST_INCLUDE_DIR}/${tree} is missing (scripts/install-deps.sh installs it)")
  endif()
  file(CREATE_LINK ${HOOK_CHAIN_HOST_INCLUDE_DIR}/${tree} ${host_headers}/${tree} SYMBOLIC)
endforeach()

# Only {fmt}'s headers: its compiled part is harness/core/fmt_compiled.cpp,
# as on Linux.
add_library(fmt::fmt-header-only INTERFACE IMPORTED)
target_include_directories(fmt::fmt-header-only SYSTEM INTERFACE ${host_headers})

add_library(hook_chain_nlohmann_json INTERFACE)
target_include_directories(hook_chain_nlohmann_json SYSTEM INTERFACE ${host_headers})
add_library(nlohmann_json::nlohmann_json ALIAS hook_chain_nlohmann_json)

if(NOT EXISTS ${HOOK_CHAIN_SQLITE_DIR}/sqlite3.c)
  message(FATAL_ERROR "${HOOK_CHAIN_SQLITE_DIR}/sqlite3.c is missing (scripts/fetch-sqlite.sh fetches it)")
endif()
enable_language(C)
add_library(hook_chain_sqlite3_amalgamation STATIC ${HOOK_CHAIN_SQLITE_DIR}/sqlite3.c)
target_include_directories(hook_chain_sqlite3_amalgamation SYSTEM PUBLIC ${HOOK_CHAIN_SQLITE_DIR})
# Serialized threading mode: cases open their own connections on several
# threads at once. Extensions are never loaded.
target_compile_definitions(hook_chain_sqlite3_amalgamation PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION=1
                           SQLITE_DQS=0 SQLITE_DEFAULT_WAL_SYNCHRONOUS=1)
# Third-party code: our warning flags are not its business. The amalgamation
# is one 9 MB unit, the slowest of the whole build: modest optimisation and no
# debug information more than halve its compile time, and the tests' queries
# are tiny.
target_compile_options(hook_chain_sqlite3_amalgamation PRIVATE -w -O1 -g0)
add_library(PkgConfig::SQLITE3 ALIAS hook_chain_sqlite3_amalgamation)

if(HOOK_CHAIN_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(${HOOK_CHAIN_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  foreach(target gtest gtest_main gmock gmock_main)
    target_compile_options(${target} PRIVATE -w)
    # Newer googletest sources define the namespaced names themselves.
    if(NOT TARGET GTest::${target})
      add_library(GTest::${target} ALIAS ${target})
    endif()
  endforeach()
endif()

# See windows_stdio.hpp: the C runtime's stdout/stderr macros would
# rewrite fields of those names.
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/windows_stdio.hpp>")
