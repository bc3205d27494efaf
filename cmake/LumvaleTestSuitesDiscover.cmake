# Run by ctest when it starts (see LumvaleTestSuites.cmake): lists the tests of
# a GoogleTest program and writes the ctest tests that run them, one per suite.
cmake_minimum_required(VERSION 3.25)

# Quotes a value for the written script; a bracket argument keeps ';' inside one value.
function(_lumvale_quote value out)
    set(${out} "[==[${value}]==]" PARENT_SCOPE)
endfunction()

function(lumvale_register_test_suites)
    cmake_parse_arguments(ARG "" "EXECUTABLE;EXECUTOR;WORKING_DIRECTORY;TIMEOUT;OUTPUT;PROPERTIES"
        "OWN_PROCESS_SUITES;RESOURCE_LOCKS" ${ARGN})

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

    set(script "")
    foreach(group IN LISTS groups)
        set(tests "${tests_of_${group}}")
        list(LENGTH tests count)
        if(count EQUAL 0)
            continue()
        endif()
        set(locks "")
        foreach(entry IN LISTS ARG_RESOURCE_LOCKS)
            if(NOT entry MATCHES "^(.*)=([^=]+)$")
                message(FATAL_ERROR "RESOURCE_LOCKS entry is not <suite regex>=<lock>: '${entry}'")
            endif()
            # Matching the suite overwrites CMAKE_MATCH_*: keep the lock first.
            set(lock "${CMAKE_MATCH_2}")
            if(group MATCHES "^(${CMAKE_MATCH_1})$")
                string(APPEND locks " RESOURCE_LOCK [==[${lock}]==]")
            endif()
        endforeach()
        if(group MATCHES "DeathTest$" OR group IN_LIST ARG_OWN_PROCESS_SUITES)
            foreach(test IN LISTS tests)
                _lumvale_quote("${test}" name)
                string(APPEND script
                    "add_test(${name} ${executor}${exe} --gtest_filter=${name})\n"
                    "set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${dir}"
                    " TIMEOUT ${ARG_TIMEOUT} SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]${properties}${locks})\n")
            endforeach()
        else()
            set(filter "")
            foreach(suite IN LISTS suites_of_${group})
                string(APPEND filter "${suite}.*:")
            endforeach()
            string(REGEX REPLACE ":$" "" filter "${filter}")
            math(EXPR timeout "${ARG_TIMEOUT} + 30 * (${count} - 1)")
            # Skipped only when every test of the suite was (gtest then counts them all).
            if(count EQUAL 1)
                set(skipped "\\[  SKIPPED \\] 1 test,")
            else()
                set(skipped "\\[  SKIPPED \\] ${count} tests,")
            endif()
            _lumvale_quote("${group}" name)
            _lumvale_quote("--gtest_filter=${filter}" filter)
            _lumvale_quote("${skipped}" skipped)
            string(APPEND script
                "add_test(${name} ${executor}${exe} ${filter})\n"
                "set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${dir}"
                " TIMEOUT ${timeout} COST ${count} SKIP_REGULAR_EXPRESSION ${skipped}${properties}${locks})\n")
        endif()
    endforeach()
    file(WRITE "${ARG_OUTPUT}" "${script}")
endfunction()
