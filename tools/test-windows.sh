#!/bin/sh
# The Windows stage of the test command. What it does depends on what the
# host can run, and its first line says which it chose:
#
#   32-bit  the host runs i386 programs (tools/probe-i386.sh): the 32-bit
#           Windows DLLs and test programs (preset "windows"), the whole
#           suite under 32-bit Wine;
#   64-bit  it does not, but it is an x86-64 host: the 32-bit libraries are
#           still compiled, since their record layout checks hold only where
#           pointers are 4 bytes, and the whole suite is built and run as
#           x86-64 programs under wine64 (preset "windows64");
#   skipped neither can run here: the reason is printed and the script exits
#           with status 77, which tools/test-all.sh reports on its last line.
#
# JOTWELL_WINDOWS_ARCH=32 or 64 takes that path instead of asking the probe
# (auto, the default, asks). Each build tree keeps its own Wine prefix,
# <build>/wineprefix: 32-bit in build/windows, win64 in build/windows64.
set -eu
cd "$(dirname "$0")/.."
start=$(date +%s)
mode=""
result=failed
elapsed() { echo "Windows stage${mode:+ ($mode)}: $result, $(( $(date +%s) - start )) s"; }
trap elapsed EXIT
trap 'exit 130' INT TERM
jobs=$(nproc 2>/dev/null || echo 2)

skip() {
    echo "Windows stage: skipped: $1"
    [ -z "${JOTWELL_STAGE_NOTE:-}" ] || printf '%s\n' "$1" >"$JOTWELL_STAGE_NOTE"
    result=skipped
    exit 77
}

arch=${JOTWELL_WINDOWS_ARCH:-auto}
case "$arch" in
    auto)
        probe=$(tools/probe-i386.sh) && arch=32 || arch=64
        why=$probe
        if [ "$arch" = 64 ] && [ "$(uname -m)" != x86_64 ]; then
            skip "$probe, and this $(uname -m) host cannot run x86-64 Windows programs either"
        fi ;;
    32|64) why="JOTWELL_WINDOWS_ARCH=$arch" ;;
    *) echo "$0: JOTWELL_WINDOWS_ARCH must be auto, 32 or 64, not $arch" >&2; exit 2 ;;
esac
mode=$arch-bit
if [ "$arch" = 32 ]; then
    echo "Windows stage: 32-bit, the suite as i686 programs under 32-bit Wine; chosen because $why"
else
    echo "Windows stage: 64-bit, the i686 libraries compiled for their layout checks and the suite as x86-64 programs under wine64; chosen because $why"
fi

JOTWELL_WINDOWS_ARCH=$arch tools/install-deps.sh --windows

if [ "$arch" = 32 ]; then
    preset=windows build=build/windows wine=wine winearch=win32
else
    wine=/usr/lib/wine/wine64
    version=$("$wine" --version 2>&1) || skip "wine64 does not run on this host: $version"
    preset=windows64 build=build/windows64 winearch=win64
    # Only the libraries of the i686 build: its test programs could not run
    # here. glossa and glossapack hold the locale records' 32-bit layout
    # checks; Jotwell.dll is the other 32-bit deliverable.
    cmake --preset windows -DJOTWELL_WERROR=ON >/dev/null
    cmake --build --preset windows -j "$jobs" --target jotwell glossa glossapack
fi

cmake --preset "$preset" -DJOTWELL_WERROR=ON >/dev/null
cmake --build --preset "$preset" -j "$jobs"

export WINEPREFIX="$PWD/$build/wineprefix" WINEARCH=$winearch WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "creating the Wine prefix $WINEPREFIX"
    "$wine" wineboot --init >/dev/null 2>&1
    wineserver -w
fi
# One Wine server, with Wine's services already up, for the whole run
# instead of a start for each test program; stopped however the run ends.
trap 'wineserver -k 2>/dev/null || true; elapsed' EXIT
wineserver -p
"$wine" cmd /c exit >/dev/null 2>&1 </dev/null

ctest --preset "$preset" -j "$jobs"
result=passed
