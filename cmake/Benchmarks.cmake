# Benchmarks print ratios to real time; they are built but never run by CTest.
# Timings under a sanitizer mean nothing, so sanitizer builds leave them out.
if(VB_SANITIZE_ADDRESS OR VB_SANITIZE_THREAD)
    return()
endif()
find_package(benchmark QUIET)
if(benchmark_FOUND)
    file(GLOB VB_BENCH_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/bench/*.cpp")
    if(VB_BENCH_SOURCES)
        add_executable(vb_bench ${VB_BENCH_SOURCES})
        target_link_libraries(vb_bench PRIVATE vb::core vb_tool benchmark::benchmark)
    endif()
endif()
