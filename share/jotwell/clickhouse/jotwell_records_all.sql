-- The records of every shard of the cluster "jotwell" (jotwell_cluster.xml)
-- as one table, for ClickHouse (18.16 and later). Make jotwell_records
-- (jotwell_records.sql) and then this table on every server; load through
-- any of them:
--
--   jotwell-log --format tsv --dir /var/log/app --name orders |
--       clickhouse-client --query "INSERT INTO jotwell_records_all FORMAT TabSeparated"
--
-- A service's process, and so each scope's Open and Close, stays on one
-- shard; the queries of jotwell_queries.sql run on jotwell_records_all
-- give the numbers of all the shards together.
CREATE TABLE jotwell_records_all AS jotwell_records
ENGINE = Distributed(jotwell, currentDatabase(), jotwell_records, cityHash64(service, pid));
-- A Distributed table of ClickHouse 18.16 passes its MATERIALIZED columns
-- on to the shards, which refuse them: here "at" and "day" are worked out
-- when read instead, from the same epoch_ms and clamped the same way.
ALTER TABLE jotwell_records_all DROP COLUMN at, DROP COLUMN day;
ALTER TABLE jotwell_records_all
    ADD COLUMN at DateTime ALIAS toDateTime(greatest(0, least(intDiv(epoch_ms, 1000), 4291747199))),
    ADD COLUMN day Date ALIAS toDate(toDateTime(greatest(0, least(intDiv(epoch_ms, 1000), 4291747199)), 'UTC'));
