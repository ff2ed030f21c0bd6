#!/bin/sh
# Builds and runs every test: the suite, the suite again under
# AddressSanitizer with UndefinedBehaviorSanitizer, and the threaded tests
# under ThreadSanitizer, after checking that every source is formatted;
# every build treats warnings as errors. Stops at the first failing stage.
set -eu
cd "$(dirname "$0")/.."
began=$(date +%s)
tools/install-deps.sh

# The Windows stage's toolchain and Wine are downloaded and unpacked while
# the stages before it compile; that stage installs whatever this missed.
windows_deps_log=$(mktemp)
trap 'rm -f "$windows_deps_log"' EXIT
tools/install-deps.sh --windows >"$windows_deps_log" 2>&1 &
windows_deps=$!

jobs=$(nproc 2>/dev/null || echo 2)
stage() { printf '\n===== %s (%d s in) =====\n' "$1" $(( $(date +%s) - began )); }

stage "format: every C/C++ source in the house style (tools/format.sh --check)"
tools/format.sh --check

# A test that cannot run on this host (the log store test without a
# ClickHouse server) exits with status 77 after printing "SKIPPED: " and its
# reason; CTest counts it as skipped, and the last line names it with the
# stages below, so that a skip never reads as a pass.
skipped=""
for preset in default asan tsan; do
    stage "$preset: build"
    # The default build compiles the benchmarks too, so that they keep
    # building; they are run by hand (the "bench" preset).
    bench=OFF
    [ "$preset" != default ] || bench=ON
    cmake --preset "$preset" -DJOTWELL_WERROR=ON -DJOTWELL_BUILD_BENCH=$bench >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    stage "$preset: test"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --preset "$preset" -j "$jobs"
    tests_skipped=$(awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 }
        /^SKIPPED: / { sub(/^SKIPPED: /, ""); printf "%s%s (%s)", sep, name, $0; sep = "; " }' \
        "build/$preset/Testing/Temporary/LastTest.log")
    if [ -n "$tests_skipped" ]; then
        skipped="$skipped${skipped:+; }$preset tests: $tests_skipped"
    fi
done

# Further stages, each a script of its own: the bounded fuzzing run and the
# Windows build under Wine. A stage that cannot run on this host exits with
# status 77 after writing its reason to JOTWELL_STAGE_NOTE; the last line
# names it too.
note=$(mktemp)
trap 'rm -f "$note" "$windows_deps_log"' EXIT
for extra in tools/test-fuzz.sh tools/test-windows.sh; do
    if [ -x "$extra" ]; then
        stage "$extra"
        if [ "$extra" = tools/test-windows.sh ]; then
            wait "$windows_deps" || echo "installing the Windows toolchain beforehand failed; the stage tries again"
            cat "$windows_deps_log"
        fi
        : >"$note"
        rc=0
        JOTWELL_STAGE_NOTE=$note "$extra" || rc=$?
        if [ "$rc" -eq 77 ]; then
            skipped="$skipped${skipped:+; }$extra ($(cat "$note"))"
        elif [ "$rc" -ne 0 ]; then
            exit "$rc"
        fi
    fi
done

if [ -n "$skipped" ]; then
    stage "the stages that ran passed; SKIPPED: $skipped"
else
    stage "all stages passed"
fi
