# Cross-compiles the Qt-free Windows sources with the posix-thread mingw-w64
# toolchain (the default thread model has no std::thread).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Debian's Wine comes without its preloader, which reserves the address ranges Wine needs
# before anything else is mapped: a Wine process then finds them free only where the
# kernel's random placement left them so, and about one start in 6000 died in its loader
# (exit 1; its starter told "internal error", 1359). Every Wine process the build and
# the tests start (and what those start in turn) runs with the one fixed layout instead,
# which the ranges fit.
set(CMAKE_CROSSCOMPILING_EMULATOR setarch x86_64 --addr-no-randomize -- wine)
