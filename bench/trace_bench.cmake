# Trace statements against spdlog (Debian's libspdlog-dev) in one run. The
# program links the shared library, as instrumented programs do.
# Run: build/default/bench/bench_trace
add_executable(bench_trace ${CMAKE_CURRENT_LIST_DIR}/trace_bench.cpp)
target_link_libraries(bench_trace PRIVATE Jotwell::jotwell jotwell_warnings benchmark::benchmark spdlog::spdlog)
