# Feeds the suites' registration (cmake/LumvaleTestSuitesDiscover.cmake) a GoogleTest
# listing and reads back the ctest tests it writes: every test of the listing must run in
# exactly one of them, with its suite's lock and a time-out and skip rule for all it runs.
# Run by ctest as
#   cmake -DSOURCE_DIR=<project> -DWORK_DIR=<scratch folder> -P tests/cmake/test_suites_registration_test.cmake
include("${SOURCE_DIR}/cmake/LumvaleTestSuitesDiscover.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/scratch_folder.cmake")

new_scratch_folder(work test_suites_registration)
# A listing as gtest writes it: plain, parameterised (with an instantiation prefix) and
# typed suites, a suite that takes a lock, a death test, a suite that needs a process per test
# and a long one.
file(WRITE "${work}/listing.txt" [==[Alpha.
  One
  Two
Rows/Beta.
  Case/0  # GetParam() = 1
  Case/1  # GetParam() = 2
Gamma/0.  # TypeParam = int
  Works
Gamma/1.  # TypeParam = long
  Works
Port.
  Listens
CrashDeathTest.
  Dies
Delta.
  Only
Epsilon.
  TakesLong
]==])
# The "program": prints the listing.
file(WRITE "${work}/lister" "#!/bin/sh\ncat '${work}/listing.txt'\n")
file(CHMOD "${work}/lister" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# The written script's commands, recorded instead of run.
function(add_test name)
    set(recorded_tests ${recorded_tests} "${name}" PARENT_SCOPE)
    list(GET ARGN -1 filter)
    set("command_of_${name}" "${filter}" PARENT_SCOPE)
endfunction()
function(set_tests_properties name)
    set("properties_of_${name}" "${ARGN}" PARENT_SCOPE)
endfunction()

set(failures 0)
function(expect what actual expected)
    if(NOT "${actual}" STREQUAL "${expected}")
        message(SEND_ERROR "${what}: expected [${expected}], found [${actual}]")
        math(EXPR failures "${failures} + 1")
        set(failures ${failures} PARENT_SCOPE)
    endif()
endfunction()
# Ctest property `property` of test `name`, as recorded, must be `expected`.
function(expect_property name property expected)
    set(value "")
    set(properties "${properties_of_${name}}")
    list(FIND properties "${property}" at)
    if(at GREATER -1)
        math(EXPR at "${at} + 1")
        list(GET properties ${at} value)
    endif()
    expect("${name}'s ${property}" "${value}" "${expected}")
    set(failures ${failures} PARENT_SCOPE)
endfunction()

# Registers the listing with `per` suites to a process and includes what was written.
macro(register per)
    set(recorded_tests "")
    lumvale_register_test_suites(
        EXECUTABLE "${work}/lister"
        EXECUTOR ""
        WORKING_DIRECTORY "${work}"
        TIMEOUT 300
        SUITES_PER_PROCESS ${per}
        OWN_PROCESS_SUITES Delta
        LONG_SUITES Epsilon
        RESOURCE_LOCKS "Po.*=port_lock"
        PROPERTIES " LABELS [==[unit]==]"
        OUTPUT "${work}/tests_${per}.cmake")
    include("${work}/tests_${per}.cmake")
endmacro()

# Two suites to a process: four shared suites dealt round two processes in listing order;
# the death test and the listed suite run a process per test, the long suite a process of its own.
register(2)
expect("tests" "${recorded_tests}" "CrashDeathTest.Dies;Delta.Only;Alpha+Gamma;Beta+Port;Epsilon")
expect("Alpha+Gamma's filter" "${command_of_Alpha+Gamma}" "--gtest_filter=Alpha.*:Gamma/0.*:Gamma/1.*")
expect("Beta+Port's filter" "${command_of_Beta+Port}" "--gtest_filter=Rows/Beta.*:Port.*")
expect("Delta.Only's filter" "${command_of_Delta.Only}" "--gtest_filter=Delta.Only")
expect("CrashDeathTest.Dies's filter" "${command_of_CrashDeathTest.Dies}" "--gtest_filter=CrashDeathTest.Dies")
# A process's cost is its tests, its time-out 300 s and 30 s for each further test, it is
# skipped when all its tests are, and it holds the locks of its suites.
expect_property(Alpha+Gamma COST "4")
expect_property(Alpha+Gamma TIMEOUT "390")
expect_property(Alpha+Gamma SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\] 4 tests,")
expect_property(Alpha+Gamma RESOURCE_LOCK "")
expect_property(Beta+Port RESOURCE_LOCK "port_lock")
expect_property(Beta+Port LABELS "unit")
expect_property(Delta.Only TIMEOUT "300")
# The long suite starts first: it costs more than all ten tests.
expect_property(Epsilon COST "11")
expect("Epsilon's filter" "${command_of_Epsilon}" "--gtest_filter=Epsilon.*")

# One suite to a process: each shared suite is a test of its own name.
register(1)
expect("tests, a suite to a process" "${recorded_tests}" "CrashDeathTest.Dies;Delta.Only;Alpha;Beta;Gamma;Port;Epsilon")
expect("Gamma's filter" "${command_of_Gamma}" "--gtest_filter=Gamma/0.*:Gamma/1.*")
expect_property(Port SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\] 1 test,")

file(REMOVE_RECURSE "${work}")
if(failures GREATER 0)
    message(FATAL_ERROR "${failures} checks of the suites' registration failed")
endif()
