#!/bin/sh
# Builds the libFuzzer targets with clang in build/fuzz and runs each for a
# bounded time from its seed corpus in fuzz/corpus/TARGET, after replaying
# every saved regression input in fuzz/regressions/TARGET: the
# configuration language (config_parse), jotwell-log's text and XML
# readers with the outputs they feed (text_log, xml_log) and format_text
# against the C library (format_text). FUZZ_SECONDS (default 72) is the
# whole stage's budget: a sixth to format_text, of the rest half to the
# configuration language and a quarter to each reader. Fails on any crash, leak, timeout or broken
# invariant; the input that caused it is left in build/fuzz/run/artifacts.
#
# The run is repeatable: a fixed seed, a fresh working corpus made from the
# seeds each time, one process per target.
set -eu
cd "$(dirname "$0")/.."

build=build/fuzz
seconds=${FUZZ_SECONDS:-72}
jobs=${FUZZ_BUILD_JOBS:-2}
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all"

cmake -S . -B "$build" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link $sanitize -fno-omit-frame-pointer" \
    "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link $sanitize -fno-omit-frame-pointer" \
    "-DCMAKE_EXE_LINKER_FLAGS=$sanitize" \
    "-DCMAKE_SHARED_LINKER_FLAGS=$sanitize" \
    -DJOTWELL_FUZZ=ON -DJOTWELL_WERROR=ON -DJOTWELL_BUILD_TESTS=OFF -DJOTWELL_BUILD_BENCH=OFF \
    -DJOTWELL_BUILD_EXAMPLES=OFF -DJOTWELL_BUILD_GLOSSAPACK=OFF -DJOTWELL_INSTALL=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target config_parse_fuzzer text_log_fuzzer xml_log_fuzzer format_text_fuzzer

run=$build/run
rm -rf "$run"
mkdir -p "$run/artifacts"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# fuzz TARGET SECONDS [libFuzzer options]
fuzz() {
    target=$1
    time=$2
    shift 2
    fuzzer=$build/fuzz/${target}_fuzzer
    mkdir -p "$run/$target"
    # Every input that once broke the target must keep passing.
    if [ -d "fuzz/regressions/$target" ] && [ -n "$(ls "fuzz/regressions/$target" 2>/dev/null)" ]; then
        "$fuzzer" -runs=1 -timeout=10 -rss_limit_mb=2048 "fuzz/regressions/$target"/*
    fi
    "$fuzzer" "$run/$target" "fuzz/corpus/$target" \
        -seed=1 -max_total_time="$time" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$run/artifacts/$target-" -print_final_stats=1 "$@"
}

sixth=$((seconds / 6))
rest=$((seconds - sixth))
half=$((rest / 2))
quarter=$((rest / 4))
fuzz config_parse "$half" -max_len=4096 -dict=fuzz/config.dict
fuzz text_log "$quarter" -max_len=4096 -dict=fuzz/log.dict
fuzz xml_log "$((rest - half - quarter))" -max_len=4096 -dict=fuzz/log.dict
fuzz format_text "$sixth" -max_len=512
