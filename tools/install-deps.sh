#!/bin/sh
# Installs, from Debian's packages, what the build and the test suite need
# beyond a stock C++ machine. Safe to run again: apt-get skips what is there.
# (The log store test runs a ClickHouse server of its own on free ports; the
# one the package may start as a system service is not used. acl and
# libcap2-bin give the security tests setfacl and setcap; lnav reads the
# text logs with the format file we install; libre2-dev is jotwell-log's
# --grep engine, linear in time and stack whatever the text. chromium, with
# playwright-core and speedscope from npm, installed into tests/browser
# from its package-lock.json, runs the browser tests. ccache is for
# developers who keep several build trees: configure with
# -DCMAKE_CXX_COMPILER_LAUNCHER=ccache to share compiled objects.)
#
#   tools/install-deps.sh          Linux build, tests, generator, fuzzing, formatting,
#                                    the benchmarks' peers (spdlog, glog, log4cxx, Boost.Log)
#   tools/install-deps.sh --windows  also the mingw-w64 toolchain and Wine, 32- or
#                                    64-bit as tools/test-windows.sh will use them
#   tools/install-deps.sh --demo     only what the library, jotwell-log and the demo
#                                    need to build (tools/demo.sh): no test tools,
#                                    benchmark peers, ClickHouse or browser
set -eu

want_windows=0
want_demo=0
for arg in "$@"; do
    case "$arg" in
        --windows) want_windows=1 ;;
        --demo) want_demo=1 ;;
        *) echo "usage: $0 [--windows | --demo]" >&2; exit 2 ;;
    esac
done
if [ "$want_demo" -eq 1 ] && [ "$want_windows" -eq 1 ]; then
    echo "usage: $0 [--windows | --demo]" >&2
    exit 2
fi

SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi

packages="cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev
googletest libbenchmark-dev bison flex libxml2-utils pkg-config
python3 python3-babel python3-icu libxml2-dev nlohmann-json3-dev libspdlog-dev strace valgrind
clang-format libgoogle-glog-dev liblog4cxx-dev libboost-log-dev clickhouse-server clickhouse-client
acl libcap2-bin chromium nodejs lnav libre2-dev ccache"
if [ "$want_demo" -eq 1 ]; then
    packages="cmake ninja-build g++ bison flex pkg-config libxml2-dev nlohmann-json3-dev libre2-dev"
fi

missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" \
        || missing="$missing $p"
done

# npm: Debian's, unless the machine's nodejs brings its own.
if [ "$want_demo" -eq 0 ]; then
    command -v npm >/dev/null 2>&1 || missing="$missing npm"
fi

if [ "$want_windows" -eq 1 ]; then
    # The i686 compiler always: the 32-bit build is compiled either way. Then
    # 32-bit Wine (wine32:i386) where this host runs i386 programs, else the
    # x86-64 compiler and 64-bit Wine. JOTWELL_WINDOWS_ARCH=32 or 64 chooses
    # instead of tools/probe-i386.sh, as for tools/test-windows.sh.
    windows_arch=${JOTWELL_WINDOWS_ARCH:-auto}
    if [ "$windows_arch" = auto ]; then
        windows_arch=64
        "$(dirname "$0")/probe-i386.sh" >/dev/null && windows_arch=32
    fi
    windows_packages="g++-mingw-w64-i686-posix wine"
    case "$windows_arch" in
        32) windows_packages="$windows_packages wine32:i386"
            if ! dpkg --print-foreign-architectures | grep -qx i386; then
                $SUDO dpkg --add-architecture i386
                missing="$missing __update__"
            fi ;;
        64) windows_packages="$windows_packages g++-mingw-w64-x86-64-posix wine64" ;;
        *) echo "$0: JOTWELL_WINDOWS_ARCH must be auto, 32 or 64, not $windows_arch" >&2; exit 2 ;;
    esac
    for p in $windows_packages; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" \
            || missing="$missing $p"
    done
fi

missing=$(echo "$missing" | sed 's/__update__//g')
if [ -n "$(echo "$missing" | tr -d ' ')" ]; then
    echo "installing:$missing"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-remove $missing
fi

# The browser tests' npm packages, as tests/browser/package-lock.json pins
# them, unless that lock file was installed already.
browser="$(dirname "$0")/../tests/browser"
if [ "$want_demo" -eq 0 ] && ! cmp -s "$browser/package-lock.json" "$browser/node_modules/.installed-lock.json"; then
    echo "installing the browser tests' npm packages"
    (cd "$browser" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error &&
        cp package-lock.json node_modules/.installed-lock.json)
fi
