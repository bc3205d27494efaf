# Windows-only deliverables and the tests of the Win32 layers, run under Wine.
# Entry points are wmain/wWinMain (-municode), added after the compiler checks.
add_link_options(-municode)
add_subdirectory(service_setup)
include(${CMAKE_CURRENT_LIST_DIR}/windows_utils.cmake)
