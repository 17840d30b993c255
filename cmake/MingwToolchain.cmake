# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (the posix thread
# model, for std::thread and std::mutex):
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/MingwToolchain.cmake ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(LYR_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${LYR_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LYR_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${LYR_MINGW_TRIPLE}-windres)

# Libraries and headers from the mingw tree only; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${LYR_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
