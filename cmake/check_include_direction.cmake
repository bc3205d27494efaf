# Fails when a file of an application area includes a header of a later area
# (see app/layers.cmake), naming each such include, however it is spelled: from the
# project's root ("app/..." or <app/...>) or relative to the including file
# ("../network/..."). Run by ctest as
#   cmake -DSOURCE_DIR=<project> -P cmake/check_include_direction.cmake
include(${SOURCE_DIR}/app/layers.cmake)

set(rank 0)
foreach(area IN LISTS LUMVALE_APP_AREAS)
    set(rank_${area} ${rank})
    math(EXPR rank "${rank} + 1")
endforeach()

# Sets `out` to the path, relative to app/, of the file that `spelling` (what stands between
# the quotes or angle brackets of an include in app/`file`) names, or "" when that file is not
# under app/. As the compiler looks: a quoted include first beside the including file, then
# from the project's root, the one include folder of the application's libraries; an angle
# bracket one from the root only. A path under app/ counts even when the file is missing.
function(lumvale_included_app_file file spelling quoted out)
    string(REPLACE "\\" "/" spelling "${spelling}")
    set(app_root "${SOURCE_DIR}/app")
    cmake_path(SET resolved NORMALIZE "${SOURCE_DIR}/${spelling}")
    if(quoted)
        cmake_path(GET file PARENT_PATH folder)
        cmake_path(SET beside NORMALIZE "${app_root}/${folder}/${spelling}")
        if(EXISTS "${beside}")
            set(resolved "${beside}")
        endif()
    endif()
    cmake_path(IS_PREFIX app_root "${resolved}" NORMALIZE under_app)
    if(NOT under_app)
        set(${out} "" PARENT_SCOPE)
        return()
    endif()
    cmake_path(RELATIVE_PATH resolved BASE_DIRECTORY "${app_root}" OUTPUT_VARIABLE header)
    set(${out} "${header}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}/app ${SOURCE_DIR}/app/*.h ${SOURCE_DIR}/app/*.cpp)
set(violations 0)
set(include_line "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
foreach(file IN LISTS files)
    lumvale_app_area("${file}" from)
    if(from STREQUAL "")
        continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/app/${file} includes REGEX "${include_line}")
    foreach(line IN LISTS includes)
        string(REGEX MATCH "${include_line}" ignored "${line}")
        set(quoted OFF)
        if(CMAKE_MATCH_1 STREQUAL "\"")
            set(quoted ON)
        endif()
        lumvale_included_app_file("${file}" "${CMAKE_MATCH_2}" ${quoted} header)
        if(header STREQUAL "")
            continue()
        endif()
        lumvale_app_area("${header}" to)
        if(to STREQUAL "" OR rank_${to} LESS_EQUAL rank_${from})
            continue()
        endif()
        message(SEND_ERROR "upward include: app/${file} (${from}) includes app/${header} (${to})")
        math(EXPR violations "${violations} + 1")
    endforeach()
endforeach()
if(violations GREATER 0)
    message(FATAL_ERROR "${violations} include(s) against the order ${LUMVALE_APP_AREAS}")
endif()
