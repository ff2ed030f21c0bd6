# Cross build for 32-bit Windows with Debian's mingw-w64 toolchain
# (g++-mingw-w64-i686-posix: the POSIX thread model, so std::thread works).
#
#   cmake --preset windows    (or -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake)
#
# Test programs run under Wine through tools/wine-run.sh, with a Wine prefix
# of their own inside the build tree (<build>/wineprefix).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(JOTWELL_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
