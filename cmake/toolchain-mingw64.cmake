# Cross build for 64-bit Windows with Debian's mingw-w64 toolchain
# (g++-mingw-w64-x86-64-posix: the POSIX thread model, so std::thread works).
# The system is a 32-bit one; this build exists for hosts that cannot run
# 32-bit programs, where the suite runs as x86-64 programs under wine64
# (tools/test-windows.sh chooses).
#
#   cmake --preset windows64    (or -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake)
#
# Test programs run under Wine through tools/wine-run.sh, with a 64-bit Wine
# prefix of their own inside the build tree (<build>/wineprefix).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(JOTWELL_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER ${JOTWELL_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER ${JOTWELL_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER ${JOTWELL_MINGW_TRIPLE}-windres)

# Headers, libraries and packages come from the mingw sysroot only, so the
# host's GoogleTest and Google Benchmark are never picked up.
set(CMAKE_FIND_ROOT_PATH /usr/${JOTWELL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every module loads the one shared C++ runtime (libstdc++-6.dll,
# libgcc_s_seh-1.dll, libwinpthread-1.dll), as in the 32-bit build: an
# exception must unwind from Jotwell.dll through the program's frames.
# tools/wine-run.sh reads the program's PE header and puts the matching
# runtime's folders on Wine's PATH.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    get_filename_component(_jotwell_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${_jotwell_root}/tools/wine-run.sh"
        CACHE FILEPATH "Runs the Windows test programs under Wine")
endif()
