# Trace statements against spdlog (Debian's libspdlog-dev) in one run. The
# program links the shared library, as instrumented programs do. glog,
# log4cxx and Boost.Log are measured in the same run where they are found
# (Debian: libgoogle-glog-dev, liblog4cxx-dev, libboost-log-dev); a missing
# one leaves its cases out, and the program says so.
# Run: build/default/bench/bench_trace
add_executable(bench_trace ${CMAKE_CURRENT_LIST_DIR}/trace_bench.cpp)
target_link_libraries(bench_trace PRIVATE Jotwell::jotwell jotwell_test_files jotwell_warnings benchmark::benchmark spdlog::spdlog)

find_package(glog QUIET)
find_package(log4cxx QUIET)
find_package(Boost QUIET COMPONENTS log)
set(jotwell_bench_glog 0)
set(jotwell_bench_log4cxx 0)
set(jotwell_bench_boost_log 0)
if(TARGET glog::glog)
    set(jotwell_bench_glog 1)
    target_sources(bench_trace PRIVATE ${CMAKE_CURRENT_LIST_DIR}/trace_peer_glog.cpp)
    target_link_libraries(bench_trace PRIVATE glog::glog)
else()
    message(STATUS "bench_trace without glog: not found (Debian: libgoogle-glog-dev)")
endif()
if(TARGET log4cxx)
    set(jotwell_bench_log4cxx 1)
    target_sources(bench_trace PRIVATE ${CMAKE_CURRENT_LIST_DIR}/trace_peer_log4cxx.cpp)
    target_link_libraries(bench_trace PRIVATE log4cxx)
else()
    message(STATUS "bench_trace without log4cxx: not found (Debian: liblog4cxx-dev)")
endif()
if(TARGET Boost::log)
    set(jotwell_bench_boost_log 1)
    target_sources(bench_trace PRIVATE ${CMAKE_CURRENT_LIST_DIR}/trace_peer_boost_log.cpp)
    target_link_libraries(bench_trace PRIVATE Boost::log)
else()
    message(STATUS "bench_trace without Boost.Log: not found (Debian: libboost-log-dev)")
endif()
target_compile_definitions(bench_trace PRIVATE JOTWELL_BENCH_GLOG=${jotwell_bench_glog}
    JOTWELL_BENCH_LOG4CXX=${jotwell_bench_log4cxx} JOTWELL_BENCH_BOOST_LOG=${jotwell_bench_boost_log})
