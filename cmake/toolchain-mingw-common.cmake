# What the two mingw-w64 toolchain files share; each sets
# CMAKE_SYSTEM_PROCESSOR and JOTWELL_MINGW_TRIPLE first, then includes this.
set(CMAKE_SYSTEM_NAME Windows)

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

# Every module loads the one shared C++ runtime (libstdc++-6.dll, libgcc_s
# (dw2 on i686, seh on x86-64), libwinpthread-1.dll): with a static runtime
# in each module, an exception thrown in Jotwell.dll could not unwind
# through the program's frames. tools/wine-run.sh reads the program's PE
# header and puts the matching runtime's folders on Wine's PATH.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    get_filename_component(_jotwell_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${_jotwell_root}/tools/wine-run.sh"
        CACHE FILEPATH "Runs the Windows test programs under Wine")
endif()
