#!/usr/bin/python3
"""Checks jotwell-log's outputs the way a script of an operator reads them.

  check_outputs.py jsonl FILE RECORDS THREADS
      every line is one JSON object, RECORDS in all; the record numbers
      shown rise by one from record to record (rank where the log shows
      the whole number, rank_mod100 its last two digits); THREADS threads
      each open and close their scopes in order, with the minor depth of a
      Close equal to that of its Open (a call's Close may say something
      else than its Open); an Open and its Close share a span id and its
      parent's, every record between them on the thread carries it, and
      every Close has its elapsed seconds.
  check_outputs.py tree FILE
      the JSON Lines of several services: per thread, across its services,
      each Open's parent is the thread's innermost scope then open, of any
      service; its Close is that of the thread's innermost scope and
      carries its span id, parent and kind (where the log tells one); a
      record of another kind carries the innermost scope of its own
      service. Span ids are not given twice.
  check_outputs.py trace FILE THREADS PAIRS [JSONL]
      the file is one JSON document in the Trace Event Format: known phases,
      numeric ts (and dur) in microseconds, integer pid and tid; per thread
      the duration events nest, each ending strictly before the one around
      it; every thread with events is named by an M
      event; PAIRS duration events in all, named without a scope's id. With
      JSONL, the records of the same inputs as JSON Lines: each duration
      event starts and ends within 1 ms of its Open and Close records
      (matched per thread and service), unless it says it was cut.

Prints what it found wrong and exits 1, or prints "ok" and exits 0.
"""
import datetime
import json
import sys
from collections import defaultdict


def fail(text):
    print(text)
    sys.exit(1)


def check_jsonl(path, records, threads):
    ranks = []
    stacks = defaultdict(list)
    keys_seen = set()
    spans_seen = set()
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            try:
                r = json.loads(line)
            except json.JSONDecodeError as e:
                fail(f"line {number}: {e}")
            keys_seen.update(r)
            for key in ("time", "epoch_ms", "level", "pid", "tid", "message"):
                if key not in r:
                    fail(f"line {number}: no {key}")
            if not r["time"].endswith("Z") or len(r["time"]) != 24:
                fail(f"line {number}: time {r['time']}")
            ranks.append((r.get("rank"), r.get("rank_mod100")))
            stack = stacks[r["tid"]]
            around = stack[-1]["span_id"] if stack else 0
            if r.get("scope") == "open":
                if r.get("span_id", 0) in spans_seen or r.get("parent_span_id") != around:
                    fail(f"line {number}: Open with span {r.get('span_id')} in {r.get('parent_span_id')}, "
                         f"expected a new one in {around}")
                spans_seen.add(r["span_id"])
                stack.append(r)
            elif r.get("scope") == "close":
                if not stack:
                    fail(f"line {number}: Close without Open")
                opened = stack.pop()
                if opened["minor_depth"] != r["minor_depth"]:
                    fail(f"line {number}: Close at depth {r['minor_depth']}, Open at {opened['minor_depth']}")
                if (r.get("span_id"), r.get("parent_span_id")) != (opened["span_id"], opened["parent_span_id"]):
                    fail(f"line {number}: Close of span {r.get('span_id')}, Open of {opened['span_id']}")
                if not isinstance(r.get("elapsed_s"), (int, float)):
                    fail(f"line {number}: Close without its elapsed time")
            elif r.get("span_id", 0) != around:
                fail(f"line {number}: record in span {r.get('span_id', 0)}, expected {around}")
    if len(ranks) != records:
        fail(f"{len(ranks)} records, expected {records}")
    for number, (rank, digits) in enumerate(ranks, 1):
        if (rank is not None and rank != number) or (digits is not None and digits != number % 100):
            fail(f"line {number}: record number {rank}, last two digits {digits}")
    if len(stacks) != threads:
        fail(f"{len(stacks)} threads, expected {threads}")
    if any(stacks.values()):
        fail("scopes left open")
    for key in ("rank", "file", "line", "scope", "minor_depth", "root", "user", "exception", "span_id"):
        if key not in keys_seen:
            fail(f"no record has {key}")


def check_tree(path):
    threads = defaultdict(list)  # (pid, tid): the Opens in progress, innermost last
    spans_seen = set()
    kinds = {"root", "step", "architect", "developer", "actor", "call"}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            r = json.loads(line)
            stack = threads[(r["pid"], r["tid"])]
            scope = r.get("scope")
            if scope == "open":
                around = stack[-1]["span_id"] if stack else 0
                if r.get("span_id", 0) in spans_seen or r.get("parent_span_id") != around:
                    fail(f"line {number}: Open with span {r.get('span_id')} in {r.get('parent_span_id')}, "
                         f"expected a new one in {around}")
                if r.get("scope_kind", "step") not in kinds:
                    fail(f"line {number}: Open of kind {r.get('scope_kind')}")
                spans_seen.add(r["span_id"])
                stack.append(r)
            elif scope == "close":
                if not stack or stack[-1]["service"] != r["service"]:
                    fail(f"line {number}: Close of {r['service']} without its Open innermost")
                opened = stack.pop()
                for key in ("span_id", "parent_span_id", "scope_kind", "scope_name"):
                    if r.get(key) != opened.get(key):
                        fail(f"line {number}: Close with {key} {r.get(key)}, its Open {opened.get(key)}")
            else:
                own = [o for o in stack if o["service"] == r["service"]]
                if r.get("span_id", 0) != (own[-1]["span_id"] if own else 0):
                    fail(f"line {number}: record in span {r.get('span_id', 0)}")
    if not spans_seen:
        fail("no scopes")
    if any(threads.values()):
        fail("scopes left open")


def micros(iso):
    """Microseconds since the epoch of a JSON Lines time."""
    date, clock = iso[:10], iso[11:23]
    days = (datetime.date.fromisoformat(date) - datetime.date(1970, 1, 1)).days
    h, m, rest = clock.split(":")
    return ((days * 24 + int(h)) * 60 + int(m)) * 60_000_000 + round(float(rest) * 1_000_000)


def scope_spans(jsonl):
    """Per (tid, service), the (open, close) times of the scopes, in open order."""
    stacks = defaultdict(list)
    spans = defaultdict(list)
    with open(jsonl, encoding="utf-8") as f:
        for line in f:
            r = json.loads(line)
            key = (r["tid"], r.get("service"))
            if r.get("scope") == "open":
                spans[key].append([micros(r["time"]), None])
                stacks[key].append(spans[key][-1])
            elif r.get("scope") == "close" and stacks[key]:
                stacks[key].pop()[1] = micros(r["time"])
    return spans


def check_trace(path, threads, pairs, jsonl=None):
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    events = doc["traceEvents"]
    for e in events:
        if e.get("ph") not in ("X", "i", "M"):
            fail(f"unexpected phase {e.get('ph')}")
        if not isinstance(e.get("pid"), int) or not isinstance(e.get("tid"), int):
            fail(f"pid and tid not integers: {e}")
        if e["ph"] != "M" and not isinstance(e.get("ts"), (int, float)):
            fail(f"no numeric ts: {e}")
        if e["ph"] == "X" and (not isinstance(e.get("dur"), (int, float)) or e["dur"] < 0):
            fail(f"no duration: {e}")
        if e["ph"] == "X" and "#" in e["name"]:
            fail(f"scope named with its id: {e['name']}")
    named = {(e["pid"], e["tid"]) for e in events if e["ph"] == "M" and e["name"] == "thread_name"}
    spans = defaultdict(list)
    instants = defaultdict(list)
    for e in events:
        key = (e.get("pid"), e.get("tid"))
        if e["ph"] == "X":
            # In whole nanoseconds: the document's microseconds carry three
            # decimals, and a sum of two of them as floating point may land
            # a rounding step past the end of the span around it.
            start = round(e["ts"] * 1000)
            spans[key].append((start, start + round(e["dur"] * 1000), e["name"]))
        elif e["ph"] == "i":
            instants[key].append(e["ts"])
    used = set(spans) | set(instants)
    if not used <= named:
        fail(f"threads without a name: {used - named}")
    if len(used) != threads:
        fail(f"{len(used)} threads, expected {threads}")
    total = sum(len(s) for s in spans.values())
    if total != pairs:
        fail(f"{total} duration events, expected {pairs}")
    for key, s in spans.items():
        # Sorted by start, longer first: each span must end within the
        # innermost span still open when it starts.
        s.sort(key=lambda x: (x[0], -x[1]))
        open_spans = []
        for start, end, name in s:
            while open_spans and open_spans[-1][1] <= start:
                open_spans.pop()
            if open_spans and end >= open_spans[-1][1]:
                fail(f"{key}: '{name}' [{start}, {end}] does not end inside '{open_spans[-1][2]}'")
            open_spans.append((start, end, name))
    if jsonl is None:
        return
    origin = micros(doc["otherData"]["origin"])
    drawn = defaultdict(list)
    for e in events:
        if e["ph"] == "X":
            drawn[(e["tid"], e["args"].get("service"))].append(e)
    expected = scope_spans(jsonl)
    for key, records in expected.items():
        got = sorted(drawn.get(key, []), key=lambda e: e["ts"])
        if len(got) != len(records):
            fail(f"{key}: {len(got)} duration events for {len(records)} scopes")
        for (opened, closed), e in zip(records, got):
            start = origin + e["ts"]
            if abs(start - opened) > 1000:
                fail(f"{key}: '{e['name']}' starts at {start}, its Open at {opened}")
            if closed is not None and "cut" not in e["args"] and abs(start + e["dur"] - closed) > 1000:
                fail(f"{key}: '{e['name']}' ends at {start + e['dur']}, its Close at {closed}")


def main():
    kind = sys.argv[1]
    if kind == "jsonl":
        check_jsonl(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif kind == "tree":
        check_tree(sys.argv[2])
    elif kind == "trace":
        check_trace(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5] if len(sys.argv) > 5 else None)
    else:
        fail(f"unknown check {kind}")
    print("ok")


main()
