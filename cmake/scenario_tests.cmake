# The cases of a harness program as CTest tests of their own, labelled
# "scenario": `ctest -L scenario` runs them all against the tool the program
# was built for, `ctest -R <case name>` one of them.
#
# The names come from the built program (`--list`), not from a list kept
# here: after each link a script lists the cases and writes the CTest file
# that registers them, which CTest includes when it runs. A program built
# for another platform (the Windows cross build) cannot be listed on the
# build machine, so it registers nothing; one that runs here as it is (the
# static musl build) registers its cases like a native build.

set(HOOK_CHAIN_SCENARIO_DISCOVERY_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/scenario_discovery.cmake)

# hook_chain_add_scenario_tests(<harness program target>)
function(hook_chain_add_scenario_tests target)
  if(CMAKE_CROSSCOMPILING AND NOT HOOK_CHAIN_RUNS_ON_BUILD_MACHINE)
    return()
  endif()
  set(discovered ${CMAKE_CURRENT_BINARY_DIR}/${target}_scenarios.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_scenarios_include.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${target}> -D OUTPUT=${discovered}
            -P ${HOOK_CHAIN_SCENARIO_DISCOVERY_SCRIPT}
    BYPRODUCTS ${discovered}
    COMMENT "Listing the cases of ${target} for CTest"
    VERBATIM)
  # Until the program is built there is nothing to list; a test says so
  # rather than the cases silently missing from the run.
  file(WRITE ${include_file}
    "if(EXISTS [==[${discovered}]==])\n"
    "  include([==[${discovered}]==])\n"
    "else()\n"
    "  add_test([==[${target}_scenarios_NOT_BUILT]==] [==[${target}_scenarios_NOT_BUILT]==])\n"
    "  set_tests_properties([==[${target}_scenarios_NOT_BUILT]==] PROPERTIES LABELS scenario)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
