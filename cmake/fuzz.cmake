# libFuzzer targets, built with clang. Each target names the application
# sources it exercises in fuzz/targets.cmake:
#   lumvale_fuzz_target(log_sanitizer_fuzz app/utils/logan/logan_file_sanitizer.cpp ...)
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz build needs clang (use the 'fuzz' preset)")
endif()
set(CMAKE_AUTOMOC ON)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Network)
find_package(nlohmann_json 3 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
# Line tables only: a finding's stack trace keeps its files and lines.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -gline-tables-only -O1)
add_link_options(-fsanitize=address,undefined)
add_subdirectory(base)
# The sanitizer settings every target starts with (see the file).
add_library(lumvale_fuzz_sanitizer_defaults OBJECT ${PROJECT_SOURCE_DIR}/fuzz/sanitizer_defaults.cpp)

function(lumvale_fuzz_target name)
    list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/)
    add_executable(${name} ${PROJECT_SOURCE_DIR}/fuzz/${name}.cpp ${ARGN})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE lumvale_fuzz_sanitizer_defaults lumvale_base Qt6::Core Qt6::Network nlohmann_json::nlohmann_json OpenSSL::Crypto)
endfunction()

include(${PROJECT_SOURCE_DIR}/fuzz/targets.cmake OPTIONAL)
