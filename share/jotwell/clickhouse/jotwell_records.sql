-- The records of jotwell-log --format jsonl --all-fields, one row each,
-- for ClickHouse (18.16 and later):
--
--   jotwell-log --format jsonl --all-fields --dir /var/log/app --name orders |
--       clickhouse-client --query "INSERT INTO jotwell_records FORMAT JSONEachRow"
--
-- The columns are the reader's keys, in its order; "at" and "day" are
-- worked out from epoch_ms on insert (the text in "time" keeps the
-- milliseconds that a DateTime drops). span_id and parent_span_id are
-- unique within one run of the reader: load one run's records per table,
-- or tell the runs apart before joining on them.
CREATE TABLE IF NOT EXISTS jotwell_records
(
    time String,
    epoch_ms Int64,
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
ORDER BY (service, day, pid, tid, epoch_ms);
