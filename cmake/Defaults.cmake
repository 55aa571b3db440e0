# Build defaults shared by every target.
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

# Rebuilds after a fresh clone or a new build folder mostly come from the cache.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

option(VB_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)
if(VB_SANITIZE_THREAD)
    add_compile_options(-fsanitize=thread -g)
    add_link_options(-fsanitize=thread)
endif()

# Undefined behaviour stops the program, so a test fails instead of printing
# a warning and passing. The exception for JUCE's FLAC reader sits in
# Dependencies.cmake, where JUCE's module path is known.
option(VB_SANITIZE_ADDRESS "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(VB_SANITIZE_ADDRESS)
    if(VB_SANITIZE_THREAD)
        message(FATAL_ERROR "VB_SANITIZE_ADDRESS and VB_SANITIZE_THREAD cannot be combined")
    endif()
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=address,undefined)
endif()

# Test properties every CTest entry carries (Tests.cmake, HostTests.cmake):
# under a sanitizer, findings inside libraries we do not own are suppressed.
set(VB_SANITIZER_TEST_PROPERTIES)
if(VB_SANITIZE_ADDRESS)
    set(VB_SANITIZER_TEST_PROPERTIES ENVIRONMENT_MODIFICATION
        "LSAN_OPTIONS=set:suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizers/lsan.supp")
elseif(VB_SANITIZE_THREAD)
    set(VB_SANITIZER_TEST_PROPERTIES ENVIRONMENT_MODIFICATION
        "TSAN_OPTIONS=string_append: suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizers/tsan.supp")
endif()
