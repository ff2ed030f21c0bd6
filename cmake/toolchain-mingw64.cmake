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
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(JOTWELL_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
