# What the self-update's tests use: the installer stand-in built for Windows with
# mingw-w64 and signed in every way the signature check must tell apart (with a
# throw-away CA, at build time), and the same stand-in built for Linux for the
# detached launch.
find_program(LUMVALE_MINGW_CXX x86_64-w64-mingw32-g++-posix REQUIRED)
set(installer_source ${PROJECT_SOURCE_DIR}/standins/installer/main.cpp)
set(installer_fixtures_dir ${CMAKE_CURRENT_BINARY_DIR}/installer_fixtures)
set(installer_standin_exe ${CMAKE_CURRENT_BINARY_DIR}/installer_standin.exe)
add_custom_command(
    OUTPUT ${installer_standin_exe}
    COMMAND ${LUMVALE_MINGW_CXX} -static -O1 -o ${installer_standin_exe} ${installer_source}
    DEPENDS ${installer_source}
    COMMENT "Building the installer stand-in for Windows"
    VERBATIM)
lumvale_signing_fixtures(lumvale_installer_fixtures EXTENSION .exe
    INPUT ${installer_standin_exe} FOLDER ${installer_fixtures_dir}
    PUBLISHER "${LUMVALE_UPDATE_PUBLISHER}" NAME publisher)

add_executable(lumvale_installer_standin ${installer_source})
lumvale_target_defaults(lumvale_installer_standin)

add_dependencies(lumvale_tests lumvale_installer_fixtures lumvale_installer_standin)
target_compile_definitions(lumvale_test_support PRIVATE
    LUMVALE_INSTALLER_FIXTURES="${installer_fixtures_dir}"
    LUMVALE_INSTALLER_STANDIN="$<TARGET_FILE:lumvale_installer_standin>")
