# The speed test's ICMP echo over the IP Helper API, tested under Wine.
add_library(lumvale_speed_test_win32 STATIC
    ${PROJECT_SOURCE_DIR}/app/pages/connection/speed_test/win32/icmp_echo_win32.cpp)
lumvale_target_defaults(lumvale_speed_test_win32)
target_include_directories(lumvale_speed_test_win32 PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(lumvale_speed_test_win32 PUBLIC _WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE)
target_link_libraries(lumvale_speed_test_win32 PUBLIC iphlpapi ws2_32)
lumvale_windows_tests(lumvale_speed_test_win32_tests
    SOURCES ${PROJECT_SOURCE_DIR}/tests/app/pages/connection/speed_test/win32/icmp_echo_test.cpp
    LIBRARIES lumvale_speed_test_win32)
