# The tool's parts live in a library so that its benchmark measures the very
# code the tool runs; the executable adds only main().
file(GLOB VB_TOOL_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/apps/voicebrightener/*.cpp")
list(REMOVE_ITEM VB_TOOL_SOURCES "${CMAKE_SOURCE_DIR}/apps/voicebrightener/main.cpp")
add_library(vb_tool STATIC ${VB_TOOL_SOURCES})
target_include_directories(vb_tool PUBLIC "${CMAKE_SOURCE_DIR}/apps/voicebrightener")
target_link_libraries(vb_tool PUBLIC vb::core PkgConfig::EBUR128)
target_compile_options(vb_tool PRIVATE -Wall -Wextra)

add_executable(voicebrightener apps/voicebrightener/main.cpp)
target_link_libraries(voicebrightener PRIVATE vb_tool)
target_compile_options(voicebrightener PRIVATE -Wall -Wextra)
