-- Three questions an operator asks of the jotwell_records table
-- (jotwell_records.sql). Each gives the numbers jotwell-log --summary
-- gives for the same records. Percentiles are nearest-rank: of n times in
-- ascending order, the p-th percentile is the ceil(n * p / 100)-th.

-- Warnings and errors per workflow root, the most errors first.
SELECT root, root_id,
       countIf(severity = 'warning') AS warnings,
       countIf(severity = 'error') AS errors,
       countIf(severity = 'assertion') AS assertions
FROM jotwell_records
WHERE severity IN ('warning', 'error', 'assertion') AND (root != '' OR root_id != '')
GROUP BY root, root_id
ORDER BY errors + assertions DESC, warnings DESC, root, root_id;

-- The slowest scopes: their Close records, the longest first.
SELECT scope_name, root_id, span_id, parent_span_id, elapsed_s, at, message
FROM jotwell_records
WHERE scope = 'close'
ORDER BY elapsed_s DESC, span_id
LIMIT 20;

-- Elapsed times per scope name: count, 50th, 95th and 99th percentile and
-- maximum, in seconds, the slowest first.
SELECT scope_name, count() AS scopes,
       arraySort(groupArray(elapsed_s))[intDiv(scopes * 50 + 99, 100)] AS p50,
       arraySort(groupArray(elapsed_s))[intDiv(scopes * 95 + 99, 100)] AS p95,
       arraySort(groupArray(elapsed_s))[intDiv(scopes * 99 + 99, 100)] AS p99,
       max(elapsed_s) AS slowest
FROM jotwell_records
WHERE scope = 'close'
GROUP BY scope_name
ORDER BY slowest DESC, p99 DESC, p95 DESC, scope_name;
