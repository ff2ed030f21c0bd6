-- The records of jotwell-log --format jsonl, one row each, for ClickHouse
-- 20.5 and later: the columns of jotwell_records.sql (which 18.16 loads),
-- in the same order, with the types current servers have. "at" is the
-- record's time to the millisecond (DateTime64(3), UTC); the texts that
-- take a few values (level, severity, service, scope, scope name and
-- kind) are LowCardinality; elapsed_s is NULL on every record but a Close
-- with its elapsed time, and rank_mod100 NULL where the log shows no
-- record number. Load the lines without --all-fields, so that a key a
-- record does not carry is NULL (or the column's empty value):
--
--   jotwell-log --format jsonl --dir /var/log/app --name orders |
--       clickhouse-client --query "INSERT INTO jotwell_records FORMAT JSONEachRow"
--
-- "at" is clamped to the years DateTime64 holds (1900 to 2299), "day" to
-- those a Date holds (1970 to 2105, as in jotwell_records.sql); epoch_ms
-- and "time" keep the record's own time. The queries of
-- jotwell_queries.sql run on either table.
CREATE TABLE IF NOT EXISTS jotwell_records
(
    time String,
    epoch_ms Int64,
    seq UInt64,
    service LowCardinality(String),
    rank UInt32,
    rank_mod100 Nullable(Int8),
    level LowCardinality(String),
    severity LowCardinality(String),
    exception UInt8,
    pid Int64,
    tid UInt64,
    scope LowCardinality(String),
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
    scope_name LowCardinality(String),
    scope_kind LowCardinality(String),
    elapsed_s Nullable(Float64),
    message String,
    at DateTime64(3, 'UTC') MATERIALIZED fromUnixTimestamp64Milli(greatest(-2208988800000, least(epoch_ms, 10413791999999)), 'UTC'),
    day Date MATERIALIZED toDate(toDateTime(greatest(0, least(intDiv(epoch_ms, 1000), 4291660800)), 'UTC'))
)
ENGINE = MergeTree()
PARTITION BY toYYYYMM(day)
ORDER BY (service, day, pid, tid, epoch_ms, seq);
