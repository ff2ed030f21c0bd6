-- Questions an operator asks of the jotwell_records table
-- (jotwell_records.sql). Each gives the numbers jotwell-log --summary
-- gives for the same records (with its default --top 20). Percentiles
-- are nearest-rank: of n times in ascending order, the p-th percentile is
-- the ceil(n * p / 100)-th.

-- How many workflow roots had warnings or errors.
SELECT count()
FROM (SELECT root, root_id
      FROM jotwell_records
      WHERE severity IN ('warning', 'error', 'assertion') AND (root != '' OR root_id != '')
      GROUP BY root, root_id);

-- Warnings and errors per workflow root: the 20 with the most errors and
-- assertions, then warnings.
SELECT root, root_id,
       countIf(severity = 'warning') AS warnings,
       countIf(severity = 'error') AS errors,
       countIf(severity = 'assertion') AS assertions
FROM jotwell_records
WHERE severity IN ('warning', 'error', 'assertion') AND (root != '' OR root_id != '')
GROUP BY root, root_id
ORDER BY errors + assertions DESC, warnings DESC, root, root_id
LIMIT 20;

-- The slowest scopes: their Close records, the longest first.
SELECT scope_name, root_id, span_id, parent_span_id, elapsed_s, at, message
FROM jotwell_records
WHERE scope = 'close'
ORDER BY elapsed_s DESC, span_id
LIMIT 20;

-- Elapsed times per kind of scope (workflow steps, actors, calls, other
-- scopes), service and scope name: count, 50th, 95th and 99th percentile
-- and maximum, in milliseconds, the slowest first, and the root (name#id)
-- of the first Close of the longest time.
SELECT multiIf(scope_kind IN ('root', 'step'), 'steps',
               scope_kind IN ('architect', 'developer', 'actor'), 'actors',
               scope_kind = 'call', 'calls', 'other scopes') AS kind,
       service, scope_name, count() AS scopes,
       (arraySort(groupArray(elapsed_s)) AS times)[intDiv(scopes * 50 + 99, 100)] * 1000 AS p50_ms,
       times[intDiv(scopes * 95 + 99, 100)] * 1000 AS p95_ms,
       times[intDiv(scopes * 99 + 99, 100)] * 1000 AS p99_ms,
       max(elapsed_s) * 1000 AS max_ms,
       arraySort((r, k) -> k,
                 groupArray(if(root = '' AND root_id = '', '', concat(root, '#', root_id))),
                 groupArray((-elapsed_s, seq)))[1] AS slowest_root
FROM jotwell_records
WHERE scope = 'close'
GROUP BY kind, service, scope_name
ORDER BY indexOf(['steps', 'actors', 'calls', 'other scopes'], kind), max_ms DESC, p99_ms DESC, p95_ms DESC,
         service, scope_name;
