add_executable(voicebrightener
    apps/voicebrightener/main.cpp)
file(GLOB VB_CLI_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/apps/voicebrightener/*.cpp")
target_sources(voicebrightener PRIVATE ${VB_CLI_SOURCES})
target_link_libraries(voicebrightener PRIVATE vb::core PkgConfig::EBUR128)
target_compile_options(voicebrightener PRIVATE -Wall -Wextra)
