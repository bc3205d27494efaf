# Third-party packages, all from Debian 12 (scripts/setup.sh installs them).
set(CMAKE_AUTOMOC ON)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Qml Quick QuickControls2 Svg HttpServer Test QuickTest)
find_package(QCoro6 0.8 REQUIRED COMPONENTS Core Network)
find_package(nlohmann_json 3 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(GTest CONFIG REQUIRED)
find_package(benchmark REQUIRED)
