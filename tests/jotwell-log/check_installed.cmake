cmake_minimum_required(VERSION 3.25)
# Installs the built project into a scratch prefix and runs the installed
# jotwell-log on small log files: what it writes and its exit status, as an
# operator's script sees them.
#
#   cmake -DBUILD=dir -DWORK=dir -DDATA=dir -P check_installed.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/install_scratch.cmake)
find_program(reader NAMES jotwell-log PATHS ${prefix}/bin NO_DEFAULT_PATH REQUIRED)

# Every record with its fields, as JSON Lines.
execute_process(COMMAND ${reader} --format jsonl ${DATA}/orders.log
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
set(expected [[{"time":"2009-06-15T14:03:27.481Z","epoch_ms":1245074607481,"seq":1,"service":"orders","level":"M","pid":4242,"tid":3368,"message":"connected to database"}
{"time":"2009-06-15T14:03:27.490Z","epoch_ms":1245074607490,"seq":2,"service":"orders","rank":7,"rank_mod100":7,"level":"XL","severity":"error","exception":true,"pid":4242,"tid":77,"file":"src\\billing.cpp","line":118,"nested_lost":true,"message":"ledger unreachable"}
]])
if(NOT rc EQUAL 0 OR NOT out STREQUAL expected OR NOT err STREQUAL "")
    message(FATAL_ERROR "installed jotwell-log, jsonl (${rc}):\n${out}--- expected ---\n${expected}--- stderr ---\n${err}")
endif()

# A malformed record: the others are still written, the error names the
# file and line, and the exit status says so.
execute_process(COMMAND ${reader} ${DATA}/malformed.log
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1 OR NOT out MATCHES "fine\n$" OR NOT err MATCHES "malformed.log:2: error: malformed record")
    message(FATAL_ERROR "installed jotwell-log, malformed input (${rc}):\n${out}--- stderr ---\n${err}")
endif()
# The log store's tables and queries, and lnav's format, where docs/jotwell-log.md says.
foreach(shared clickhouse/jotwell_records.sql clickhouse/jotwell_records_current.sql clickhouse/jotwell_queries.sql
        clickhouse/jotwell_records_all.sql clickhouse/jotwell_cluster.xml lnav/jotwell.json)
    if(NOT EXISTS ${prefix}/share/jotwell/${shared})
        message(FATAL_ERROR "not installed: share/jotwell/${shared}")
    endif()
endforeach()
message(STATUS "installed jotwell-log ran")
