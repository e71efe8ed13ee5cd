# Cross build for 32-bit Windows with Debian's g++-mingw-w64-i686-posix:
#   cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain/mingw-w64-i686.cmake
set(GOMONETS_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
