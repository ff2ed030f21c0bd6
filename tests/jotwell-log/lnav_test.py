#!/usr/bin/python3
"""Reads the shop's text logs with lnav and the format file we install
(share/jotwell/lnav/jotwell.json), and checks that lnav finds every record
jotwell-log finds, in the same order, with the same time (shown in local
time), level, process, thread and message.

  lnav_test.py --reader PROGRAM --shop PROGRAM --format FILE --work DIR

LNAV in the environment chooses another program than lnav on the path.

lnav runs headless (-n), with its configuration under WORK. Where lnav
cannot run here (not installed, or it does not start), the test prints
"SKIPPED: " and the reason and exits with status 77.
"""
import argparse
import datetime
import json
import os
import re
import subprocess

from tool_checks import fail, fresh_work, run, shop_logs, skip, tool

# The severity column as lnav's levels; a plain record is "info".
LEVELS = {None: "info", "warning": "warning", "error": "error", "assertion": "critical"}

# Zones given as POSIX rules, so that no time zone data is needed: UTC and
# five and a half hours east of it (a half hour shows a shift by minutes).
ZONES = {"UTC0": datetime.timedelta(0), "JWT-5:30": datetime.timedelta(hours=5, minutes=30)}


def reader_records(reader, path):
    return [json.loads(line) for line in run([reader, "--format", "jsonl", path]).splitlines()]


def lnav_rows(lnav, env, logs):
    query = ("SELECT log_path, log_time, log_level, pid, tid, jotwell_level, log_body, log_text "
             "FROM jotwell_log ORDER BY log_line")
    out = run([lnav, "-n", "-c", ";" + query, "-c", ":write-json-to -"] + logs, env=env)
    rows = {}
    for row in json.loads(out) if out.strip() else []:
        if row["log_level"] == "unknown" and SOURCE_LINE.match(row["log_text"]):
            continue
        rows.setdefault(row["log_path"], []).append(row)
    return rows


def local_time(utc_iso, offset):
    t = datetime.datetime.strptime(utc_iso, "%Y-%m-%dT%H:%M:%S.%fZ") + offset
    return t.strftime("%Y-%m-%d %H:%M:%S.") + "%03d" % (t.microsecond // 1000)


# A record of a statement made with JOTWELL_HERE is preceded by its source
# line. lnav takes a line without a time for the end of the record before:
# at the top of a file, for a line of unknown level.
SOURCE_LINE = re.compile(r"^.+:[0-9]+: this is Jotwell message [0-9]+$")


# The level column's marks, XS to XL.
MARKS = {"XS": "<<", "S": "<=", "M": "==", "L": ">=", "XL": ">>"}


# The message as lnav shows a record's body: each line after the first
# with the tab the writer starts it with.
def body(message):
    return message.replace("\n", "\n\t")


# lnav's body of a record, without the next record's source line, which
# lnav takes for a line of this one.
def lnav_body(text):
    lines = text.split("\n")
    if len(lines) > 1 and SOURCE_LINE.match(lines[-1]):
        lines.pop()
    return "\n".join(lines)


def compare(path, records, rows, offset):
    if len(rows) != len(records):
        fail("%s: lnav read %d records, jotwell-log %d" % (path, len(rows), len(records)))
    for n, (rec, row) in enumerate(zip(records, rows)):
        want = {"log_time": local_time(rec["time"], offset), "log_level": LEVELS[rec.get("severity")],
                "pid": str(rec["pid"]), "tid": str(rec["tid"]), "jotwell_level": MARKS[rec["level"]],
                "message": body(rec["message"])}
        got = dict(row, pid=str(row["pid"]), tid=str(row["tid"]), message=lnav_body(row["log_body"]))
        for key, value in want.items():
            if got[key] != value:
                fail("%s, record %d (%s): lnav's %s is %r, jotwell-log's %r" %
                     (path, n + 1, rec["message"].split("\n")[0], key, got[key], value))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--reader", required=True)
    ap.add_argument("--shop", required=True)
    ap.add_argument("--format", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()

    lnav = tool("LNAV", "lnav")
    if not lnav:
        skip("lnav is not installed (tools/install-deps.sh installs it)")
    try:
        started = subprocess.run([lnav, "-V"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    except OSError as e:
        skip("lnav cannot run here: %s" % e)
    if started.returncode != 0:
        skip("lnav cannot run here: %s" % started.stdout.strip())

    work = fresh_work(args.work, "home")
    # lnav keeps its formats and state under HOME: the test's own.
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
    env["HOME"] = os.path.join(work, "home")
    run([lnav, "-i", os.path.abspath(args.format)], env=env)

    logs = shop_logs(args.shop, os.path.join(work, "shop"), "*_trace.log")
    if len(logs) < 2:
        fail("the shop wrote %d text logs" % len(logs))

    records = {path: reader_records(args.reader, path) for path in logs}
    # The shop writes every severity; a check that met only plain records
    # would not show that the levels are read.
    severities = {r.get("severity") for recs in records.values() for r in recs}
    if severities != set(LEVELS):
        fail("the shop's records have the severities %s" % sorted(map(str, severities)))

    for zone, offset in ZONES.items():
        rows = lnav_rows(lnav, dict(env, TZ=zone), logs)
        if set(rows) != set(logs):
            fail("TZ=%s: lnav read records from %s of %s" % (zone, sorted(rows), logs))
        for path in logs:
            compare(path, records[path], rows[path], offset)
    print("ok: %d records in %d files, read alike by lnav in %s" %
          (sum(map(len, records.values())), len(logs), ", ".join(ZONES)))


if __name__ == "__main__":
    main()
