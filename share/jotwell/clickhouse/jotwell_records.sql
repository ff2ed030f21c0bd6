-- The records of jotwell-log --format tsv (or of --format jsonl
-- --all-fields, FORMAT JSONEachRow), one row each, for ClickHouse 18.16
-- and later (jotwell_records_current.sql is the same table for 20.5 and
-- later, with a DateTime64 time and LowCardinality columns):
--
--   jotwell-log --format tsv --dir /var/log/app --name orders |
--       clickhouse-client --query "INSERT INTO jotwell_records FORMAT TabSeparated"
--
-- The columns are the reader's keys, in its order; "at" and "day" are
-- worked out from epoch_ms on insert (the text in "time" keeps the
-- milliseconds that a DateTime drops), clamped to the range a DateTime
-- holds whole years of, 1970-01-01 00:00:00 to 2105-12-31 23:59:59 UTC: a
-- record before 1970 (the year 0000) has both at the types' zero,
-- 1970-01-01 (which 18.16 shows as 0000-00-00), one after 2105 (the year
-- 9999) at 2105-12-31 23:59:59; never wrapped round to another date.
-- epoch_ms and "time" keep the record's own time. seq is a record's place in the
-- reader's order (ORDER BY seq gives each thread's records in the order it
-- wrote them, across its services); it is counted anew in every run of
-- the reader. span_id and parent_span_id name a scope by its Open record,
-- the same in every run: a scope's rows join across loads, and a device's
-- step has its caller's step for its parent. rank is the whole record
-- number, 0 where the log does not show it; rank_mod100 its last two
-- digits, -1 where the log shows neither. A table made before scope_kind
-- and rank_mod100 were columns takes them with
--   ALTER TABLE jotwell_records ADD COLUMN rank_mod100 Int8 AFTER rank,
--       ADD COLUMN scope_kind String AFTER scope_name
-- (and one made before seq with ADD COLUMN seq UInt64 AFTER epoch_ms).
CREATE TABLE IF NOT EXISTS jotwell_records
(
    time String,
    epoch_ms Int64,
    seq UInt64,
    service String,
    rank UInt32,
    rank_mod100 Int8,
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
    scope_kind String,
    elapsed_s Float64,
    message String,
    at DateTime MATERIALIZED toDateTime(greatest(0, least(intDiv(epoch_ms, 1000), 4291747199))),
    day Date MATERIALIZED toDate(toDateTime(greatest(0, least(intDiv(epoch_ms, 1000), 4291747199)), 'UTC'))
)
ENGINE = MergeTree()
PARTITION BY toYYYYMM(day)
ORDER BY (service, day, pid, tid, epoch_ms, seq);
