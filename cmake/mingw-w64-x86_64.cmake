# Cross-build for 64-bit Windows with MinGW-w64 (POSIX threads flavour); tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VEXMOOR_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VEXMOOR_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VEXMOOR_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VEXMOOR_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VEXMOOR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked in statically (libgcc, libstdc++, winpthread): the programs run under Wine
# without copying the toolchain's DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(VEXMOOR_WINE NAMES wine wine64)
if(VEXMOOR_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VEXMOOR_WINE})
endif()
