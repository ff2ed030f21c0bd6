#!/bin/sh
# Instructions per written text and XML record and per off statement, ours and
# spdlog's, counted by callgrind (user-space instructions: what the kernel
# does for write(2) is not in them). Each figure runs bench_callgrind with N
# and 2N statements and divides the difference of the two totals by N, so
# that the start, the stop and the first statement cancel out. Every
# record is flushed to its file before its statement returns. Use a
# Release build.
#
#   bench/callgrind.sh [program] [records N] [off statements N]
# program defaults to build/bench/bench/bench_callgrind, the N to 20000
# and 200000.
set -eu
program=${1:-build/bench/bench/bench_callgrind}
n_records=${2:-20000}
n_off=${3:-200000}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# total MODE N: the program's instruction total for N statements of MODE.
total() {
    mkdir "$out/$1-$2"
    valgrind --tool=callgrind --callgrind-out-file="$out/$1-$2.out" "$program" "$1" "$2" "$out/$1-$2" \
        >/dev/null 2>"$out/$1-$2.err" || { cat "$out/$1-$2.err" >&2; exit 1; }
    callgrind_annotate "$out/$1-$2.out" | sed -n 's/^ *\([0-9,]*\) .*PROGRAM TOTALS.*/\1/p' | tr -d ,
}

# per MODE N: instructions per statement of MODE.
per() {
    one=$(total "$1" "$2")
    two=$(total "$1" $((2 * $2)))
    awk -v a="$one" -v b="$two" -v n="$2" 'BEGIN { printf "%.1f", (b - a) / n }'
}

ours_text=$(per ours-text "$n_records")
ours_xml=$(per ours-xml "$n_records")
spdlog_text=$(per spdlog-text "$n_records")
ours_off=$(per ours-off "$n_off")
spdlog_off=$(per spdlog-off "$n_off")

printf '%-32s %10s %10s %16s\n' "instructions per" "Jotwell" "spdlog" "Jotwell/spdlog"
awk -v o="$ours_text" -v s="$spdlog_text" -v n="$n_records" \
    'BEGIN { printf "%-32s %10.1f %10.1f %16.2f\n", "text record (N=" n ")", o, s, o / s }'
awk -v x="$ours_xml" -v o="$ours_text" -v n="$n_records" \
    'BEGIN { printf "%-32s %10.1f %10s %16s   (%.2f x a text record)\n", "XML record (N=" n ")", x, "", "", x / o }'
awk -v o="$ours_off" -v s="$spdlog_off" -v n="$n_off" \
    'BEGIN { printf "%-32s %10.1f %10.1f %16.2f\n", "off statement (N=" n ")", o, s, o / s }'
