cmake_minimum_required(VERSION 3.25)
# Runs jotwell-log once and compares its exit status, and its standard
# output and error with regular expressions.
#
#   cmake -DPROGRAM=exe "-DARGS=a|b" -DRC=n [-DOUT_MATCH=regex]
#         [-DERR_MATCH=regex] -P run_program.cmake
string(REPLACE "|" ";" ARGS "${ARGS}")
execute_process(COMMAND ${PROGRAM} ${ARGS} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL RC)
    message(FATAL_ERROR "exit status ${rc}, expected ${RC}\n--- stdout ---\n${out}--- stderr ---\n${err}")
endif()
if(DEFINED OUT_MATCH AND NOT out MATCHES "${OUT_MATCH}")
    message(FATAL_ERROR "stdout does not match ${OUT_MATCH}\n${out}")
endif()
if(DEFINED ERR_MATCH AND NOT err MATCHES "${ERR_MATCH}")
    message(FATAL_ERROR "stderr does not match ${ERR_MATCH}\n${err}")
endif()
