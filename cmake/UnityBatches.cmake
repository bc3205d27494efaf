# Compiles a target's C++ sources in batches: a batch is one object that
# includes its sources in turn, so the headers they share are read, and the
# templates they share instantiated and compiled, once per batch instead of once
# per source. Sources are batched in path order, neighbours together (they share
# the most), at most BATCH_SIZE a batch, and a batch never spans two folders of
# the first FOLDER_DEPTH levels below the tree's root.
#
# A batch includes its sources by their path from the tree's root, never by an
# absolute path, so that it is the same text in every checkout and the compiler
# cache serves it anywhere (CMake's own unity build writes absolute paths).
# The compiled QML files that qmlcachegen generates for the target's QML module
# are batched too, apart from its sources and by their path from the batch's own
# folder, for the same reason: each is mostly the QML engine's headers, and its
# names sit in a namespace of its own file's name, so they never clash.
# A source marked SKIP_UNITY_BUILD_INCLUSION stays an object of its own, and so
# does one with flags of its own (compile definitions or options, include
# folders): in a batch they would be lost, or reach its neighbours.
# The sources of one batch share one translation unit: their file-local names
# (anonymous namespaces, statics, using-directives) must not clash.
#
#   lumvale_unity_batches(<target> [BATCH_SIZE <n>] [FOLDER_DEPTH <n>])
#
# Off, every source is an object of its own: a check that each still compiles
# alone (includes what it uses).
option(LUMVALE_UNITY_BATCHES "Compile the batched targets' sources in batches" ON)

# Writes batches of `members` (include paths, in order) into `batch_dir`, as
# <name>_<n>.cpp, and appends their paths to the list `out_var`.
function(_lumvale_write_batches batch_dir name members batch_size folder_regex out_var)
    set(written "")
    set(batch "")
    set(batch_area "")
    set(index 0)
    # A sentinel closes the last batch.
    foreach(member IN LISTS members ITEMS "<end>")
        set(area "${member}")
        if(member MATCHES "${folder_regex}")
            set(area "${CMAKE_MATCH_0}")
        else()
            cmake_path(GET member PARENT_PATH area)
        endif()
        list(LENGTH batch count)
        if(count GREATER 0 AND (count EQUAL batch_size OR NOT area STREQUAL batch_area OR member STREQUAL "<end>"))
            set(content "// Generated: one object for these sources (cmake/UnityBatches.cmake).\n")
            foreach(included IN LISTS batch)
                string(APPEND content "#include \"${included}\"\n")
            endforeach()
            set(batch_file ${batch_dir}/${name}_${index}.cpp)
            file(CONFIGURE OUTPUT ${batch_file} CONTENT "${content}" @ONLY)
            list(APPEND written ${batch_file})
            math(EXPR index "${index} + 1")
            set(batch "")
        endif()
        list(APPEND batch "${member}")
        set(batch_area "${area}")
    endforeach()
    set(${out_var} ${${out_var}} ${written} PARENT_SCOPE)
endfunction()

function(lumvale_unity_batches target)
    if(NOT LUMVALE_UNITY_BATCHES)
        return()
    endif()
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "BATCH_SIZE;FOLDER_DEPTH" "")
    if(NOT ARG_BATCH_SIZE)
        set(ARG_BATCH_SIZE 8)
    endif()
    if(NOT ARG_FOLDER_DEPTH)
        set(ARG_FOLDER_DEPTH 3)
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(batch_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches)
    set(relatives "")
    set(compiled_qml "")
    set(compiled_qml_absolute "")
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.cpp$")
            continue()
        endif()
        set(alone OFF)
        foreach(property IN ITEMS SKIP_UNITY_BUILD_INCLUSION COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS
                                  INCLUDE_DIRECTORIES)
            get_source_file_property(value ${source} TARGET_DIRECTORY ${target} ${property})
            if(NOT value STREQUAL "NOTFOUND" AND NOT value STREQUAL "" AND NOT value STREQUAL "OFF")
                set(alone ON)
            endif()
        endforeach()
        if(alone)
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE absolute)
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${absolute}" NORMALIZE in_tree)
        cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${absolute}" NORMALIZE generated)
        if(generated AND absolute MATCHES "/\\.rcc/qmlcache/.+_(qml|js|mjs)\\.cpp$")
            cmake_path(RELATIVE_PATH absolute BASE_DIRECTORY ${batch_dir} OUTPUT_VARIABLE from_batch)
            list(APPEND compiled_qml ${from_batch})
            list(APPEND compiled_qml_absolute ${absolute})
            continue()
        endif()
        if(NOT in_tree OR generated)
            continue()
        endif()
        cmake_path(RELATIVE_PATH absolute BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
        list(APPEND relatives ${relative})
    endforeach()
    list(SORT relatives)
    list(SORT compiled_qml)

    set(folder_regex "^")
    foreach(level RANGE 1 ${ARG_FOLDER_DEPTH})
        string(APPEND folder_regex "[^/]+/")
    endforeach()
    set(batch_files "")
    _lumvale_write_batches(${batch_dir} batch "${relatives}" ${ARG_BATCH_SIZE} "${folder_regex}" batch_files)
    set(source_batches ${batch_files})
    # The compiled QML files are small beside the headers they share.
    _lumvale_write_batches(${batch_dir} qml_batch "${compiled_qml}" 16 "^.*/qmlcache/" batch_files)

    # Batches of an earlier run that this one no longer makes.
    file(GLOB stale ${batch_dir}/*batch_*.cpp)
    if(batch_files)
        list(REMOVE_ITEM stale ${batch_files})
    endif()
    if(stale)
        file(REMOVE ${stale})
    endif()

    list(TRANSFORM relatives PREPEND ${PROJECT_SOURCE_DIR}/)
    set_source_files_properties(${relatives} ${compiled_qml_absolute} TARGET_DIRECTORY ${target}
                                PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${batch_files})
    # GCC reads a batch's sources as headers, and warns of a header type with a
    # member of a file-local type (a coroutine frame over a lambda, say) because
    # several objects including that header would each define it differently. A
    # batch is the only object that includes its sources, so the warning's premise
    # does not hold there; each source compiled alone (the option off) still gets it.
    if(source_batches AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set_source_files_properties(${source_batches} TARGET_DIRECTORY ${target}
                                    PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
    endif()
endfunction()
