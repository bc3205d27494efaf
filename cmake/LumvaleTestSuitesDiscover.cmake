# Run by ctest when it starts (see LumvaleTestSuites.cmake): lists the tests of
# a GoogleTest program and writes the ctest tests that run them, a test per process.
cmake_minimum_required(VERSION 3.25)

# Quotes a value for the written script; a bracket argument keeps ';' inside one value.
function(_lumvale_quote value out)
    set(${out} "[==[${value}]==]" PARENT_SCOPE)
endfunction()

# The ctest property that gives a process the resource locks of the RESOURCE_LOCKS
# entries (of the calling lumvale_register_test_suites) whose regex matches one of its suites.
function(_lumvale_locks_of suites out)
    set(locks "")
    foreach(entry IN LISTS ARG_RESOURCE_LOCKS)
        if(NOT entry MATCHES "^(.*)=([^=]+)$")
            message(FATAL_ERROR "RESOURCE_LOCKS entry is not <suite regex>=<lock>: '${entry}'")
        endif()
        # Matching the suite overwrites CMAKE_MATCH_*: keep the lock first.
        set(lock "${CMAKE_MATCH_2}")
        set(regex "^(${CMAKE_MATCH_1})$")
        foreach(suite IN LISTS suites)
            if(suite MATCHES "${regex}")
                list(APPEND locks "${lock}")
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES locks)
    if(locks STREQUAL "")
        set(${out} "" PARENT_SCOPE)
    else()
        set(${out} " RESOURCE_LOCK [==[${locks}]==]" PARENT_SCOPE)
    endif()
endfunction()

function(lumvale_register_test_suites)
    # EXECUTOR is the command that runs the program, a list of its words (an emulator with its options).
    cmake_parse_arguments(ARG "" "EXECUTABLE;WORKING_DIRECTORY;TIMEOUT;SUITES_PER_PROCESS;OUTPUT;PROPERTIES"
        "EXECUTOR;OWN_PROCESS_SUITES;LONG_SUITES;RESOURCE_LOCKS" ${ARGN})
    if(NOT ARG_SUITES_PER_PROCESS)
        set(ARG_SUITES_PER_PROCESS 1)
    endif()

    execute_process(
        COMMAND ${ARG_EXECUTOR} "${ARG_EXECUTABLE}" --gtest_list_tests
        WORKING_DIRECTORY "${ARG_WORKING_DIRECTORY}"
        TIMEOUT 120
        OUTPUT_VARIABLE listing
        ERROR_VARIABLE errors
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Listing the tests of ${ARG_EXECUTABLE} failed (${result}):\n${listing}\n${errors}")
    endif()

    # Lines of the listing: "Suite." or "Prefix/Suite." or "Suite/0.  # TypeParam = T",
    # then "  Test" or "  Test/0  # GetParam() = ...". Names hold no ';' or brackets.
    string(REPLACE "\r" "" listing "${listing}")
    string(REPLACE ";" "" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(groups "")
    set(suite "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^([A-Za-z0-9_/]+)\\.( +#.*)?$")
            set(suite "${CMAKE_MATCH_1}")
            # The suite a test belongs to, without the instantiation prefix and type index.
            set(group "${suite}")
            if(line MATCHES "# TypeParam")
                string(REGEX REPLACE "/[0-9]+$" "" group "${group}")
            endif()
            string(REGEX REPLACE "^.*/" "" group "${group}")
            if(NOT group IN_LIST groups)
                list(APPEND groups "${group}")
                set(suites_of_${group} "")
                set(tests_of_${group} "")
            endif()
            list(APPEND suites_of_${group} "${suite}")
        elseif(line MATCHES "^  ([A-Za-z0-9_/]+)( +#.*)?$" AND NOT suite STREQUAL "")
            list(APPEND tests_of_${group} "${suite}.${CMAKE_MATCH_1}")
        endif()
    endforeach()
    if(groups STREQUAL "")
        message(FATAL_ERROR "${ARG_EXECUTABLE} listed no tests:\n${listing}")
    endif()

    _lumvale_quote("${ARG_EXECUTABLE}" exe)
    _lumvale_quote("${ARG_WORKING_DIRECTORY}" dir)
    set(executor "")
    foreach(part IN LISTS ARG_EXECUTOR)
        _lumvale_quote("${part}" quoted)
        string(APPEND executor "${quoted} ")
    endforeach()
    # PROPERTIES is the text that sets the caller's properties.
    set(properties "${ARG_PROPERTIES}")

    # The suites that share a process, dealt round the processes in listing order:
    # neighbours in the listing come from the same folder and tend to cost alike
    # (a folder of page checks), so dealing spreads them over the processes. A long
    # suite gets a process of its own after them.
    set(shared "")
    set(long "")
    set(all_tests 0)
    foreach(group IN LISTS groups)
        list(LENGTH tests_of_${group} tests)
        math(EXPR all_tests "${all_tests} + ${tests}")
        if(tests EQUAL 0 OR group MATCHES "DeathTest$" OR group IN_LIST ARG_OWN_PROCESS_SUITES)
            continue()
        elseif(group IN_LIST ARG_LONG_SUITES)
            list(APPEND long "${group}")
        else()
            list(APPEND shared "${group}")
        endif()
    endforeach()
    foreach(group IN LISTS ARG_LONG_SUITES)
        if(NOT group IN_LIST long)
            message(WARNING "LONG_SUITES names ${group}, which ${ARG_EXECUTABLE} does not list as a suite")
        endif()
    endforeach()
    list(LENGTH shared shared_count)
    set(shared_processes 0)
    if(shared_count GREATER 0)
        math(EXPR shared_processes "(${shared_count} + ${ARG_SUITES_PER_PROCESS} - 1) / ${ARG_SUITES_PER_PROCESS}")
    endif()
    set(index 0)
    foreach(group IN LISTS shared)
        math(EXPR process "${index} % ${shared_processes}")
        list(APPEND process_${process} "${group}")
        math(EXPR index "${index} + 1")
    endforeach()
    set(processes ${shared_processes})
    foreach(group IN LISTS long)
        set(process_${processes} "${group}")
        math(EXPR processes "${processes} + 1")
    endforeach()

    set(script "")
    foreach(group IN LISTS groups)
        if("${tests_of_${group}}" STREQUAL "" OR group IN_LIST shared OR group IN_LIST long)
            continue()
        endif()
        _lumvale_locks_of("${group}" locks)
        foreach(test IN LISTS tests_of_${group})
            _lumvale_quote("${test}" name)
            _lumvale_quote("--gtest_filter=${test}" filter)
            string(APPEND script
                "add_test(${name} ${executor}${exe} ${filter})\n"
                "set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${dir}"
                " TIMEOUT ${ARG_TIMEOUT} SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]${properties}${locks})\n")
        endforeach()
    endforeach()
    if(processes GREATER 0)
        math(EXPR last "${processes} - 1")
        foreach(process RANGE ${last})
            set(count 0)
            set(filter "")
            foreach(group IN LISTS process_${process})
                list(LENGTH tests_of_${group} tests)
                math(EXPR count "${count} + ${tests}")
                foreach(suite IN LISTS suites_of_${group})
                    string(APPEND filter "${suite}.*:")
                endforeach()
            endforeach()
            _lumvale_locks_of("${process_${process}}" locks)
            string(REGEX REPLACE ":$" "" filter "${filter}")
            # A process's name lists its suites, so that ctest -R <suite> still finds it.
            list(JOIN process_${process} "+" name)
            math(EXPR timeout "${ARG_TIMEOUT} + 30 * (${count} - 1)")
            # A long suite costs more than any number of tests: it starts first.
            set(cost ${count})
            if(process GREATER_EQUAL shared_processes)
                math(EXPR cost "${all_tests} + 1")
            endif()
            # Skipped only when every test of the process was (gtest then counts them all).
            if(count EQUAL 1)
                set(skipped "\\[  SKIPPED \\] 1 test,")
            else()
                set(skipped "\\[  SKIPPED \\] ${count} tests,")
            endif()
            _lumvale_quote("${name}" name)
            _lumvale_quote("--gtest_filter=${filter}" filter)
            _lumvale_quote("${skipped}" skipped)
            string(APPEND script
                "add_test(${name} ${executor}${exe} ${filter})\n"
                "set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${dir}"
                " TIMEOUT ${timeout} COST ${cost} SKIP_REGULAR_EXPRESSION ${skipped}${properties}${locks})\n")
        endforeach()
    endif()
    file(WRITE "${ARG_OUTPUT}" "${script}")
endfunction()
