# Dependencies of the builds for systems whose libraries the build machine
# does not have (Windows, and the cross builds for macOS and musl Linux):
# {fmt}'s headers and nlohmann::json (header-only) come from Debian's host
# headers, exposed alone so no glibc header leaks in, and must be the versions
# pinned below;
# SQLite is compiled from the amalgamation scripts/fetch-sqlite.sh fetches and
# checks;
# GoogleTest is built from Debian's googletest sources. The targets carry the
# names the Linux build gets from find_package, so the folders need not care.

set(HOOK_CHAIN_HOST_INCLUDE_DIR /usr/include CACHE PATH
    "Host directory holding the fmt/ and nlohmann/ headers for the builds for other systems")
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

# The header versions these builds are made and tested with (Debian 12's).
# hook_chain_header_version(<var> <header> <macro>...): the macros' values,
# joined by dots.
function(hook_chain_header_version var header)
  list(JOIN ARGN "|" macros)
  file(STRINGS ${header} lines REGEX "^#define (${macros}) ")
  set(parts)
  foreach(macro ${ARGN})
    set(value)
    foreach(line ${lines})
      if(line MATCHES "^#define ${macro} +([0-9]+)")
        set(value ${CMAKE_MATCH_1})
      endif()
    endforeach()
    list(APPEND parts "${value}")
  endforeach()
  list(JOIN parts "." joined)
  set(${var} "${joined}" PARENT_SCOPE)
endfunction()
set(HOOK_CHAIN_FMT_VERSION 90100)
set(HOOK_CHAIN_NLOHMANN_JSON_VERSION 3.11.2)
hook_chain_header_version(fmt_version ${host_headers}/fmt/core.h FMT_VERSION)
hook_chain_header_version(json_version ${host_headers}/nlohmann/detail/abi_macros.hpp
                          NLOHMANN_JSON_VERSION_MAJOR NLOHMANN_JSON_VERSION_MINOR NLOHMANN_JSON_VERSION_PATCH)
if(NOT fmt_version STREQUAL HOOK_CHAIN_FMT_VERSION)
  message(FATAL_ERROR "{fmt} in ${HOOK_CHAIN_HOST_INCLUDE_DIR}/fmt is version ${fmt_version}; "
                      "this build needs ${HOOK_CHAIN_FMT_VERSION} (Debian 12's libfmt-dev)")
endif()
if(NOT json_version STREQUAL HOOK_CHAIN_NLOHMANN_JSON_VERSION)
  message(FATAL_ERROR "nlohmann/json in ${HOOK_CHAIN_HOST_INCLUDE_DIR}/nlohmann is version ${json_version}; "
                      "this build needs ${HOOK_CHAIN_NLOHMANN_JSON_VERSION} (Debian 12's nlohmann-json3-dev)")
endif()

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

