# LV2 ports are fixed when the bundle is built, and JUCE writes the default
# (mono) layout, so stereo tracks get a second LV2 plug-in: its own URI and
# bundle, two channels in and out, the same processor, parameters, state and
# latency. Its shared-code target compiles only JUCE's small plug-in utilities
# file and its wrapper only the LV2 client: the JUCE modules and the product
# code come from the core library, compiled once for every format.
if(NOT TARGET VoiceBrightener_LV2)
    return()
endif()

juce_add_plugin(VoiceBrightenerStereo
    PRODUCT_NAME "VoiceBrightenerStereo"    # the bundle's name; no spaces (lilv)
    PLUGIN_NAME "VoiceBrightener Stereo"    # what hosts list
    COMPANY_NAME "quillmark"
    COMPANY_WEBSITE "https://quillmark.example"
    BUNDLE_ID "com.quillmark.voicebrightener.stereo"
    PLUGIN_MANUFACTURER_CODE Qxmk
    PLUGIN_CODE qxVS
    VERSION ${PROJECT_VERSION}
    DESCRIPTION "VoiceBrightener"
    FORMATS LV2
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE)

# The core's objects, but not its usage requirements: those carry the mono
# plug-in's JucePlugin_* identity, which would clash with this one's (CMake
# drops them only for a LINK_ONLY dependency one step removed, hence the
# interface target between). The JUCE configuration the modules were
# compiled with is taken over as is.
add_library(vb_core_link_only INTERFACE)
target_link_libraries(vb_core_link_only INTERFACE $<LINK_ONLY:VoiceBrightener>)
target_link_libraries(VoiceBrightenerStereo
    PRIVATE vb_core_link_only
    PUBLIC juce::juce_recommended_config_flags)
target_include_directories(VoiceBrightenerStereo PRIVATE
    $<TARGET_PROPERTY:VoiceBrightener,INCLUDE_DIRECTORIES>)
target_compile_definitions(VoiceBrightenerStereo PRIVATE
    "$<FILTER:$<TARGET_PROPERTY:VoiceBrightener,COMPILE_DEFINITIONS>,EXCLUDE,^(JucePlugin_|JUCE_SHARED_CODE|JUCE_STANDALONE_APPLICATION)>")

# Both bundles side by side, where hosts and the tests look for the mono one.
set_target_properties(VoiceBrightenerStereo PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/VoiceBrightener_artefacts/$<CONFIG>")

# The wrapper asks the processor for two channels in and out before it
# writes the ports; the link between the channels is on by default.
target_compile_definitions(VoiceBrightenerStereo_LV2 PRIVATE
    JucePlugin_LV2URI="${VB_LV2_STEREO_URI}"
    "JucePlugin_PreferredChannelConfigurations={2,2}")
