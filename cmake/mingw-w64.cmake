# The Windows build, cross-compiled on Debian with MinGW-w64 (packages
# g++-mingw-w64-x86-64-posix and, to run what it builds, wine):
#   cmake --preset windows && cmake --build --preset windows && ctest --preset windows
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KORVANE_MINGW_TRIPLET x86_64-w64-mingw32)
# The posix threading model: the frame writer's std::thread needs it.
set(CMAKE_C_COMPILER ${KORVANE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVANE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVANE_MINGW_TRIPLET}-windres)

# Libraries and packages for Windows only, never the build machine's own.
set(CMAKE_FIND_ROOT_PATH /usr/${KORVANE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static, so that a program needs no DLL beyond Windows' own. No program has
# a wmain (korvane-send takes its UTF-8 arguments from the wide command line
# through the platform seam), so none needs -municode.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# What the build runs (make_font for the font, the tests) runs under wine, in
# a prefix whose COM ports lead nowhere.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-emulator.sh)
