# Registers a GoogleTest program with ctest, a test per process of test suites.
#
#   lumvale_gtest_suites(<target>
#       [TIMEOUT <seconds per test>]
#       [SUITES_PER_PROCESS <n>]
#       [OWN_PROCESS_SUITES <suite>...]
#       [LONG_SUITES <suite>...]
#       [RESOURCE_LOCKS <suite regex>=<lock>...]
#       [PROPERTIES <ctest test property> <value>...])
#
# Starting a sanitized test process costs seconds, far more than most tests, so
# each suite runs whole in one process (--gtest_filter=<suite>.*), and
# SUITES_PER_PROCESS suites (default 1) share a process: the start of the
# program and its leak check at the exit, about 3 s of CPU together, are paid
# once for all of them. The suites are dealt round the processes in the order
# gtest lists them. A process's ctest test is named after its suites joined by
# '+' (ctest -R <suite> finds it), and a test's failure is still named in
# gtest's output, which ctest shows with --output-on-failure.
# The parameterised instantiations of a suite (Rows/Suite, Suite/0) run with it.
#
# Some suites need a process per test, because their tests change what lives
# for the whole process: suites named *DeathTest (GoogleTest's convention) and
# those listed in OWN_PROCESS_SUITES (by their name without instantiation
# prefix). Their tests are registered one by one, named <suite>.<test>.
#
# LONG_SUITES take long on their own (real time, real processes, many grabs): each
# runs in a process of its own, named after it, and starts before every other, so
# that none of them ends the run late.
#
# RESOURCE_LOCKS give the suites whose name (without instantiation prefix) matches
# the regex the ctest resource lock named after "=", for suites that need a fixed
# port or another machine-wide resource to themselves.
#
# PROPERTIES apply to every registered test (a resource lock held by a suite's
# test is held by its whole process). TIMEOUT bounds one test; a process gets it
# once plus 30 s for each of its other tests, so a hang
# still ends the process in minutes, not in (tests x TIMEOUT).
#
# Until ctest has measured times, processes with more tests start first (COST), so
# that a long one does not run alone at the end.
#
# The suites are listed when ctest starts (as gtest_discover_tests' PRE_TEST
# mode does), so the build never runs the test program and new test files join
# without any list to keep.
set(_lumvale_test_suites_script ${CMAKE_CURRENT_LIST_DIR}/LumvaleTestSuitesDiscover.cmake)

function(lumvale_gtest_suites target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "TIMEOUT;SUITES_PER_PROCESS"
        "OWN_PROCESS_SUITES;LONG_SUITES;RESOURCE_LOCKS;PROPERTIES")
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    if(NOT ARG_SUITES_PER_PROCESS)
        set(ARG_SUITES_PER_PROCESS 1)
    endif()
    set(executor "")
    if(CMAKE_CROSSCOMPILING)
        set(executor ${CMAKE_CROSSCOMPILING_EMULATOR})
    endif()
    # The properties as the written script sets them, each value kept whole
    # (ENVIRONMENT is itself a list).
    set(properties "")
    list(LENGTH ARG_PROPERTIES count)
    set(index 0)
    while(index LESS count)
        list(GET ARG_PROPERTIES ${index} name)
        math(EXPR index "${index} + 1")
        list(GET ARG_PROPERTIES ${index} value)
        math(EXPR index "${index} + 1")
        string(APPEND properties " ${name} [==[${value}]==]")
    endwhile()
    set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}")
    set(include_file "${base}_suites_include.cmake")
    set(tests_file "${base}_suites_tests.cmake")
    # The list is made again whenever the program or this registration changed.
    file(GENERATE OUTPUT "${include_file}" CONTENT
"set(exe \"$<TARGET_FILE:${target}>\")
if(EXISTS \"\${exe}\")
  if(NOT EXISTS \"${tests_file}\" OR
     NOT \"${tests_file}\" IS_NEWER_THAN \"\${exe}\" OR
     NOT \"${tests_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
    include(\"${_lumvale_test_suites_script}\")
    lumvale_register_test_suites(
      EXECUTABLE \"\${exe}\"
      EXECUTOR [==[${executor}]==]
      WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]
      TIMEOUT ${ARG_TIMEOUT}
      SUITES_PER_PROCESS ${ARG_SUITES_PER_PROCESS}
      OWN_PROCESS_SUITES [==[${ARG_OWN_PROCESS_SUITES}]==]
      LONG_SUITES [==[${ARG_LONG_SUITES}]==]
      RESOURCE_LOCKS [==[${ARG_RESOURCE_LOCKS}]==]
      PROPERTIES [===[${properties}]===]
      OUTPUT [==[${tests_file}]==])
  endif()
  include(\"${tests_file}\")
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
