# Windows-only deliverables and the tests of the Win32 layers, run under Wine.
# Entry points are wmain/wWinMain (-municode), added after the compiler checks.
add_link_options(-municode)
enable_testing()
include(LumvaleTestSuites)

# GoogleTest from Debian's sources, built with the mingw toolchain.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
add_library(lumvale_win32_test_init STATIC ${PROJECT_SOURCE_DIR}/tests/win32/windows_tests.cpp)
lumvale_target_defaults(lumvale_win32_test_init)
target_link_libraries(lumvale_win32_test_init PUBLIC gtest gmock)
add_library(lumvale_win32_test_main STATIC ${PROJECT_SOURCE_DIR}/tests/win32/test_main.cpp)
lumvale_target_defaults(lumvale_win32_test_main)
target_link_libraries(lumvale_win32_test_main PUBLIC lumvale_win32_test_init)

# A GoogleTest program of Windows tests, registered with ctest (which runs it
# under Wine) one process per suite, as the Linux tests are. MAIN is the
# library with its main (lumvale_win32_test_main unless given).
# The tests live in win32/ folders under tests/, which the Linux suite leaves out.
function(lumvale_windows_tests name)
    cmake_parse_arguments(ARG "" "MAIN" "SOURCES;LIBRARIES;PROPERTIES" ${ARGN})
    if(NOT ARG_MAIN)
        set(ARG_MAIN lumvale_win32_test_main)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    lumvale_target_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_MAIN} ${ARG_LIBRARIES})
    lumvale_gtest_suites(${name} TIMEOUT 120 PROPERTIES ${ARG_PROPERTIES})
endfunction()

add_subdirectory(engine)
add_subdirectory(runner)
add_subdirectory(service_setup)

file(GLOB runner_win32_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/runner/win32/*_test.cpp)
lumvale_windows_tests(lumvale_runner_win32_tests SOURCES ${runner_win32_tests} LIBRARIES lumvale_runner_win32)
add_subdirectory(${PROJECT_SOURCE_DIR}/tests/service_setup/win32 ${CMAKE_BINARY_DIR}/tests/service_setup/win32)
include(${CMAKE_CURRENT_LIST_DIR}/windows_utils.cmake)

# The application's process runner and encoded PowerShell runs (diagnostics),
# tested against a fake "powershell.exe".
add_library(lumvale_tool_win32 STATIC
    ${PROJECT_SOURCE_DIR}/app/tool/win32/process_runner_win32.cpp
    ${PROJECT_SOURCE_DIR}/app/tool/encoded_power_shell.cpp
    ${PROJECT_SOURCE_DIR}/app/storage/backends/strict_utf8.cpp)
lumvale_target_defaults(lumvale_tool_win32)
target_compile_definitions(lumvale_tool_win32 PUBLIC _WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE)
add_executable(lumvale_fake_powershell ${PROJECT_SOURCE_DIR}/tests/app/tool/win32/fake_powershell.cpp)
lumvale_target_defaults(lumvale_fake_powershell)
set_target_properties(lumvale_fake_powershell PROPERTIES OUTPUT_NAME powershell)
# It decodes "-EncodedCommand" with the system's Base64 decoder.
target_link_libraries(lumvale_fake_powershell PRIVATE crypt32)
lumvale_windows_tests(lumvale_tool_win32_tests
    SOURCES ${PROJECT_SOURCE_DIR}/tests/app/tool/win32/process_runner_test.cpp
            ${PROJECT_SOURCE_DIR}/tests/app/tool/win32/encoded_power_shell_test.cpp
    LIBRARIES lumvale_tool_win32)
add_dependencies(lumvale_tool_win32_tests lumvale_fake_powershell)
include(${CMAKE_CURRENT_LIST_DIR}/windows_p2p.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/windows_update.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/windows_speed_test.cmake)
