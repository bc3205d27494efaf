# Feeds the include check (cmake/check_include_direction.cmake) a small tree under the
# project's real area order, one include at a time: each spelling of an include of a later
# area must fail the check naming the file it reaches, and each spelling of an include of an
# earlier area must pass. Run by ctest as
#   cmake -DSOURCE_DIR=<project> -DWORK_DIR=<scratch folder> -P tests/cmake/check_include_direction_test.cmake
include("${CMAKE_CURRENT_LIST_DIR}/scratch_folder.cmake")
new_scratch_folder(tree include_direction_tree)
file(COPY "${SOURCE_DIR}/app/layers.cmake" DESTINATION "${tree}/app")
file(WRITE "${tree}/app/network/session/later.h" "#pragma once\n")
file(WRITE "${tree}/app/utils/earlier.h" "#pragma once\n")

set(failures 0)
# Writes `line` into `file` (relative to app/), the tree's only source, and runs the check:
# it must fail naming `named` when `named` is given, and pass otherwise.
function(expect_check file line named)
    file(REMOVE_RECURSE "${tree}/app/pages")
    file(REMOVE "${tree}/app/utils/from.cpp" "${tree}/app/network/session/from.cpp")
    file(WRITE "${tree}/app/${file}" "// a source\n${line}\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${SOURCE_DIR}/cmake/check_include_direction.cmake
                    RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE output)
    string(REGEX REPLACE "[ \n]+" " " output "${output}")
    if(named STREQUAL "")
        if(NOT rc EQUAL 0)
            message(SEND_ERROR "app/${file} with [${line}] should pass: ${output}")
            math(EXPR failures "${failures} + 1")
        endif()
    elseif(rc EQUAL 0 OR NOT output MATCHES "upward include: app/${file} \\(base\\) includes ${named} \\(session\\)")
        message(SEND_ERROR "app/${file} with [${line}] should fail naming ${named}: ${output}")
        math(EXPR failures "${failures} + 1")
    endif()
    set(failures ${failures} PARENT_SCOPE)
endfunction()

set(later "app/network/session/later.h")
expect_check(utils/from.cpp "#include \"app/network/session/later.h\"" ${later})
expect_check(utils/from.cpp "#include <app/network/session/later.h>" ${later})
expect_check(utils/from.cpp "#include \"../network/session/later.h\"" ${later})
expect_check(utils/from.cpp "  #  include \"./../network/./session/later.h\"" ${later})
expect_check(utils/from.cpp "#include \"app/utils/../network//session/later.h\"" ${later})
expect_check(utils/from.cpp "#include <app/utils/../network/session/later.h>" ${later})
expect_check(utils/from.cpp "#include \"..\\\\network\\\\session\\\\later.h\"" ${later})
# An include of a header that is not there yet still names its area.
expect_check(utils/from.cpp "#include <app/network/session/missing.h>" "app/network/session/missing.h")

expect_check(network/session/from.cpp "#include \"app/utils/earlier.h\"" "")
expect_check(network/session/from.cpp "#include <app/utils/earlier.h>" "")
expect_check(network/session/from.cpp "#include \"../../utils/earlier.h\"" "")
expect_check(network/session/from.cpp "#include \"later.h\"" "")
# Includes that reach no file under app/ are not the check's.
expect_check(utils/from.cpp "#include <QString>" "")
expect_check(utils/from.cpp "#include \"base/json.h\"" "")

file(REMOVE_RECURSE "${tree}")
if(failures GREATER 0)
    message(FATAL_ERROR "${failures} spelling(s) misread by the include check")
endif()
