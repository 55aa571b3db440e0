# libFuzzer targets (clang only), built and run by scripts/fuzz-state.sh with
# AddressSanitizer and UndefinedBehaviorSanitizer. Included before the other
# targets exist, so that all code, JUCE's included, is instrumented for the
# fuzzer's coverage guidance.
option(VB_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(NOT VB_FUZZ)
    return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VB_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++-14")
endif()

add_compile_options(-fsanitize=fuzzer-no-link)

add_executable(vb_fuzz_state "${CMAKE_SOURCE_DIR}/tests/fuzz/StateFuzzer.cpp")
target_link_libraries(vb_fuzz_state PRIVATE vb::core)
target_link_options(vb_fuzz_state PRIVATE -fsanitize=fuzzer)
