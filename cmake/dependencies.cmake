# Third-party packages, all from Debian 12 (scripts/setup.sh installs them). GoogleTest and
# Google Benchmark are looked for by the tests and the benchmarks, so that a build without
# them (the `local` preset) needs neither installed.
set(CMAKE_AUTOMOC ON)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Qml Quick QuickControls2 Svg HttpServer Test QuickTest)
# Qt's test library hands every test object its own source and build folders
# (for QFINDTESTDATA and QTEST_MAIN, which the tests do not use: they find their
# files through tests/support/source_paths.h): left out, so that the compiler
# cache serves the test objects in every checkout.
get_target_property(lumvale_qt_test_definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
list(FILTER lumvale_qt_test_definitions EXCLUDE REGEX "^QT_TESTCASE_")
set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${lumvale_qt_test_definitions}")
# qmlcachegen through a wrapper that makes its output the same in every run and
# checkout (cmake/stable_qmlcachegen.sh.in), so that the compiler cache serves
# the compiled QML files too. Set on each QML module before it is added.
get_target_property(LUMVALE_QMLCACHEGEN Qt6::qmlcachegen LOCATION)
configure_file(${CMAKE_CURRENT_LIST_DIR}/stable_qmlcachegen.sh.in ${CMAKE_BINARY_DIR}/stable_qmlcachegen.sh
    @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(LUMVALE_STABLE_QMLCACHEGEN ${CMAKE_BINARY_DIR}/stable_qmlcachegen.sh)
find_package(QCoro6 0.8 REQUIRED COMPONENTS Core Network)
find_package(nlohmann_json 3 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ZXing CONFIG REQUIRED)

# http-parser (libhttp-parser-dev) reads the HTTP client's replies; Debian ships
# neither a CMake package nor a pkg-config file for it.
find_path(HTTP_PARSER_INCLUDE_DIR http_parser.h REQUIRED)
find_library(HTTP_PARSER_LIBRARY http_parser REQUIRED)
add_library(HttpParser::HttpParser UNKNOWN IMPORTED)
set_target_properties(HttpParser::HttpParser PROPERTIES
    IMPORTED_LOCATION ${HTTP_PARSER_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${HTTP_PARSER_INCLUDE_DIR}
)
