# Benchmarks print ratios to real time; they are built but never run by CTest.
find_package(benchmark QUIET)
if(benchmark_FOUND)
    file(GLOB VB_BENCH_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/bench/*.cpp")
    if(VB_BENCH_SOURCES)
        add_executable(vb_bench ${VB_BENCH_SOURCES})
        target_link_libraries(vb_bench PRIVATE vb::core vb_tool benchmark::benchmark)
    endif()
endif()
