# Installs the built project into a scratch prefix, builds the glossapack
# consumer project against it with find_package, runs it, and runs the
# installed glossadump that the package names: its --list must show the 136
# locales of the installed package.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/install_scratch.cmake)
build_consumer(glossapack)

file(READ ${WORK}/build/glossadump-location.txt glossadump)
if(NOT glossadump MATCHES "^${prefix}/")
    message(FATAL_ERROR "the package names a glossadump outside the install prefix: ${glossadump}")
endif()
installed_command(${WORK}/build/glossa_consumer consumer)
if(EMULATOR)
    set(glossadump ${EMULATOR} ${glossadump})
endif()
# No LD_LIBRARY_PATH: the installed programs must find the installed
# libraries by themselves.
unset(ENV{LD_LIBRARY_PATH})
execute_process(COMMAND ${consumer} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "glossapack consumer ok: 136 locales")
    message(FATAL_ERROR "consumer run failed (${rc}):\n${out}")
endif()

execute_process(COMMAND ${glossadump} --list RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX MATCHALL "[^\n]+" lines "${out}")
list(LENGTH lines count)
set(first "")
set(last "")
if(count GREATER 0)
    list(GET lines 0 first)
    list(GET lines -1 last)
endif()
if(NOT rc EQUAL 0 OR NOT count EQUAL 136 OR NOT first MATCHES "^ +1  " OR NOT last MATCHES "^136  ")
    message(FATAL_ERROR "installed glossadump --list (${rc}) gave ${count} lines, not the 136 locales:\n${out}${err}")
endif()
message(STATUS "installed glossapack consumed; glossadump lists ${count} locales")
