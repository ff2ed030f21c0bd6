# Fails when a shipped binary (SHIPPED, listed with the nm at NM) holds a
# test seam, or when the tests' archive (SEAMED) lacks one of those it is
# built with: what the tests put in place of the system (a file fault, a
# count of writes, a hook in the middle of a write), a re-read of the
# environment, the host clock of the off gate, a replacement of the
# process clock or of the default service. The second check keeps the list
# true: a seam renamed fails it until the list says the new name. The
# shipped binary must list WRITER, so that one without a symbol table
# cannot pass.
#
cmake_minimum_required(VERSION 3.25)

# Seams compiled into the tests' archive (names as nm -C shows them):
set(compiled_seams set_file_fault_for_test set_file_write_hook_for_test file_writes reload_for_test
    replace_host_clock_for_test replace_clock ManualClock ClockOverride set_coarse_lag)
# ... and the ones the headers define inline for the tests alone.
set(inline_seams replace_default_logos between_hook_for_test between_for_test)

function(symbols_of file out)
    execute_process(COMMAND ${NM} -C ${file} OUTPUT_VARIABLE symbols ERROR_VARIABLE errors RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${NM} could not list ${file}: ${errors}")
    endif()
    set(${out} "${symbols}" PARENT_SCOPE)
endfunction()

symbols_of(${SEAMED} seamed)
foreach(seam IN LISTS compiled_seams)
    string(FIND "${seamed}" "${seam}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${SEAMED} has no ${seam}: the list of seams here is out of date")
    endif()
endforeach()

list(JOIN compiled_seams "|" pattern)
list(JOIN inline_seams "|" inline_pattern)
foreach(binary IN LISTS SHIPPED)
    symbols_of(${binary} symbols)
    if(NOT symbols MATCHES "${WRITER}")
        message(FATAL_ERROR "${binary} lists no ${WRITER}: no symbols to look through")
    endif()
    # One pass over the whole listing first: a sanitized build's symbols run
    # to tens of megabytes, and picking out whole lines is slow there.
    string(REGEX MATCH "${pattern}|${inline_pattern}" seam "${symbols}")
    if(seam)
        string(REPLACE ";" "," symbols "${symbols}")
        string(REPLACE "\n" ";" lines "${symbols}")
        list(FILTER lines INCLUDE REGEX "${pattern}|${inline_pattern}")
        list(JOIN lines "\n" seams)
        message(FATAL_ERROR "test seams in ${binary}:\n${seams}")
    endif()
endforeach()
