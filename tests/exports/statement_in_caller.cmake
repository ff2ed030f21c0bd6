# Fails unless the object code of a program's statement (OBJECTS, listed
# with the nm at NM) decides at the off gate itself: it reads the gate and
# calls the library's Printf::state for the rest, and holds no call of, nor
# a copy of, a Printf::operator() that would decide inside the library.
# Names are matched mangled, as they are in every object format (with or
# without a leading underscore or an import prefix).
execute_process(COMMAND ${NM} ${OBJECTS} OUTPUT_VARIABLE symbols ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} could not list ${OBJECTS}: ${errors}")
endif()
if(NOT symbols MATCHES "7Jotwell6Printf5state")
    message(FATAL_ERROR "the statement does not call Printf::state:\n${symbols}")
endif()
if(NOT symbols MATCHES "7Jotwell6Detail8off_gate")
    message(FATAL_ERROR "the statement does not read the off gate:\n${symbols}")
endif()
if(symbols MATCHES "7Jotwell6Printfcl")
    message(FATAL_ERROR "the statement calls or keeps a Printf::operator():\n${symbols}")
endif()
