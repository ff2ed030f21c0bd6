# Runs the stop probe a few times with records on the screen: each run must
# end normally (a sanitizer's report ends it with a failure), and no record
# may follow the line the probe writes after the library's stop.
#
# Where the platform may run the units' static objects in another order
# (EXPECT_ORDER off), only the normal end is checked.
#
#   cmake -DPROBE=exe [-DEMULATOR=...] [-DEXPECT_ORDER=ON] [-DRUNS=5] -P run_stop_while_tracing.cmake
set(ENV{VX_TRACE_TO_SCREEN} 1)
unset(ENV{VX_TRACE_ECHO})
if(NOT RUNS)
    set(RUNS 5)
endif()
foreach(run RANGE 1 ${RUNS})
    execute_process(COMMAND ${EMULATOR} ${PROBE} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    string(LENGTH "${out}" size)
    if(size GREATER 4000)
        math(EXPR from "${size} - 4000")
        string(SUBSTRING "${out}" ${from} 4000 tail)
    else()
        set(tail "${out}")
    endif()
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "run ${run}: the probe exited with ${rc}\n...${tail}\n${err}")
    endif()
    if(NOT EXPECT_ORDER)
        # Under Wine the process may end with the other threads' output,
        # the probe's own lines among it, still in the C runtime's hands.
        continue()
    endif()
    if(NOT out MATCHES "\\|thread [0-9] statement [0-9]+\n.*main returns\n")
        message(FATAL_ERROR "run ${run}: no records before main returned:\n...${tail}")
    endif()
    string(FIND "${out}" "after stop: library started=0\n" stop_at)
    if(stop_at LESS 0)
        message(FATAL_ERROR "run ${run}: the probe's last object did not end after the stop:\n...${tail}")
    endif()
    string(SUBSTRING "${out}" ${stop_at} -1 after)
    if(after MATCHES "\\|thread [0-9] statement")
        message(FATAL_ERROR "run ${run}: a record was written after the stop:\n${after}")
    endif()
endforeach()
