#!/bin/sh
# Instructions per off statement: runs bench_off_statements under callgrind
# with N and 2N statements and divides the difference of the two totals by
# N, so that the start, the stop and the first statement cancel out.
#
#   bench/callgrind_off.sh [program] [N]
# program defaults to build/default/bench/bench_off_statements, N to 100000.
set -eu
program=${1:-build/default/bench/bench_off_statements}
n=${2:-100000}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

total() {
    valgrind --tool=callgrind --callgrind-out-file="$out/$1.out" "$program" "$1" >/dev/null 2>&1
    callgrind_annotate "$out/$1.out" | sed -n 's/^ *\([0-9,]*\) .*PROGRAM TOTALS.*/\1/p' | tr -d ,
}

one=$(total "$n")
two=$(total $((2 * n)))
echo "instructions: $one for $n statements, $two for $((2 * n))"
awk -v a="$one" -v b="$two" -v n="$n" 'BEGIN { printf "per off statement: %.1f instructions\n", (b - a) / n }'
