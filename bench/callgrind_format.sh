#!/bin/sh
# Instructions per formatted message, ours (Portable::format_text) and the
# C library's: runs bench_format's count mode under callgrind with N and 2N
# messages and divides the difference of the two totals by N, so that the
# start and the stop cancel out. One line per message of bench_format.
#
#   bench/callgrind_format.sh [program] [N]
# program defaults to build/bench/bench/bench_format, N to 20000.
set -eu
program=${1:-build/bench/bench/bench_format}
n=${2:-20000}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# total FORMATTER MESSAGE COUNT
total() {
    valgrind --tool=callgrind --callgrind-out-file="$out/run.out" "$program" count "$1" "$2" "$3" >/dev/null 2>&1
    callgrind_annotate "$out/run.out" | sed -n 's/^ *\([0-9,]*\) .*PROGRAM TOTALS.*/\1/p' | tr -d ,
}

for message in 0 1 2 3 4; do
    line="message $message:"
    for formatter in ours libc; do
        one=$(total $formatter $message "$n")
        two=$(total $formatter $message $((2 * n)))
        line="$line $(awk -v a="$one" -v b="$two" -v n="$n" -v f="$formatter" 'BEGIN { printf "%s %.0f", f, (b - a) / n }')"
    done
    echo "$line instructions"
done
