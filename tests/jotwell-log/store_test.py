#!/usr/bin/python3
"""Loads the demo's records into a real ClickHouse server and checks that
the operator queries give the numbers jotwell-log --summary gives; loads a
shop's records (a service that routes steps to two devices per thread) in
two runs of the reader, and checks that they form one span tree whose ids
are the same in both runs.

  store_test.py --reader PROGRAM --demo PROGRAM --shop PROGRAM --sql DIR --work DIR

CLICKHOUSE_SERVER and CLICKHOUSE_CLIENT in the environment choose other
programs than clickhouse-server and clickhouse-client on the path.

The server runs on 127.0.0.1 on free ports, with its configuration and
data under WORK; it is stopped by its process id, and killed if it has not
stopped, whatever happens. Where the server cannot run here (not installed,
not allowed to start), the test prints "SKIPPED: " and the reason and exits
with status 77.
"""
import argparse
import ctypes
import glob
import math
import os
import shutil
import signal
import socket
import subprocess
import sys
import time

SKIP = 77
START_DEADLINE_S = 60  # a loaded machine; the wait ends when the server answers


def skip(reason):
    print("SKIPPED: " + reason)
    sys.exit(SKIP)


def fail(text):
    print("FAILED: " + text)
    sys.exit(1)


def die_with_parent():
    # Runs in the server's process before it starts: if this script is
    # killed outright (SIGKILL, which no handler sees), the kernel ends
    # the server too.
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def free_ports(n):
    socks = []
    try:
        for _ in range(n):
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.bind(("127.0.0.1", 0))
            socks.append(s)
        return [s.getsockname()[1] for s in socks]
    finally:
        for s in socks:
            s.close()


CONFIG = """<?xml version="1.0"?>
<yandex>
    <logger>
        <level>warning</level>
        <log>{work}/server.log</log>
        <errorlog>{work}/server.err.log</errorlog>
        <console>0</console>
    </logger>
    <listen_host>127.0.0.1</listen_host>
    <tcp_port>{tcp}</tcp_port>
    <http_port>{http}</http_port>
    <interserver_http_port>{interserver}</interserver_http_port>
    <path>{work}/data/</path>
    <tmp_path>{work}/tmp/</tmp_path>
    <user_files_path>{work}/user_files/</user_files_path>
    <format_schema_path>{work}/format_schemas/</format_schema_path>
    <mark_cache_size>5368709</mark_cache_size>
    <users_config>users.xml</users_config>
    <default_profile>default</default_profile>
    <default_database>default</default_database>
    <timezone>UTC</timezone>
</yandex>
"""

USERS = """<?xml version="1.0"?>
<yandex>
    <profiles><default></default></profiles>
    <users>
        <default>
            <password></password>
            <networks><ip>127.0.0.1</ip></networks>
            <profile>default</profile>
            <quota>default</quota>
        </default>
    </users>
    <quotas><default></default></quotas>
</yandex>
"""


class Server:
    """A clickhouse-server of the test's own; stop() always ends it."""

    def __init__(self, work):
        self.work = work
        self.proc = None
        self.port = None

    def start(self, binary):
        tcp, http, interserver = free_ports(3)
        self.port = tcp
        with open(os.path.join(self.work, "config.xml"), "w") as f:
            f.write(CONFIG.format(work=self.work, tcp=tcp, http=http, interserver=interserver))
        with open(os.path.join(self.work, "users.xml"), "w") as f:
            f.write(USERS)
        out = open(os.path.join(self.work, "server.out"), "w")
        self.proc = subprocess.Popen(
            [binary, "--config-file=" + os.path.join(self.work, "config.xml")],
            cwd=self.work, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
            preexec_fn=die_with_parent)

    def why_not_running(self):
        text = ""
        for name in ("server.out", "server.err.log"):
            path = os.path.join(self.work, name)
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    text += f.read()
        lines = [l for l in text.splitlines() if l.strip()]
        return lines[-1] if lines else "no message"

    def wait_ready(self, client):
        """Waits until the server answers a query, or has ended."""
        deadline = time.monotonic() + START_DEADLINE_S
        while True:
            if self.proc.poll() is not None:
                return False
            r = subprocess.run([client, "--port", str(self.port), "--query", "SELECT 1"],
                               capture_output=True, text=True)
            if r.returncode == 0 and r.stdout.strip() == "1":
                return True
            if time.monotonic() > deadline:
                fail("clickhouse-server did not answer in %d s: %s" % (START_DEADLINE_S, self.why_not_running()))
            # Give the starting server the processor between two attempts.
            time.sleep(0.05)

    def stop(self):
        if self.proc is None or self.proc.poll() is not None:
            return
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def run(cmd, **kw):
    r = subprocess.run(cmd, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        fail("%s exited with %d:\n%s%s" % (" ".join(cmd), r.returncode, r.stdout, r.stderr))
    return r.stdout


def queries(path):
    """The statements of an SQL file, comments left out."""
    text = "\n".join(l for l in open(path).read().splitlines() if not l.lstrip().startswith("--"))
    return [q.strip() for q in text.split(";") if q.strip()]


def tsv(text):
    return [line.split("\t") for line in text.splitlines()]


def parse_summary(text):
    """jotwell-log --summary: the record count, the roots table and the
    scopes table, as {name: numbers}."""
    lines = text.splitlines()
    records = int(lines[0].split(": ")[1])
    sections = {}
    current = None
    for line in lines[1:]:
        if not line.startswith("  "):
            current = line.rstrip(":")
            sections[current] = []
        else:
            sections[current].append(line[2:])
    roots = {}
    for row in sections["roots with warnings or errors"][1:]:
        name, w, e, a = row.rsplit(None, 3)
        roots[name.strip()] = (int(w), int(e), int(a))
    scopes = []
    for row in sections["scopes, slowest first (seconds)"][1:]:
        name, count, p50, p95, p99, top = row.rsplit(None, 5)
        scopes.append((name.strip(), int(count), float(p50), float(p95), float(p99), float(top)))
    return records, roots, scopes


def columns(path):
    """The column names of the CREATE TABLE in an SQL file, in order."""
    text = "\n".join(l for l in open(path).read().splitlines() if not l.lstrip().startswith("--"))
    body = text[text.index("(") + 1:text.index("ENGINE")]
    return [line.split()[0] for line in body.splitlines() if line.strip() and line.strip() != ")"]


def load(ch, reader, logs, table="jotwell_records"):
    """The README's pipeline: the records of logs into table."""
    proc = subprocess.Popen([reader, "--format", "jsonl", "--all-fields"] + logs,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    insert = subprocess.run(ch + ["--query", "INSERT INTO %s FORMAT JSONEachRow" % table],
                            stdin=proc.stdout, capture_output=True, text=True)
    proc.stdout.close()
    err = proc.stderr.read().decode(errors="replace")
    if proc.wait() != 0 or insert.returncode != 0:
        fail("loading: jotwell-log %d %s; clickhouse-client %d %s" %
             (proc.returncode, err, insert.returncode, insert.stderr))


def one(ch, query):
    return run(ch + ["--query", query]).strip()


def check_span_tree(ch, reader, sql, logs):
    """The shop's records in a database of their own: one span tree across
    its services, ids that a second run of the reader (on its later files
    only, as a follow started again) gives the same scopes, what each scope
    is, and record numbers with one meaning per column."""
    run(ch + ["--query", "CREATE DATABASE shop"])
    shop = ch + ["--database", "shop"]
    with open(sql) as f:
        run(shop + ["--multiquery"], input=f.read())
    load(shop, reader, logs)
    opens = "(SELECT span_id FROM jotwell_records WHERE scope = 'open')"
    # Every parent is a scope of the table, and a step routed to a device
    # has its caller's scope for its parent.
    lost = one(shop, "SELECT count() FROM jotwell_records WHERE parent_span_id != 0 AND parent_span_id NOT IN " + opens)
    tops = one(shop, "SELECT count() FROM jotwell_records WHERE scope_kind = 'step' AND parent_span_id = 0")
    if lost != "0" or tops != "0":
        fail("span tree: %s records with a parent not stored, %s steps at the top" % (lost, tops))
    routed = one(shop, "SELECT count() FROM jotwell_records AS c WHERE scope = 'open' AND scope_kind = 'step' AND "
                 "service NOT LIKE '%shop' AND parent_span_id IN (SELECT span_id FROM jotwell_records "
                 "WHERE scope = 'open' AND service LIKE '%shop')")
    if routed == "0":
        fail("no device step has a step of the shop for its parent")
    kinds = set(run(shop + ["--query", "SELECT DISTINCT scope_kind FROM jotwell_records WHERE scope != ''"]).split())
    if kinds != {"root", "step", "architect", "developer", "call"}:
        fail("scope kinds %s" % sorted(kinds))
    # rank is the whole record number only, rank_mod100 its last two digits.
    wrong = one(shop, "SELECT count() FROM jotwell_records WHERE (rank != 0 AND rank % 100 != rank_mod100) "
                "OR rank_mod100 < -1 OR rank_mod100 > 99")
    whole = one(shop, "SELECT countIf(rank != 0), countIf(rank = 0 AND rank_mod100 >= 0) FROM jotwell_records").split()
    if wrong != "0" or "0" in whole:
        fail("rank: %s rows disagree with rank_mod100; whole and two-digit numbers %s" % (wrong, whole))

    # A second run on the later files of each series: its scopes have the
    # ids the first gave them, and no id names two scopes.
    first = {}
    for path in sorted(logs):
        # A series' files differ only in the process and time ending their names.
        first.setdefault(os.path.basename(path).rsplit("_", 9)[0], path)
    later = [path for path in logs if path not in first.values()]
    before = int(one(shop, "SELECT count() FROM jotwell_records WHERE scope = 'open'"))
    load(shop, reader, later)
    after = int(one(shop, "SELECT uniqExact(span_id) FROM jotwell_records WHERE scope = 'open'"))
    shared = one(shop, "SELECT count() FROM (SELECT span_id FROM jotwell_records WHERE scope = 'open' "
                 "GROUP BY span_id HAVING count() = 2)")
    clash = one(shop, "SELECT count() FROM (SELECT span_id FROM jotwell_records WHERE scope != '' GROUP BY span_id "
                "HAVING uniqExact(service, pid, tid) > 1 OR uniqExact(scope_name) > 1)")
    if after != before or shared == "0" or clash != "0":
        fail("span ids over two runs: %d scopes, then %d ids; %s loaded twice; %s ids name two scopes" %
             (before, after, shared, clash))
    return before


def same_seconds(a, b):
    # The summary prints microseconds; the store gives the doubles back.
    return math.isclose(a, b, abs_tol=0.5e-6)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--reader", required=True)
    ap.add_argument("--demo", required=True)
    ap.add_argument("--shop", required=True)
    ap.add_argument("--sql", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    for name in ("reader", "demo", "shop", "sql"):
        setattr(args, name, os.path.abspath(getattr(args, name)))

    # CLICKHOUSE_SERVER and CLICKHOUSE_CLIENT name other programs than
    # Debian's (sbin is not on every user's path).
    server_binary = shutil.which(os.environ.get("CLICKHOUSE_SERVER", "clickhouse-server"),
                                 path=os.environ.get("PATH", "") + os.pathsep + "/usr/sbin")
    client = shutil.which(os.environ.get("CLICKHOUSE_CLIENT", "clickhouse-client"))
    if not server_binary or not client:
        skip("clickhouse-server and clickhouse-client are not installed (tools/install-deps.sh installs them)")

    # The table for current servers has the columns of the one 18.16 loads,
    # in the same order: the same lines load into either.
    records_sql = os.path.join(args.sql, "jotwell_records.sql")
    if columns(records_sql) != columns(os.path.join(args.sql, "jotwell_records_current.sql")):
        fail("the two tables' columns differ: %s, %s" %
             (columns(records_sql), columns(os.path.join(args.sql, "jotwell_records_current.sql"))))

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "demo"))

    # The demo's logs: a text log of the order service, an XML log of the
    # payment service's worker thread.
    env = dict(os.environ, VX_TRACE_NAME="orders")
    run([args.demo, "logs"], cwd=os.path.join(work, "demo"), env=env)
    logs = sorted(glob.glob(os.path.join(work, "demo", "logs", "*")))
    if len(logs) < 2:
        fail("the demo wrote %d log files" % len(logs))
    run([args.shop, os.path.join(work, "shop")], env=dict(os.environ, VX_TRACE_NAME="shop"))
    shop_logs = sorted(glob.glob(os.path.join(work, "shop", "*_trace.*")))

    server = Server(work)
    # Ended whatever happens: a failed check, an exception, CTest's timeout.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        server.start(server_binary)
        if not server.wait_ready(client):
            skip("clickhouse-server could not start here: " + server.why_not_running())
        ch = [client, "--port", str(server.port)]

        with open(records_sql) as f:
            run(ch + ["--multiquery"], input=f.read())
        load(ch, args.reader, logs)

        records, roots, scopes = parse_summary(run([args.reader, "--summary"] + logs))
        stored = int(run(ch + ["--query", "SELECT count() FROM jotwell_records"]).strip())
        if stored != records:
            fail("%d rows stored, %d records summed up" % (stored, records))

        # Every row has its place in the reader's order, once.
        places = run(ch + ["--query", "SELECT min(seq), max(seq), uniqExact(seq) FROM jotwell_records"]).split()
        if places != [str(1), str(records), str(records)]:
            fail("seq: min, max and distinct %s for %d records" % (places, records))

        by_root, slowest, per_scope = queries(os.path.join(args.sql, "jotwell_queries.sql"))

        rows = tsv(run(ch + ["--query", by_root]))
        got = {r[0] + "#" + r[1]: (int(r[2]), int(r[3]), int(r[4])) for r in rows}
        if got != roots or not roots:
            fail("warnings and errors per root: store %s, summary %s" % (got, roots))

        # Longest first: the first row of each name is its slowest scope.
        rows = tsv(run(ch + ["--query", slowest]))
        top = {s[0]: s[5] for s in scopes}
        if not rows or not same_seconds(float(rows[0][4]), scopes[0][5]):
            fail("slowest scope: store %s, summary %s" % (rows[:1], scopes[:1]))
        seen = set()
        for r in rows:
            if r[0] not in seen:
                seen.add(r[0])
                if r[0] not in top or not same_seconds(float(r[4]), top[r[0]]):
                    fail("slowest %s: store %s, summary %s" % (r[0], r[4], top.get(r[0])))

        rows = tsv(run(ch + ["--query", per_scope]))
        got = [(r[0], int(r[1])) + tuple(float(x) for x in r[2:6]) for r in rows]
        if len(got) != len(scopes) or not scopes:
            fail("scope names: store %s, summary %s" % (got, scopes))
        for g, s in zip(got, scopes):
            if g[:2] != s[:2] or not all(same_seconds(a, b) for a, b in zip(g[2:], s[2:])):
                fail("per scope: store %s, summary %s" % (g, s))
        shop_scopes = check_span_tree(ch, args.reader, records_sql, shop_logs)
        server.stop()
        shutil.rmtree(os.path.join(work, "data"), ignore_errors=True)  # kept when a check fails
        print("ok: %d records, %d roots with warnings or errors, %d scope names; the shop's %d scopes in one tree" %
              (records, len(roots), len(scopes), shop_scopes))
    finally:
        server.stop()


if __name__ == "__main__":
    main()
