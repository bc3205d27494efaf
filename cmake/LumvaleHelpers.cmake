# Warnings and sanitizers shared by every target of the project.
function(lumvale_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

if(LUMVALE_SANITIZE)
    # Without asan-globals: GCC gives every global a red zone, the undefined-behaviour
    # checks' own descriptors included, which made the test program's data 900 MB
    # that every test process registered, poisoned and scanned for leaks at start
    # and exit (seconds per process). Heap and stack checks stay.
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
                        --param=asan-globals=0)
    add_link_options(-fsanitize=address,undefined)
endif()

# A target `target` that signs INPUT (made by INPUT_TARGET) in every way a signer
# check must tell apart, with a throw-away CA, into FOLDER: unsigned, tampered,
# other_publisher, untrusted_ca, NAME, NAME_capitals and NAME_holdings (each with
# EXTENSION, INPUT's own) for PUBLISHER, and the CA's test_root.pem.
function(lumvale_signing_fixtures target)
    cmake_parse_arguments(ARG "" "INPUT;INPUT_TARGET;EXTENSION;FOLDER;PUBLISHER;NAME" "" ${ARGN})
    set(outputs unsigned tampered other_publisher untrusted_ca ${ARG_NAME} ${ARG_NAME}_capitals ${ARG_NAME}_holdings)
    list(TRANSFORM outputs PREPEND ${ARG_FOLDER}/)
    list(TRANSFORM outputs APPEND ${ARG_EXTENSION})
    set(script ${PROJECT_SOURCE_DIR}/tests/support/make_signing_fixtures.sh)
    add_custom_command(
        OUTPUT ${outputs} ${ARG_FOLDER}/test_root.pem
        COMMAND ${script} ${ARG_INPUT} ${ARG_FOLDER} ${ARG_PUBLISHER} ${ARG_NAME}
        DEPENDS ${ARG_INPUT_TARGET} ${ARG_INPUT} ${script}
        COMMENT "Signing the ${ARG_NAME} test fixtures"
        VERBATIM)
    add_custom_target(${target} DEPENDS ${outputs})
endfunction()
