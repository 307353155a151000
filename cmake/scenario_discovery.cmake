# Run after a harness program is linked (cmake/scenario_tests.cmake):
#   cmake -D PROGRAM=<harness program> -D OUTPUT=<CTest file> -P scenario_discovery.cmake
# Lists the program's cases and writes OUTPUT, which registers each case as a
# test that runs the program on that case alone.

foreach(required PROGRAM OUTPUT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "scenario_discovery.cmake needs -D ${required}=...")
  endif()
endforeach()

# The terse listing is exactly one "<name>: test" line per case. The runner's
# own settings from the environment must not change what is listed.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=HARNESS_TEST_THREADS --unset=HARNESS_UNSTABLE
          ${PROGRAM} --list --format terse
  RESULT_VARIABLE status
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "listing the cases of ${PROGRAM} failed (${status}):\n${listing}${errors}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(tests "")
set(count 0)
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^(.+): (test|benchmark)$")
    message(FATAL_ERROR "unexpected line in the listing of ${PROGRAM}: '${line}'")
  endif()
  set(name "${CMAKE_MATCH_1}")
  # A case runs in well under a second, even under the sanitizers: a hang is
  # reported after two minutes.
  string(APPEND tests
    "add_test([==[${name}]==] [==[${PROGRAM}]==] --exact [==[${name}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES LABELS scenario TIMEOUT 120)\n")
  math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} listed no cases:\n${listing}${errors}")
endif()

# Written whole and then renamed, so that a CTest run never reads half a file.
file(WRITE "${OUTPUT}.new" "# Generated from `${PROGRAM} --list` after the link.\n${tests}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
