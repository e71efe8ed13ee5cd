# What the two mingw-w64 toolchain files share; they set GOMONETS_MINGW_ARCH first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${GOMONETS_MINGW_ARCH})
set(_triplet ${GOMONETS_MINGW_ARCH}-w64-mingw32)
# The posix thread model: std::thread and std::mutex, which the win32 model lacks.
set(CMAKE_C_COMPILER ${_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_triplet}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The runtime goes into each program, so that an .exe needs only the system's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Tests run under Wine; only the 64-bit one is installed (wine32 needs the i386 architecture).
if(GOMONETS_MINGW_ARCH STREQUAL "x86_64")
  find_program(GOMONETS_WINE NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
  if(GOMONETS_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${GOMONETS_WINE})
  endif()
endif()
