# The compiler cache serves every checkout of the tree on this machine. The
# presets launch the compiler through ccache; here ccache is told the checkout's
# root as its base folder (paths inside the checkout enter the key relative to
# it) and not to hash the working folder, and every object is compiled with the
# checkout's root mapped away, so that what an object holds (file names of
# assertions, debug line tables) is the same in every checkout: a key that
# leaves the folder out then still names everything that changes the object.
# The dev, windows and fuzz builds together take about 1.1 GB of the cache
# (compressed, measured); the size keeps several versions of the tree, so that
# branches and a CI clone beside the checkout do not push each other out.
set(LUMVALE_CCACHE_SIZE "8G" CACHE STRING "Size of the compiler cache")

foreach(lang C CXX)
    if(CMAKE_${lang}_COMPILER_LAUNCHER STREQUAL "ccache")
        set(CMAKE_${lang}_COMPILER_LAUNCHER
            ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=true
            CCACHE_MAXSIZE=${LUMVALE_CCACHE_SIZE} ccache)
    endif()
endforeach()
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
# The resource compiler writes each file's modification time into what it
# generates, and a fresh clone's files are all new: every tool that the build
# runs gets one fixed time instead, so that the resources compile to the same
# text in every checkout. Nothing reads the times of the built-in resources.
set_property(GLOBAL PROPERTY RULE_LAUNCH_CUSTOM "${CMAKE_COMMAND} -E env QT_RCC_SOURCE_DATE_OVERRIDE=1")
