-- The records of jotwell-log --format tsv (or of --format jsonl
-- --all-fields, FORMAT JSONEachRow), one row each, for ClickHouse (18.16
-- and later):
--
--   jotwell-log --format tsv --dir /var/log/app --name orders |
--       clickhouse-client --query "INSERT INTO jotwell_records FORMAT TabSeparated"
--
-- The columns are the reader's keys, in its order; "at" and "day" are
-- worked out from epoch_ms on insert (the text in "time" keeps the
-- milliseconds that a DateTime drops). seq is a record's place in the
-- reader's order (ORDER BY seq gives each thread's records in the order it
-- wrote them, across its services). seq, span_id and parent_span_id are
-- unique within one run of the reader: load one run's records per table,
-- or tell the runs apart before joining on them. A table made before seq
-- was a column takes it with
--   ALTER TABLE jotwell_records ADD COLUMN seq UInt64 AFTER epoch_ms
CREATE TABLE IF NOT EXISTS jotwell_records
(
    time String,
    epoch_ms Int64,
    seq UInt64,
    service String,
    rank UInt32,
    rank_modulo UInt32,
    level String,
    severity String,
    exception UInt8,
    pid Int64,
    tid UInt64,
    scope String,
    major_tick Int32,
    minor_tick Int32,
    major_depth Int32,
    minor_depth Int32,
    root String,
    root_id String,
    caller String,
    caller_id String,
    callee String,
    callee_id String,
    user String,
    architect String,
    developer String,
    consultant String,
    file String,
    line Int32,
    nested_lost UInt8,
    span_id UInt64,
    parent_span_id UInt64,
    scope_name String,
    elapsed_s Float64,
    message String,
    at DateTime MATERIALIZED toDateTime(intDiv(epoch_ms, 1000)),
    day Date MATERIALIZED toDate(toDateTime(intDiv(epoch_ms, 1000)))
)
ENGINE = MergeTree()
PARTITION BY toYYYYMM(day)
ORDER BY (service, day, pid, tid, epoch_ms, seq);
