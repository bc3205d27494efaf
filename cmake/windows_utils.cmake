# The application's Windows-only utilities (Qt-free) and their test, run under Wine.
enable_testing()

add_library(lumvale_win_utils STATIC
    ${PROJECT_SOURCE_DIR}/app/utils/win32/windows_device_info.cpp
    ${PROJECT_SOURCE_DIR}/app/utils/desktop_info_platform_win.cpp
    ${PROJECT_SOURCE_DIR}/app/widgets/win32/camera_consent.cpp
    ${PROJECT_SOURCE_DIR}/app/widgets/win32/client_area_animation.cpp
    ${PROJECT_SOURCE_DIR}/app/theme/win32/apps_theme_setting.cpp
    ${PROJECT_SOURCE_DIR}/app/storage/backends/durable_file.cpp
    ${PROJECT_SOURCE_DIR}/app/storage/backends/durable_file_win.cpp
    ${PROJECT_SOURCE_DIR}/app/utils/ip_address.cpp
    ${PROJECT_SOURCE_DIR}/app/utils/inet_text_win.cpp
    ${PROJECT_SOURCE_DIR}/app/utils/logan/logan_file_system_win.cpp
    ${PROJECT_SOURCE_DIR}/app/utils/logan/logan_format_win.cpp
)
target_include_directories(lumvale_win_utils PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_options(lumvale_win_utils PRIVATE -Wall -Wextra -Wpedantic)
target_link_libraries(lumvale_win_utils PUBLIC ws2_32)

add_executable(windows_utils_wine_test ${PROJECT_SOURCE_DIR}/tests/app/utils/win32/windows_utils_wine_main.cpp)
target_link_libraries(windows_utils_wine_test PRIVATE lumvale_win_utils)
add_test(NAME WindowsUtils COMMAND windows_utils_wine_test)
