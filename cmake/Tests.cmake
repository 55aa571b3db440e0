# One test executable per area under tests/, each linking the core library,
# so a broken area does not stop the others from building.
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

# These count every allocation: they replace the global allocation functions,
# or in a sanitizer build listen to the sanitizer's allocation hook.
set(VB_AREAS_COUNTING_ALLOCATIONS dynamics model realtime spectral)

file(GLOB VB_TEST_AREAS LIST_DIRECTORIES true "${CMAKE_SOURCE_DIR}/tests/*")
foreach(area_dir ${VB_TEST_AREAS})
    if(NOT IS_DIRECTORY "${area_dir}")
        continue()
    endif()
    get_filename_component(area "${area_dir}" NAME)
    file(GLOB area_sources CONFIGURE_DEPENDS "${area_dir}/*.cpp")
    # realhost/ is a plug-in host with its own JUCE build (cmake/HostTests.cmake);
    # fuzz/ holds libFuzzer targets (cmake/Fuzzing.cmake).
    if(NOT area_sources OR area MATCHES "^(fixtures|support|realhost|fuzz)$")
        continue()
    endif()
    file(GLOB support_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/support/*.cpp")
    add_executable(vb_tests_${area} ${area_sources} ${support_sources})
    # Areas that prove real-time code allocates nothing count every allocation.
    if(area IN_LIST VB_AREAS_COUNTING_ALLOCATIONS)
        target_sources(vb_tests_${area} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support/allocation/AllocationCounter.cpp")
    endif()
    target_include_directories(vb_tests_${area} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
    target_link_libraries(vb_tests_${area} PRIVATE vb::core GTest::gtest GTest::gmock PkgConfig::EBUR128)
    # The tool's tests also test its parts directly.
    if(area STREQUAL "cli")
        target_link_libraries(vb_tests_${area} PRIVATE vb_tool)
    endif()
    target_compile_definitions(vb_tests_${area} PRIVATE
        VB_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        VB_CLI_PATH="$<TARGET_FILE:voicebrightener>")
    add_dependencies(vb_tests_${area} voicebrightener)
    gtest_discover_tests(vb_tests_${area} DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 600 ${VB_SANITIZER_TEST_PROPERTIES})
endforeach()
