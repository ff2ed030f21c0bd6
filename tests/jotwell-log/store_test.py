#!/usr/bin/python3
"""Loads the demo's records into a real ClickHouse server through the
pipeline of docs/jotwell-log.md (--format tsv) and checks that the rows are those of
--format jsonl --all-fields, and that the operator queries give the numbers
jotwell-log --summary gives; loads a shop's records (a service that routes
steps to two devices per thread) in two runs of the reader, and checks that
they form one span tree whose ids are the same in both runs; then loads the
demo's records into a Distributed table over two servers (the shipped
cluster) and checks that both shards hold rows and that the queries over
the Distributed table give the same numbers.

  store_test.py --reader PROGRAM --demo PROGRAM --shop PROGRAM --sql DIR --work DIR

CLICKHOUSE_SERVER and CLICKHOUSE_CLIENT in the environment choose other
programs than clickhouse-server and clickhouse-client on the path.

The servers run on 127.0.0.1 on free ports, with their configuration and
data under WORK; they are stopped by their process ids, and killed if they
have not stopped, whatever happens. Where a server cannot run here (not installed,
not allowed to start), the test prints "SKIPPED: " and the reason and exits
with status 77.
"""
import argparse
import ctypes
import glob
import json
import math
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time

from tool_checks import fail, fresh_work, run, shop_logs, skip, tool

START_DEADLINE_S = 60  # a loaded machine; the wait ends when the server answers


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
        self.port, self.http, self.interserver = free_ports(3)

    def start(self, binary, cluster):
        """cluster: the text of a config.d file of the server's."""
        os.makedirs(os.path.join(self.work, "config.d"))
        with open(os.path.join(self.work, "config.xml"), "w") as f:
            f.write(CONFIG.format(work=self.work, tcp=self.port, http=self.http, interserver=self.interserver))
        with open(os.path.join(self.work, "users.xml"), "w") as f:
            f.write(USERS)
        with open(os.path.join(self.work, "config.d", "jotwell_cluster.xml"), "w") as f:
            f.write(cluster)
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


# A text log record whose message holds every byte that TabSeparated and
# JSON escape, and bytes that are no UTF-8 (stored as ISO 8859-1).
ODD_LOG = (b"2009/06/15 14:03:27.481|==|E| | 4242|  77| |||||||||||||||tab\there back\\slash"
           b" cr\rnul\x00bell\x07 bs\x08 ff\x0c quote' \"dq\" \xe9t\xc3\xa9 \xff\n"
           b"second line\n" +
           # Processes of their own, whose rows the cluster spreads over both
           # shards whatever the demo's process id is.
           b"".join(b"2009/06/15 14:03:27.49%d|==| | | %d|  1| |||||||||||||||process %d\n" % (k, 100 + k, k)
                    for k in range(8)))
# Records of years a DateTime cannot hold, and one it can; their "at" and
# "day" as the store clamps them, in seconds and days since 1970-01-01 and
# as ClickHouse shows them (18.16 shows the types' zero as 0000-00-00).
FAR_LOG = b"".join(b"%s|==| | |    1|   1| |||||||||||||||far %d\n" % (stamp, k) for k, stamp in enumerate(
    [b"0000/01/01 00:00:00.000", b"1969/12/31 23:59:59.999", b"2009/06/15 14:03:27.481",
     b"2106/02/07 06:28:16.000", b"9999/12/31 23:59:59.999"]))
FAR_AT = [("0", "0"), ("0", "0"), ("1245074607", "14410"), ("4291747199", "49672"), ("4291747199", "49672")]
FAR_SHOWN = [("2009-06-15 14:03:27", "2009-06-15"), ("2105-12-31 23:59:59", "2105-12-31")]
# What the store holds of it.
ODD_MESSAGE = ("tab\there back\\slash cr\rnul\x00bell\x07 bs\x08 ff\x0c quote' \"dq\" \u00e9t\u00e9 \u00ff\n"
               "second line").encode()


def load_as(ch, reader, options, logs, table, fmt):
    """reader OPTIONS LOGS | clickhouse-client INSERT INTO table FORMAT fmt"""
    r = subprocess.Popen([reader] + options + logs, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    insert = subprocess.run(ch + ["--query", "INSERT INTO %s FORMAT %s" % (table, fmt)],
                            stdin=r.stdout, capture_output=True, text=True)
    r.stdout.close()
    err = r.stderr.read().decode(errors="replace")
    if r.wait() != 0 or insert.returncode != 0:
        fail("loading %s: jotwell-log %d %s; clickhouse-client %d %s" %
             (fmt, r.returncode, err, insert.returncode, insert.stderr))


def queries(path):
    """The statements of an SQL file, comments left out."""
    text = "\n".join(l for l in open(path).read().splitlines() if not l.lstrip().startswith("--"))
    return [q.strip() for q in text.split(";") if q.strip()]


def tsv(text):
    return [line.split("\t") for line in text.splitlines()]


def parse_summary(text):
    """jotwell-log --summary --format jsonl: the record count, how many
    roots had warnings or errors, the roots listed ([(root#id, (warnings,
    errors, assertions))], in order) and the scope rows ([(kind, service,
    scope, count, p50, p95, p99, max in ms, slowest root#id)], in order)."""
    records, root_count, roots, scopes = None, None, [], []
    for line in text.splitlines():
        row = json.loads(line)
        if row["summary"] == "records":
            records = row["records"]
        elif row["summary"] == "roots":
            root_count = row["roots"]
        elif row["summary"] == "root":
            roots.append((row["root"] + "#" + row["root_id"], (row["warnings"], row["errors"], row["assertions"])))
        elif row["summary"] == "scope":
            rooted = row["slowest_root"] or row["slowest_root_id"]
            scopes.append((row["kind"], row["service"], row["scope"], row["count"], row["p50_ms"], row["p95_ms"],
                           row["p99_ms"], row["max_ms"],
                           row["slowest_root"] + "#" + row["slowest_root_id"] if rooted else ""))
    if records is None or root_count is None:
        fail("the summary lacks its records or roots row:\n" + text)
    return records, root_count, roots, scopes


def columns(path):
    """The column names of the CREATE TABLE in an SQL file, in order."""
    text = "\n".join(l for l in open(path).read().splitlines() if not l.lstrip().startswith("--"))
    body = text[text.index("(") + 1:text.index("ENGINE")]
    return [line.split()[0] for line in body.splitlines() if line.strip() and line.strip() != ")"]


def load(ch, reader, logs, table="jotwell_records"):
    """docs/jotwell-log.md's pipeline: the records of logs into table."""
    load_as(ch, reader, ["--format", "tsv"], logs, table, "TabSeparated")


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


def same_ms(a, b):
    # The summary prints microseconds; the store gives the doubles back.
    return math.isclose(a, b, abs_tol=0.5e-3)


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
    server_binary = tool("CLICKHOUSE_SERVER", "clickhouse-server", "/usr/sbin")
    client = tool("CLICKHOUSE_CLIENT", "clickhouse-client")
    if not server_binary or not client:
        skip("clickhouse-server and clickhouse-client are not installed (tools/install-deps.sh installs them)")

    # The table for current servers has the columns of the one 18.16 loads,
    # in the same order: the same lines load into either.
    records_sql = os.path.join(args.sql, "jotwell_records.sql")
    if columns(records_sql) != columns(os.path.join(args.sql, "jotwell_records_current.sql")):
        fail("the two tables' columns differ: %s, %s" %
             (columns(records_sql), columns(os.path.join(args.sql, "jotwell_records_current.sql"))))

    work = fresh_work(args.work, "demo")

    # The demo's logs: a text log of the order service, an XML log of the
    # payment service's worker thread.
    env = dict(os.environ, VX_TRACE_NAME="orders")
    run([args.demo, "logs"], cwd=os.path.join(work, "demo"), env=env)
    logs = sorted(glob.glob(os.path.join(work, "demo", "logs", "*")))
    if len(logs) < 2:
        fail("the demo wrote %d log files" % len(logs))
    os.makedirs(os.path.join(work, "odd"))
    logs.append(os.path.join(work, "odd", "odd.log"))
    with open(logs[-1], "wb") as f:
        f.write(ODD_LOG)

    # Two servers, the shards of the shipped cluster, on the ports they got.
    servers = [Server(os.path.join(work, "server%d" % k)) for k in (1, 2)]
    with open(os.path.join(args.sql, "jotwell_cluster.xml")) as f:
        cluster = f.read()
    shipped_ports = re.findall(r"<port>(\d+)</port>", cluster)
    if len(shipped_ports) != len(servers):
        fail("jotwell_cluster.xml has %d shards, not %d" % (len(shipped_ports), len(servers)))
    for shipped, server in zip(shipped_ports, servers):
        cluster = cluster.replace("<port>%s</port>" % shipped, "<port>%d</port>" % server.port, 1)

    shop = shop_logs(args.shop, os.path.join(work, "shop"), "*_trace.*")

    # Ended whatever happens: a failed check, an exception, CTest's timeout.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        for server in servers:
            server.start(server_binary, cluster)
        for server in servers:
            if not server.wait_ready(client):
                skip("clickhouse-server could not start here: " + server.why_not_running())
        ch = [client, "--port", str(servers[0].port)]

        with open(records_sql) as f:
            run(ch + ["--multiquery"], input=f.read())

        # The pipeline docs/jotwell-log.md shows, and the same records as JSON Lines
        # in a table like it.
        load(ch, args.reader, logs)
        run(ch + ["--query", "CREATE TABLE jotwell_records_json AS jotwell_records"])
        load_as(ch, args.reader, ["--format", "jsonl", "--all-fields"], logs, "jotwell_records_json", "JSONEachRow")
        # Row for row the same, every column.
        ordered = "SELECT * FROM %s ORDER BY seq FORMAT TabSeparated"
        from_tsv = run(ch + ["--query", ordered % "jotwell_records"])
        from_json = run(ch + ["--query", ordered % "jotwell_records_json"])
        if from_tsv != from_json:
            a, b = from_tsv.splitlines(), from_json.splitlines()
            diff = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
            fail("TabSeparated and JSON Lines rows differ (%d and %d rows), first at row %d:\n%s\n%s" %
                 (len(a), len(b), diff + 1, a[diff] if diff < len(a) else "-", b[diff] if diff < len(b) else "-"))
        odd = run(ch + ["--query", "SELECT hex(message) FROM jotwell_records WHERE message LIKE 'tab%'"]).split()
        if odd != [ODD_MESSAGE.hex().upper()]:
            fail("the message with every byte to escape: stored %s, written %s" % (odd, ODD_MESSAGE.hex().upper()))

        # Far years: clamped, never wrapped round.
        far_log = os.path.join(work, "odd", "far.log")
        with open(far_log, "wb") as f:
            f.write(FAR_LOG)
        run(ch + ["--query", "CREATE TABLE jotwell_records_far AS jotwell_records"])
        load_as(ch, args.reader, ["--format", "tsv"], [far_log], "jotwell_records_far", "TabSeparated")
        far = [tuple(r) for r in tsv(run(ch + ["--query", "SELECT toUInt32(at), toUInt16(day) FROM "
                                                "jotwell_records_far ORDER BY epoch_ms FORMAT TabSeparated"]))]
        if far != FAR_AT:
            fail("far years: at and day are %s, not %s" % (far, FAR_AT))
        shown = [tuple(r) for r in tsv(run(ch + ["--query", "SELECT toString(at), toString(day) FROM "
                                                  "jotwell_records_far WHERE toUInt16(day) > 0 ORDER BY epoch_ms LIMIT 2 "
                                                  "FORMAT TabSeparated"]))]
        if shown != FAR_SHOWN:
            fail("far years: at and day show as %s, not %s" % (shown, FAR_SHOWN))

        summary = parse_summary(run([args.reader, "--summary", "--format", "jsonl"] + logs))
        check_store(ch, args.sql, "jotwell_records", summary)

        # The cluster: the shipped tables in a database of their own on both
        # servers, the run loaded through the first one's Distributed table,
        # each row sent on before the insert returns.
        for server in servers:
            fleet = [client, "--port", str(server.port), "--database", "fleet"]
            run(fleet[:3] + ["--query", "CREATE DATABASE fleet"])
            for sql in ("jotwell_records.sql", "jotwell_records_all.sql"):
                with open(os.path.join(args.sql, sql)) as f:
                    run(fleet + ["--multiquery"], input=f.read())
        fleet = ch + ["--database", "fleet"]
        load(fleet + ["--insert_distributed_sync", "1"], args.reader, logs, "jotwell_records_all")
        held = [int(run([client, "--port", str(server.port), "--database", "fleet", "--query",
                         "SELECT count() FROM jotwell_records"]).strip()) for server in servers]
        if min(held) == 0 or sum(held) != summary[0]:
            fail("the shards hold %s rows of %d records" % (held, summary[0]))
        for index, server in enumerate(servers):
            astray = run([client, "--port", str(server.port), "--database", "fleet", "--query",
                          "SELECT count() FROM jotwell_records WHERE cityHash64(service, pid) %% 2 != %d" % index])
            if astray.strip() != "0":
                fail("shard %d holds %s rows of the other shard's processes" % (index + 1, astray.strip()))
        check_store(fleet, args.sql, "jotwell_records_all", summary)
        # The Distributed table works "at" and "day" out when read: clamped
        # alike.
        load_as(fleet + ["--insert_distributed_sync", "1"], args.reader, ["--format", "tsv"], [far_log],
                "jotwell_records_all", "TabSeparated")
        far = [tuple(r) for r in tsv(run(fleet + ["--query", "SELECT toUInt32(at), toUInt16(day) FROM "
                                                   "jotwell_records_all WHERE message LIKE 'far %' ORDER BY epoch_ms "
                                                   "FORMAT TabSeparated"]))]
        if far != FAR_AT:
            fail("far years, across the cluster: at and day are %s, not %s" % (far, FAR_AT))

        shop_scopes = check_span_tree(ch, args.reader, records_sql, shop)
        for server in servers:
            server.stop()
            shutil.rmtree(os.path.join(server.work, "data"), ignore_errors=True)  # kept when a check fails
        records, _, roots, scopes = summary
        print("ok: %d records (%d and %d on the shards), %d roots with warnings or errors, %d scope names; "
              "the shop's %d scopes in one tree" % (records, held[0], held[1], len(roots), len(scopes), shop_scopes))
    finally:
        for server in servers:
            server.stop()


def check_store(ch, sql_dir, table, summary):
    """The rows of table, and the shipped queries over it, against
    jotwell-log --summary of the same records."""
    records, root_count, roots, scopes = summary
    stored = int(run(ch + ["--query", "SELECT count() FROM " + table]).strip())
    if stored != records:
        fail("%s: %d rows stored, %d records summed up" % (table, stored, records))

    # Every row has its place in the reader's order, once.
    places = run(ch + ["--query", "SELECT min(seq), max(seq), uniqExact(seq) FROM " + table]).split()
    if places != [str(1), str(records), str(records)]:
        fail("%s: seq: min, max and distinct %s for %d records" % (table, places, records))

    on_table = [q.replace("FROM jotwell_records", "FROM " + table)
                for q in queries(os.path.join(sql_dir, "jotwell_queries.sql"))]
    count_roots, by_root, slowest, per_scope = on_table

    got = int(one(ch, count_roots))
    if got != root_count or not roots:
        fail("%s: roots with warnings or errors: store %d, summary %d" % (table, got, root_count))
    rows = tsv(run(ch + ["--query", by_root]))
    got = [(r[0] + "#" + r[1], (int(r[2]), int(r[3]), int(r[4]))) for r in rows]
    if got != roots:
        fail("%s: warnings and errors per root: store %s, summary %s" % (table, got, roots))

    # Longest first: the first row of each name is its slowest scope.
    rows = tsv(run(ch + ["--query", slowest]))
    top = {}
    for s in scopes:
        top[s[2]] = max(top.get(s[2], s[7]), s[7])
    if not rows or not same_ms(float(rows[0][4]) * 1000, max(top.values())):
        fail("%s: slowest scope: store %s, summary %s" % (table, rows[:1], max(top.values())))
    seen = set()
    for r in rows:
        if r[0] not in seen:
            seen.add(r[0])
            if r[0] not in top or not same_ms(float(r[4]) * 1000, top[r[0]]):
                fail("%s: slowest %s: store %s s, summary %s ms" % (table, r[0], r[4], top.get(r[0])))

    rows = tsv(run(ch + ["--query", per_scope]))
    got = [(r[0], r[1], r[2], int(r[3])) + tuple(float(x) for x in r[4:8]) + (r[8],) for r in rows]
    kinds = {s[0] for s in scopes}
    if len(got) != len(scopes) or len(kinds) < 2:
        fail("%s: scope rows: store %s, summary %s" % (table, got, scopes))
    for g, s in zip(got, scopes):
        if g[:4] != s[:4] or g[8] != s[8] or not all(same_ms(a, b) for a, b in zip(g[4:8], s[4:8])):
            fail("%s: per scope: store %s, summary %s" % (table, g, s))

if __name__ == "__main__":
    main()
