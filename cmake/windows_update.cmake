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

# The self-update's held installer, Authenticode check and start (Qt-free), and
# their tests under Wine with the installer stand-in signed as on Linux.
include(${PROJECT_SOURCE_DIR}/app/update/update_settings.cmake)
add_library(lumvale_update_installer_win32 STATIC
    ${PROJECT_SOURCE_DIR}/app/update/held_installer.cpp
    ${PROJECT_SOURCE_DIR}/app/update/win32/held_installer.cpp
    ${PROJECT_SOURCE_DIR}/app/update/win32/authenticode_check.cpp
    ${PROJECT_SOURCE_DIR}/app/update/win32/installer_launcher.cpp
)
lumvale_target_defaults(lumvale_update_installer_win32)
target_compile_definitions(lumvale_update_installer_win32 PUBLIC _WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE)
target_link_libraries(lumvale_update_installer_win32 PUBLIC wintrust crypt32 bcrypt shell32 advapi32)

add_executable(lumvale_installer_standin ${PROJECT_SOURCE_DIR}/standins/installer/main.cpp)
lumvale_target_defaults(lumvale_installer_standin)
set(installer_fixtures_dir ${CMAKE_BINARY_DIR}/tests/app/update/installer_fixtures)
lumvale_signing_fixtures(lumvale_installer_fixtures EXTENSION .exe
    INPUT $<TARGET_FILE:lumvale_installer_standin> INPUT_TARGET lumvale_installer_standin
    FOLDER ${installer_fixtures_dir} PUBLISHER "${LUMVALE_UPDATE_PUBLISHER}" NAME publisher)

lumvale_windows_tests(lumvale_update_win32_tests
    SOURCES ${PROJECT_SOURCE_DIR}/tests/app/update/win32/installer_trust_test.cpp
    LIBRARIES lumvale_update_installer_win32)
target_compile_definitions(lumvale_update_win32_tests PRIVATE
    LUMVALE_INSTALLER_FIXTURES="${installer_fixtures_dir}"
    LUMVALE_UPDATE_PUBLISHER="${LUMVALE_UPDATE_PUBLISHER}")
add_dependencies(lumvale_update_win32_tests lumvale_installer_fixtures)
