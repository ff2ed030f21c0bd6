#!/bin/sh
# Builds and runs every test: the suite, the suite again under
# AddressSanitizer with UndefinedBehaviorSanitizer, and the threaded tests
# under ThreadSanitizer, after checking that every source is formatted;
# every build treats warnings as errors. Stops at the first failing stage.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
stage() { printf '\n===== %s =====\n' "$1"; }

stage "format: every C/C++ source in the house style (tools/format.sh --check)"
tools/format.sh --check

for preset in default asan tsan; do
    stage "$preset: build"
    cmake --preset "$preset" -DJOTWELL_WERROR=ON >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    stage "$preset: test"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --preset "$preset" -j "$jobs"
done

# Further stages, each a script of its own: the bounded fuzzing run and the
# Windows build under Wine. A stage that cannot run on this host exits with
# status 77 after writing its reason to JOTWELL_STAGE_NOTE; the last line
# names it, so that a skip never reads as a pass.
skipped=""
note=$(mktemp)
trap 'rm -f "$note"' EXIT
for extra in tools/test-fuzz.sh tools/test-windows.sh; do
    if [ -x "$extra" ]; then
        stage "$extra"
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
