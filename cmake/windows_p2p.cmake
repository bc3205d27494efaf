# The Windows owner lookup of engine streams (Qt-free) and its test, run under Wine.
add_library(lumvale_p2p_win32 STATIC ${PROJECT_SOURCE_DIR}/app/awg/p2p/grpc/win32/windows_stream_owner_lookup.cpp)
lumvale_target_defaults(lumvale_p2p_win32)
target_include_directories(lumvale_p2p_win32 PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lumvale_p2p_win32 PUBLIC iphlpapi ws2_32 advapi32)
lumvale_windows_tests(lumvale_p2p_win32_tests
    SOURCES ${PROJECT_SOURCE_DIR}/tests/app/awg/p2p/grpc/win32/windows_stream_owner_lookup_test.cpp
    LIBRARIES lumvale_p2p_win32)
