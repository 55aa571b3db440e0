# The plug-in's shared-code target is the project's one core library: it holds
# the JUCE modules and all product code, compiled once. The plug-in formats,
# the command-line tool, the tests and the benchmarks all link it.
set(VB_FORMATS VST3 LV2 Standalone)
set(AAX_SDK_PATH "" CACHE PATH "Path to an AAX SDK; adds the AAX format when set")
if(AAX_SDK_PATH)
    juce_set_aax_sdk_path("${AAX_SDK_PATH}")
    list(APPEND VB_FORMATS AAX)
endif()

juce_add_plugin(VoiceBrightener
    PRODUCT_NAME "VoiceBrightener"          # no spaces: lilv rejects escaped ones in LV2 URIs
    COMPANY_NAME "quillmark"
    COMPANY_WEBSITE "https://quillmark.example"
    BUNDLE_ID "com.quillmark.voicebrightener"
    PLUGIN_MANUFACTURER_CODE Qxmk
    PLUGIN_CODE qxVB
    VERSION ${PROJECT_VERSION}
    DESCRIPTION "VoiceBrightener"
    FORMATS ${VB_FORMATS}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Fx Restoration EQ
    # JUCE 7.0.5 knows the categories without the SDK's "AAX_" prefix; prefixed
    # names are not recognised and leak into the compile definitions.
    AAX_CATEGORY ePlugInCategory_EQ ePlugInCategory_NoiseReduction   # 0x01 | 0x80
    AAX_IDENTIFIER com.quillmark.voicebrightener
    DISABLE_AAX_BYPASS FALSE        # the host's Master Bypass reaches processBlockBypassed
    DISABLE_AAX_MULTI_MONO FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE)

add_library(vb::core ALIAS VoiceBrightener)

file(GLOB_RECURSE VB_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/source/*.cpp" "${CMAKE_SOURCE_DIR}/source/*.h")
target_sources(VoiceBrightener PRIVATE ${VB_SOURCES})
target_include_directories(VoiceBrightener PUBLIC "${CMAKE_SOURCE_DIR}/source")

target_compile_definitions(VoiceBrightener PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0   # allowed for GPLv3 projects
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    JUCE_MODAL_LOOPS_PERMITTED=1)

if(VB_USE_FFTW AND FFTW3F_FOUND)
    target_compile_definitions(VoiceBrightener PUBLIC JUCE_DSP_USE_STATIC_FFTW=1)
    target_link_libraries(VoiceBrightener PUBLIC PkgConfig::FFTW3F)
endif()

target_link_libraries(VoiceBrightener
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
    PUBLIC
        PkgConfig::FLAC
        Eigen3::Eigen
        nlohmann_json::nlohmann_json
        juce::juce_recommended_config_flags)

if(TARGET vb_models)
    target_link_libraries(VoiceBrightener PUBLIC vb_models)
endif()
if(TARGET vb_ui_assets)
    target_link_libraries(VoiceBrightener PUBLIC vb_ui_assets)
endif()

target_compile_options(VoiceBrightener PRIVATE -Wall -Wextra -Wno-dangling-pointer)

# Executables that link the core get its include paths and JUCE's definitions,
# but not the module sources again (those arrive only through PRIVATE links).
target_include_directories(VoiceBrightener INTERFACE
    $<TARGET_PROPERTY:VoiceBrightener,INCLUDE_DIRECTORIES>)
target_compile_definitions(VoiceBrightener INTERFACE
    $<TARGET_PROPERTY:VoiceBrightener,COMPILE_DEFINITIONS>)

# Hosts keep LV2 plug-ins in projects by URI: never change these.
set(VB_LV2_URI "https://quillmark.example/plugins/voicebrightener")
set(VB_LV2_STEREO_URI "https://quillmark.example/plugins/voicebrightener-stereo")

# Debian's JUCE ignores LV2URI, so the LV2 wrapper gets the URI directly.
if(TARGET VoiceBrightener_LV2)
    target_compile_definitions(VoiceBrightener_LV2 PRIVATE JucePlugin_LV2URI="${VB_LV2_URI}")
endif()
