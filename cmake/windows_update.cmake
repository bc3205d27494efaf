# The running executable's build number, read from its version resource (Qt-free),
# and its tests under Wine: one program carries a version resource, one does not.
enable_language(RC)
add_library(lumvale_update_win32 STATIC
    ${PROJECT_SOURCE_DIR}/app/update/win32/executable_version.cpp
    ${PROJECT_SOURCE_DIR}/app/update/package_build_number_win.cpp
)
lumvale_target_defaults(lumvale_update_win32)
target_compile_definitions(lumvale_update_win32 PUBLIC _WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE)
target_link_libraries(lumvale_update_win32 PUBLIC version)

set(update_build_number_test ${PROJECT_SOURCE_DIR}/tests/app/update/win32/build_number_wine_main.cpp)
add_executable(update_build_number_wine_test ${update_build_number_test}
    ${PROJECT_SOURCE_DIR}/tests/app/update/win32/build_number_test.rc)
target_link_libraries(update_build_number_wine_test PRIVATE lumvale_update_win32)
add_test(NAME UpdateBuildNumberFromVersionResource COMMAND update_build_number_wine_test 4321)

add_executable(update_build_number_without_resource_wine_test ${update_build_number_test})
target_link_libraries(update_build_number_without_resource_wine_test PRIVATE lumvale_update_win32)
add_test(NAME UpdateBuildNumberWithoutVersionResource COMMAND update_build_number_without_resource_wine_test none)
