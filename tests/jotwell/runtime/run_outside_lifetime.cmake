# Runs the outside-lifetime probe with records on the screen and checks
# that only the statement made while the library lived was written.
#
#   cmake -DPROBE=exe [-DEMULATOR=...] [-DEXPECT_OUTSIDE=ON] -P run_outside_lifetime.cmake
set(ENV{VX_TRACE_TO_SCREEN} 1)
unset(ENV{VX_TRACE_ECHO})
execute_process(COMMAND ${EMULATOR} ${PROBE} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "probe exited with ${rc}\n${out}\n${err}")
endif()
if(NOT out MATCHES "\\|inside: from main")
    message(FATAL_ERROR "the statement in main was not written:\n${out}")
endif()
if(out MATCHES "\\|outside\\(started=0\\)")
    message(FATAL_ERROR "a statement outside the library's lifetime was written:\n${out}")
endif()
# Where the platform runs this unit's constructor first, the calls above
# really ran before the start and after the stop.
if(EXPECT_OUTSIDE AND NOT out MATCHES "constructor: library started=0.*destructor: library started=0")
    message(FATAL_ERROR "the probe's static object did not run outside the library's lifetime:\n${out}")
endif()
