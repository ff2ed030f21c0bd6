# Fails when the library at LIBRARY (listed with the nm at NM) holds a test
# seam: a fault or write count of the file functions, a re-read of the
# environment, a replacement of the default service.
execute_process(COMMAND ${NM} -C ${LIBRARY} OUTPUT_VARIABLE symbols ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} could not list ${LIBRARY}: ${errors}")
endif()
if(NOT symbols MATCHES "write_file")
    message(FATAL_ERROR "${LIBRARY} lists no write_file: no symbols to look through")
endif()
string(REGEX MATCHALL "[^\n]*(_for_test|file_writes|file_fault|replace_default_logos)[^\n]*" seams "${symbols}")
if(seams)
    string(REPLACE ";" "\n" seams "${seams}")
    message(FATAL_ERROR "test seams in ${LIBRARY}:\n${seams}")
endif()
