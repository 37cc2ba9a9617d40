# Cross build for Windows with MinGW-w64: the plain C++ parts and their tests,
# which run under Wine through CMAKE_CROSSCOMPILING_EMULATOR, and the program
# itself against Qt for MinGW.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-compilers.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
# Self-contained executables: Wine then needs none of MinGW's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
