#!/bin/sh
# Builds the library and runs the demo: an order service instrumented with
# Jotwell, in an empty folder of its own (build/demo/demo-run). Then
# shows the log files it wrote and their first records. Installs and
# builds only what that needs (the "demo" preset: no tests, benchmarks or
# locale package).
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh --demo
cmake --preset demo >/dev/null
cmake --build --preset demo --target jotwell_demo
reader=""
if cmake --build --preset demo --target jotwell-log >/dev/null 2>&1; then
    reader=$PWD/build/demo/programs/jotwell-log/jotwell-log
fi
run=build/demo/demo-run
rm -rf "$run"
mkdir -p "$run"
cd "$run"
VX_TRACE_NAME=orders ../examples/jotwell_demo logs "$@"

echo
echo "Log files in $PWD/logs:"
ls -1 logs
for f in logs/*_trace.log; do
    echo
    echo "== $f"
    echo "   time and record number | level | severity | exception | pid | tid | { Open, } Close |"
    echo "   major tick | minor tick | major depth | (minor depth) | root | root id | (caller) |"
    echo "   (caller id) | callee | callee id | user | architect | developer | (consultant) | message"
    echo "   (columns in brackets are left out by the display mask of orders_trace.ini)"
    head -n 40 "$f"
done
for f in logs/*_trace.xml; do
    echo
    echo "== $f (XML, the first records)"
    head -n 60 "$f"
done

if [ -n "$reader" ]; then
    echo
    echo "== what the operators' reader makes of them (jotwell-log)"
    echo "\$ jotwell-log --check logs/*"
    "$reader" --check logs/* || true
    echo "\$ jotwell-log --format jsonl --root orders --severity W,E logs/*_trace.log"
    "$reader" --format jsonl --root orders --severity W,E logs/*_trace.log
    echo "\$ jotwell-log --summary logs/*"
    "$reader" --summary logs/*
    "$reader" --format trace logs/* > orders-timeline.json
    echo "the timeline for Perfetto UI: $PWD/orders-timeline.json"
    "$reader" --format speedscope logs/* > orders.speedscope.json
    echo "the timeline for speedscope: $PWD/orders.speedscope.json"
    "$reader" --format html logs/* > orders.html
    echo "the run as a web page: $PWD/orders.html"
fi
