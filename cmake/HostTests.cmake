# Real-host tests: a plug-in host of our own loads the BUILT VST3 and the two
# LV2 bundles (mono, stereo) through juce::AudioPluginFormatManager, as a DAW does. It is a host,
# not the plug-in, so it compiles its own JUCE with hosting switched on and
# links nothing of vb::core.
if(NOT TARGET VoiceBrightener_VST3 OR NOT TARGET VoiceBrightener_LV2)
    return()
endif()

set(VB_BUILT_VST3 "${CMAKE_BINARY_DIR}/VoiceBrightener_artefacts/$<CONFIG>/VST3/VoiceBrightener.vst3")
set(VB_BUILT_LV2_DIR "${CMAKE_BINARY_DIR}/VoiceBrightener_artefacts/$<CONFIG>/LV2")

# A home folder of the tests' own: hosts also scan ~/.lv2 and the editor keeps
# its settings under the home folder, so an installed copy or a user's settings
# must not leak into what is tested.
set(VB_HOST_TEST_HOME "${CMAKE_BINARY_DIR}/host-test-home")
file(MAKE_DIRECTORY "${VB_HOST_TEST_HOME}")

file(GLOB VB_REALHOST_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/realhost/*.cpp")
if(VB_REALHOST_SOURCES)
    juce_add_console_app(vb_host_tests PRODUCT_NAME vb_host_tests)
    target_sources(vb_host_tests PRIVATE ${VB_REALHOST_SOURCES} "${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp")
    target_include_directories(vb_host_tests PRIVATE "${CMAKE_SOURCE_DIR}/tests")
    target_compile_definitions(vb_host_tests PRIVATE
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        VB_BUILT_VST3="${VB_BUILT_VST3}"
        VB_BUILT_LV2_DIR="${VB_BUILT_LV2_DIR}"
        VB_LV2_URI="${VB_LV2_URI}"
        VB_VERSION_STRING="${PROJECT_VERSION}")
    target_link_libraries(vb_host_tests PRIVATE
        juce::juce_audio_processors
        juce::juce_recommended_config_flags
        GTest::gtest)
    target_link_libraries(vb_host_tests PRIVATE ${CMAKE_DL_LIBS})
    # On the test sources only, so the host's JUCE objects stay as they were.
    set_source_files_properties(${VB_REALHOST_SOURCES} PROPERTIES
        COMPILE_DEFINITIONS VB_LV2_STEREO_URI="${VB_LV2_STEREO_URI}")
    target_compile_options(vb_host_tests PRIVATE -Wno-dangling-pointer)
    add_dependencies(vb_host_tests VoiceBrightener_VST3 VoiceBrightener_LV2 VoiceBrightenerStereo_LV2)

    gtest_discover_tests(vb_host_tests
        TEST_PREFIX "realhost."
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 900 ENVIRONMENT "HOME=${VB_HOST_TEST_HOME}" ${VB_SANITIZER_TEST_PROPERTIES})

    # Editors need a display; without one those tests skip themselves, and
    # this entry runs them on a virtual one.
    find_program(XVFB_RUN xvfb-run)
    if(XVFB_RUN)
        add_test(NAME realhost.EditorsUnderXvfb
            COMMAND "${XVFB_RUN}" -a "$<TARGET_FILE:vb_host_tests>" --gtest_filter=*/Editor.*)
        set_tests_properties(realhost.EditorsUnderXvfb PROPERTIES
            TIMEOUT 900 ENVIRONMENT "HOME=${VB_HOST_TEST_HOME}" SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
            ${VB_SANITIZER_TEST_PROPERTIES})
    endif()
endif()

# lilv hosts (Ardour, Carla, jalv) must find both bundles, their URIs and ports.
find_program(LV2LS lv2ls)
find_program(LV2INFO lv2info)
if(LV2LS AND LV2INFO)
    add_test(NAME lv2.BundleIsWellFormedForLilv
        COMMAND sh "${CMAKE_SOURCE_DIR}/tests/realhost/check-lv2-bundle.sh" "${VB_BUILT_LV2_DIR}" "${VB_LV2_URI}" "${VB_LV2_STEREO_URI}")
endif()

# The installer into a throw-away home: all bundles land where hosts look,
# lilv finds both LV2s there without LV2_PATH, and uninstalling removes them.
add_test(NAME install.PluginsIntoTheHomeFolder
    COMMAND sh "${CMAKE_SOURCE_DIR}/tests/realhost/check-install.sh"
        "${CMAKE_SOURCE_DIR}/scripts/install-plugins.sh" "${CMAKE_BINARY_DIR}" "${VB_LV2_URI}"
        "${VB_LV2_STEREO_URI}" "${CMAKE_BINARY_DIR}/install-test-home" "${VB_BUILT_VST3}")
