# Trace statements against spdlog (Debian's libspdlog-dev) in one run. The
# program links the shared library, as instrumented programs do. glog,
# log4cxx and Boost.Log are measured in the same run where they are found
# (Debian: libgoogle-glog-dev, liblog4cxx-dev, libboost-log-dev); a missing
# one leaves its cases out, and the program says so.
# Run: build/bench/bench/bench_trace
add_executable(bench_trace ${CMAKE_CURRENT_LIST_DIR}/trace_bench.cpp)
target_link_libraries(bench_trace PRIVATE Jotwell::jotwell jotwell_test_files jotwell_warnings benchmark::benchmark spdlog::spdlog)

find_package(glog QUIET)
find_package(log4cxx QUIET)
find_package(Boost QUIET COMPONENTS log)
# jotwell_bench_peer(MACRO TARGET UNIT NAME PACKAGE): the peer's unit and
# library where TARGET exists, and MACRO set to 1 or 0 for the program.
function(jotwell_bench_peer macro target unit name package)
    if(TARGET ${target})
        target_sources(bench_trace PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${unit})
        target_link_libraries(bench_trace PRIVATE ${target})
        target_compile_definitions(bench_trace PRIVATE ${macro}=1)
    else()
        target_compile_definitions(bench_trace PRIVATE ${macro}=0)
        message(STATUS "bench_trace without ${name}: not found (Debian: ${package})")
    endif()
endfunction()
jotwell_bench_peer(JOTWELL_BENCH_GLOG glog::glog trace_peer_glog.cpp glog libgoogle-glog-dev)
jotwell_bench_peer(JOTWELL_BENCH_LOG4CXX log4cxx trace_peer_log4cxx.cpp log4cxx liblog4cxx-dev)
jotwell_bench_peer(JOTWELL_BENCH_BOOST_LOG Boost::log trace_peer_boost_log.cpp Boost.Log libboost-log-dev)
